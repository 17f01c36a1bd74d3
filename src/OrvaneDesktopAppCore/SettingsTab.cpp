/*
 * Gives each settings tab its stored string, its translated title and its icon name, and turns a
 * stored string back into a tab. Reading back searches the tab list by stored string, and a
 * missing or unknown value ends at the general tab.
 */
#include "OrvaneDesktopAppCore/SettingsTab.h"

#include <QCoreApplication>

namespace orvane {

QString rawValue(SettingsTab tab)
{
    switch (tab) {
    // General leaves the switch for the last return, which also covers a value without a case;
    // title and systemImage do the same.
    case SettingsTab::general:
        break;
    case SettingsTab::account:
        // Changing one of these strings makes a value saved earlier unknown, so it would read as
        // general.
        return QStringLiteral("account");
    case SettingsTab::recording:
        return QStringLiteral("recording");
    case SettingsTab::storage:
        return QStringLiteral("storage");
    case SettingsTab::diagnostics:
        return QStringLiteral("diagnostics");
    }
    return QStringLiteral("general");
}

QString title(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        break;
    case SettingsTab::account:
        return QCoreApplication::translate("SettingsTab", "Konto");
    case SettingsTab::recording:
        return QCoreApplication::translate("SettingsTab", "Opptak");
    case SettingsTab::storage:
        return QCoreApplication::translate("SettingsTab", "Lagring");
    case SettingsTab::diagnostics:
        return QCoreApplication::translate("SettingsTab", "Feilsøking");
    }
    return QCoreApplication::translate("SettingsTab", "Generelt");
}

QString systemImage(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        break;
    case SettingsTab::account:
        return QStringLiteral("person.crop.circle");
    case SettingsTab::recording:
        return QStringLiteral("record.circle");
    case SettingsTab::storage:
        return QStringLiteral("folder");
    case SettingsTab::diagnostics:
        return QStringLiteral("stethoscope");
    }
    return QStringLiteral("gearshape");
}

QString settingsTabPersistenceKey()
{
    return QStringLiteral("settingsWindow.selectedTab");
}

std::optional<SettingsTab> settingsTabFromRawValue(const QString& raw)
{
    // Compares against rawValue, so the strings stand in one place; a tab must be in
    // allSettingsTabs to be found. The match is exact: "storage" is found, "Storage" is not.
    for (const SettingsTab tab : allSettingsTabs) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

SettingsTab settingsTabFromPersistedRawValue(const std::optional<QString>& stored)
{
    if (!stored)
        return SettingsTab::general;
    return settingsTabFromRawValue(*stored).value_or(SettingsTab::general);
}

} // namespace orvane
