/*
 * Polls a recording through the closures in m_pill and turns what they return into the values a
 * floating pill displays. Two timers drive it: tick() refreshes time, state, warnings and layout
 * and starts a new blink phase, while sampleLevel() runs between ticks to follow the level and
 * advance the fade. Both write m_level and the shared fade fields, so the blink depends on both
 * being called. Change signals go out after the fields they announce are set. The buttons pass
 * straight through to their closures, and their effect shows when a later tick reads it back.
 */
#include "Tray/RecordingPillModel.h"

#include "OrvaneAudioCore/RecordingDurationFormatter.h"
#include "OrvaneClient/Presentation/CaptureSourceWarning.h"

#include <algorithm>
#include <tuple>

namespace orvane {

using namespace Qt::StringLiterals;

double RecordingPillModel::dotLevel(bool paused, bool capturing, double level)
{
    return paused || !capturing ? 0.0 : level;
}

RecordingPillModel::DotColor RecordingPillModel::dotColor(bool paused, bool capturing)
{
    // Missing audio outranks the pause, so a recording that is paused and not capturing is orange,
    // not yellow.
    if (!capturing)
        return DotColor::orange;
    return paused ? DotColor::yellow : DotColor::red;
}

double RecordingPillModel::dotOpacity(bool paused, bool pulse)
{
    if (paused)
        return 1.0;
    return pulse ? 0.35 : 1.0;
}

RecordingPillModel::Status RecordingPillModel::statusOf(bool captureSourceGone, bool storageAtRisk)
{
    if (captureSourceGone)
        return Status::CaptureSourceGone;
    return storageAtRisk ? Status::StorageAtRisk : Status::Clear;
}

QStringList RecordingPillModel::statusWords()
{
    QStringList words;
    // Each source is set on its own to collect its label separately; a source without a label
    // would add an empty word.
    for (const CaptureSourceWarning::Sources gone :
         {CaptureSourceWarning::Sources{.soundServerLost = true}, CaptureSourceWarning::Sources{.microphoneMissing = true}})
        words.append(CaptureSourceWarning::shortLabel(gone).value_or(QString()));
    return words;
}

QString RecordingPillModel::statusWord() const
{
    switch (status()) {
    case Status::CaptureSourceGone:
        return m_captureLabel;
    // Storage risk has no word of its own here; it reaches the reader through statusDescription().
    case Status::StorageAtRisk:
    case Status::Clear:
        break;
    }
    return QString();
}

QString RecordingPillModel::statusDescription() const
{
    // Everything that is wrong is read out, though the place shows one.
    QStringList sentences;
    if (!m_captureWarning.isEmpty())
        sentences.append(m_captureWarning);
    if (!m_storageWarning.isEmpty())
        sentences.append(m_storageWarning);
    return sentences.join(u' ');
}

double RecordingPillModel::blinkEase(double progress)
{
    const double t = std::clamp(progress, 0.0, 1.0);
    // Two parabolas that meet at 0.5: progress 0.25 gives 0.125 and 0.75 gives 0.875, so the fade
    // is slow at both ends.
    return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
}

RecordingPillModel::RecordingPillModel(FloatingPanel::RecordingPill pill,
                                       std::function<std::optional<NotchPillSpec>()> notchLayout, QObject* parent)
    : QObject(parent),
      m_pill(std::move(pill)),
      m_notchLayout(std::move(notchLayout))
{
    // The layout is known before anyone can read it. The closures in m_pill are first read when a
    // timer fires, so until then the pill shows its member defaults.
    readLayout();
    m_tick.setInterval(tickMs);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &RecordingPillModel::tick);
    m_tick.start();
    m_levelTimer.setInterval(levelSampleMs);
    connect(&m_levelTimer, &QTimer::timeout, this, &RecordingPillModel::sampleLevel);
    m_levelTimer.start();
}

void RecordingPillModel::readLayout()
{
    const std::optional<NotchPillSpec> next = m_notchLayout ? m_notchLayout() : std::nullopt;
    if (next == m_notch)
        return;
    m_notch = next;
    Q_EMIT layoutChanged();
}

QString RecordingPillModel::elapsedText() const
{
    return RecordingDurationFormatter::format(m_elapsed);
}

