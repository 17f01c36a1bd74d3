/*
 * Writes or removes the autostart entry, then reads it back and signals only when the state
 * differs from the one held.
 */
#include "Settings/LaunchAtLoginSettings.h"

namespace orvane {

// m_enabled is read from m_entry, so m_entry has to stay declared first.
LaunchAtLoginSettings::LaunchAtLoginSettings(AutostartEntry entry, QObject* parent)
    : QObject(parent),
      m_entry(std::move(entry)),
      m_enabled(m_entry.status() == AutostartEntry::Status::enabled)
{
}

void LaunchAtLoginSettings::setEnabled(bool wanted)
{
    if (wanted)
        (void)m_entry.registerEntry();
    else
        (void)m_entry.unregisterEntry();
    const bool now = m_entry.status() == AutostartEntry::Status::enabled;
    if (now == m_enabled)
        return;
    m_enabled = now;
    Q_EMIT isEnabledChanged();
}

} // namespace orvane
