#include "Tray/RecordingPillSettings.h"

#include "OrvanePlatform/UserDefaults.h"

namespace orvane {

using namespace Qt::StringLiterals;

const QString RecordingPillSettings::key = u"orvane.recordingPill.enabled"_s;

RecordingPillSettings::RecordingPillSettings(UserDefaults& defaults, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_enabled(defaults.boolValue(key).value_or(true))
{
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString& changed) {
        if (changed != key)
            return;
        const bool stored = m_defaults.boolValue(key).value_or(true);
        if (stored == m_enabled)
            return;
        m_enabled = stored;
        Q_EMIT enabledChanged();
    });
}

void RecordingPillSettings::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_defaults.setValue(key, enabled);
    Q_EMIT enabledChanged();
}

} // namespace orvane
