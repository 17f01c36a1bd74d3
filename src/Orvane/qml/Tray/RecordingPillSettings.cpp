#include "Tray/RecordingPillSettings.h"

namespace orvane {

using namespace Qt::StringLiterals;

const QString RecordingPillSettings::key = u"orvane.recordingPill.enabled"_s;

RecordingPillSettings::RecordingPillSettings(UserDefaults& defaults, QObject* parent)
    : QObject(parent),
      m_enabled(defaults, key, true, this, [this] { Q_EMIT enabledChanged(); })
{
}

void RecordingPillSettings::setEnabled(bool enabled)
{
    m_enabled.set(enabled);
}

} // namespace orvane
