/*
 * Builds the health lines of the microphone and the system tap as single log texts. Both builders
 * pass the same optional buffer age to the tag, which marks a stale source in front, and to the
 * age text at the end, so the two ends of a line agree.
 */
#include "OrvaneDesktopAudioCore/Capture/CaptureHealthLine.h"

#include "OrvanePlatform/LogText.h"

namespace orvane {

namespace {
QString ageText(std::optional<double> age)
{
    return age ? QString::asprintf("%.1fs", *age) : QStringLiteral("never");
}
} // namespace

QString CaptureHealthLine::tag(const QString& name, std::optional<double> lastBufferAgeSeconds)
{
    // An empty age is stale as well, so a source that never delivered is marked: 3.0 keeps the
    // plain name, 3.1 or no age puts the sign before it.
    const bool fresh = lastBufferAgeSeconds && *lastBufferAgeSeconds <= 3.0;
    return fresh ? name : QStringLiteral("⚠ ") + name;
}

QString CaptureHealthLine::microphone(double secondsSinceInstall, std::int64_t tapBufferCount, bool engineRunning,
                                      std::optional<double> lastBufferAgeSeconds)
{
    return tag(QStringLiteral("mic-health"), lastBufferAgeSeconds) + QString::asprintf(" t=%.1fs ", secondsSinceInstall) +
           QStringLiteral("tapBufferCount=") + QString::number(tapBufferCount) + QStringLiteral(" engine.isRunning=") +
           boolText(engineRunning) + QStringLiteral(" lastBufferAge=") + ageText(lastBufferAgeSeconds);
}

QString CaptureHealthLine::systemTap(double secondsSinceInstall, std::int64_t bufferCount, bool streamActive,
                                     std::optional<double> lastBufferAgeSeconds)
{
    return tag(QStringLiteral("system-tap-health"), lastBufferAgeSeconds) + QString::asprintf(" t=%.1fs ", secondsSinceInstall) +
           QStringLiteral("bufferCount=") + QString::number(bufferCount) + QStringLiteral(" streamActive=") +
           boolText(streamActive) + QStringLiteral(" lastBufferAge=") + ageText(lastBufferAgeSeconds);
}

} // namespace orvane