QString RecordingPillModel::dotColorName() const
{
    switch (dotColor(m_paused, m_capturing)) {
    case DotColor::red:
        return u"red"_s;
    case DotColor::yellow:
        return u"yellow"_s;
    case DotColor::orange:
        return u"orange"_s;
    }
    return u"red"_s;
}

QString RecordingPillModel::pauseIcon() const
{
    return m_paused ? u"play.fill"_s : u"pause.fill"_s;
}

QString RecordingPillModel::pauseTooltip() const
{
    return m_paused ? u"Fortsett opptak"_s : u"Pause opptak"_s;
}

void RecordingPillModel::stopTimers()
{
    m_tick.stop();
    m_levelTimer.stop();
}

void RecordingPillModel::tick()
{
    // The old text and state are captured before any field is overwritten, because the comparisons
    // below decide which signals go out.
    const QString shownTime = elapsedText();
    const auto state = [this] {
        return std::tuple(m_paused, m_capturing, m_storageWarning, m_captureLabel, m_captureWarning);
    };
    const auto before = state();
    // Each closure is optional; an empty one yields zero, false or no warning instead of a call
    // that would throw.
    m_elapsed = m_pill.elapsed ? m_pill.elapsed() : 0.0;
    m_paused = m_pill.paused && m_pill.paused();
    m_capturing = m_pill.capturing && m_pill.capturing();
    m_storageWarning = m_pill.storageWarning ? m_pill.storageWarning().value_or(QString()) : QString();
    const CaptureSourceWarning::Sources sources =
        m_pill.captureSources ? m_pill.captureSources() : CaptureSourceWarning::Sources{};
    m_captureLabel = CaptureSourceWarning::shortLabel(sources).value_or(QString());
    m_captureWarning = CaptureSourceWarning::message(sources).value_or(QString());
    m_pulse = !m_pulse;
    // The new fade starts from the opacity on screen, so an unfinished fade turns round without a
    // jump.
    m_fadeFrom = m_shownOpacity;
    m_fadeSamples = 0;
    readLayout();
    // Formatted text is compared, not seconds, so a tick that leaves the same text stays silent.
    if (elapsedText() != shownTime)
        Q_EMIT elapsedTextChanged();
    if (state() != before)
        Q_EMIT stateChanged();
    Q_EMIT ticked();
    const double level = dotLevel(m_paused, m_capturing, m_pill.level ? m_pill.level() : 0.0);
    const bool levelMoved = level != m_level;
    m_level = level;
    // Only a paused dot is stepped here, to snap it steady at once. Stepping a blinking dot too
    // would count an extra sample and shorten the fade.
    if ((m_paused && stepBlink()) || levelMoved)
        Q_EMIT dotChanged();
}

bool RecordingPillModel::stepBlink()
{
    const double target = dotOpacity(m_paused, m_pulse);
    // Exact comparison works because the last step assigns the target itself.
    if (m_shownOpacity == target)
        return false;
    // Paused, the dot stands at once; the blink eases over whole samples.
    if (m_paused) {
        m_shownOpacity = target;
        return true;
    }
    ++m_fadeSamples;
    // Five samples of 100 ms fill the 500 ms fade. From 1.0 toward 0.35, the first has progress
    // 0.2 and ease 0.08, giving about 0.948.
    const double progress = double(m_fadeSamples * levelSampleMs) / blinkFadeMs;
    m_shownOpacity = progress >= 1 ? target : m_fadeFrom + (target - m_fadeFrom) * blinkEase(progress);
    return true;
}

void RecordingPillModel::sampleLevel()
{
    const double level = dotLevel(m_paused, m_capturing, m_pill.level ? m_pill.level() : 0.0);
    const bool levelMoved = level != m_level;
    m_level = level;
    // stepBlink() must stay on the left: with levelMoved first, short-circuiting would skip fade
    // steps whenever the level changed.
    if (stepBlink() || levelMoved)
        Q_EMIT dotChanged();
}

void RecordingPillModel::togglePause()
{
    if (m_pill.togglePause)
        m_pill.togglePause();
}

void RecordingPillModel::stop()
{
    if (m_pill.stop)
        m_pill.stop();
}

void RecordingPillModel::open()
{
    if (m_pill.open)
        m_pill.open();
}

} // namespace orvane
