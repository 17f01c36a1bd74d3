/*
 * Builds the model of each tab and keeps the chosen tab in the user defaults, with no copy in a
 * member. A choice goes from setSelectedIndex through setSelectedTab into the defaults; their
 * changed signal reaches the lambda in the constructor, which emits selectedIndexChanged, and
 * selectedIndex then reads the stored text anew.
 */
#include "Settings/SettingsWindowModel.h"

#include "Settings/AccountSettingsModel.h"
#include "Settings/DiagnosticsSettingsModel.h"
#include "Settings/GeneralSettingsModel.h"
#include "Settings/RecordingSettingsModel.h"
#include "Settings/StorageSettingsModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/UserDefaults.h"

#include <QVariantMap>

namespace orvane {

using namespace Qt::StringLiterals;

SettingsWindowModel::SettingsWindowModel(AppViewModel& app, Shared shared, QObject* parent)
    : QObject(parent),
      m_defaults(app.defaults()),
      m_general(std::make_unique<GeneralSettingsModel>(GeneralSettingsModel::Shared{
          &app.defaults(), shared.appearance, shared.launchAtLogin, shared.sidebarCounts, shared.updater})),
      m_account(std::make_unique<AccountSettingsModel>(app)),
      m_recording(std::make_unique<RecordingSettingsModel>(app.defaults(), app.debug())),
      m_storage(std::make_unique<StorageSettingsModel>(app)),
      m_diagnostics(std::make_unique<DiagnosticsSettingsModel>(app, shared.continuousClock ? *shared.continuousClock
                                                                                           : SystemClock::continuous()))
{
    // The setters emit nothing themselves, so a write from another place moves the selection by
    // this same route.
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == settingsTabPersistenceKey())
            Q_EMIT selectedIndexChanged();
    });
}

SettingsWindowModel::~SettingsWindowModel() = default;

QVariantList SettingsWindowModel::tabs()
{
    QVariantList list;
    // The call to title is qualified because the class's own title(), which takes no argument,
    // would otherwise hide the function that names a tab.
    for (const SettingsTab tab : allSettingsTabs)
        list.append(QVariantMap{{u"id"_s, rawValue(tab)}, {u"title"_s, orvane::title(tab)}, {u"symbol"_s, systemImage(tab)}});
    return list;
}

SettingsTab SettingsWindowModel::selectedTab() const
{
    return settingsTabFromPersistedRawValue(m_defaults.stringValue(settingsTabPersistenceKey()));
}

void SettingsWindowModel::setSelectedTab(SettingsTab tab)
{
    m_defaults.setValue(settingsTabPersistenceKey(), rawValue(tab));
}

int SettingsWindowModel::selectedIndex() const
{
    // Counts from 0 in allSettingsTabs, the order tabs() lists them in: the third tab gives 2.
    return int(std::find(allSettingsTabs.begin(), allSettingsTabs.end(), selectedTab()) - allSettingsTabs.begin());
}

void SettingsWindowModel::setSelectedIndex(int index)
{
    // A row outside the list, such as -1, is ignored and the stored choice stays.
    if (index >= 0 && std::size_t(index) < allSettingsTabs.size())
        setSelectedTab(allSettingsTabs.at(std::size_t(index)));
}

} // namespace orvane
