/*
 * Reads and writes one boolean in the user defaults, and turns the store's change notice for its
 * key into showCountsChanged().
 */
#include "Shell/SidebarCountSettings.h"

#include "OrvanePlatform/UserDefaults.h"

namespace orvane {

const QString SidebarCountSettings::showCountsKey = QStringLiteral("orvane.sidebar.showCounts");

SidebarCountSettings::SidebarCountSettings(UserDefaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == showCountsKey)
            Q_EMIT showCountsChanged();
    });
}

bool SidebarCountSettings::showCounts() const
{
    return m_defaults.boolValue(showCountsKey).value_or(true);
}

void SidebarCountSettings::setShowCounts(bool value)
{
    // An unset key differs from both values, so setting true is stored even though showCounts()
    // already reads true.
    if (m_defaults.boolValue(showCountsKey) != value)
        m_defaults.setValue(showCountsKey, value);
}

} // namespace orvane
