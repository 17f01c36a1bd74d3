/*
 * Wraps a StoredSwitch as a QObject property; setEnabled() emits nothing itself, and
 * enabledChanged comes from the callback given to m_enabled.
 */
#include "Tray/SwitchSetting.h"

namespace orvane {

SwitchSetting::SwitchSetting(UserDefaults& defaults, const QString& key, bool fallback, QObject* parent)
    : QObject(parent),
      m_enabled(defaults, key, fallback, this, [this] { Q_EMIT enabledChanged(); })
{
}

void SwitchSetting::setEnabled(bool enabled)
{
    m_enabled.set(enabled);
}

} // namespace orvane
