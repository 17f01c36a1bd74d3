/*
 * Connects the general tab to settings kept elsewhere: appearance, the user defaults and the
 * update controller. Menus travel as row numbers, so each index getter and setter has to agree
 * with the order of its list of options. The menu values are read from their owner at each call,
 * and the owner's signals are passed on so that the view reads them again.
 */
#include "Settings/GeneralSettingsModel.h"

#include "Settings/LaunchAtLoginSettings.h"
#include "Shell/SidebarCountSettings.h"

#include "OrvaneClient/Config/AppVersion.h"
#include "OrvaneClient/Config/AppearanceSettings.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Delivery/AutoSaveSettings.h"
#include "OrvanePlatform/UserDefaults.h"

namespace orvane {

using namespace Qt::StringLiterals;

GeneralSettingsModel::GeneralSettingsModel(Shared shared, QObject* parent) : QObject(parent), m_shared(shared)
{
    m_notifyOnNoteReady = AutoSaveSettings{m_shared.defaults}.notifyOnNoteReady();
    if (m_shared.appearance)
        connect(m_shared.appearance, &AppearanceSettings::appearanceChanged, this, &GeneralSettingsModel::appearanceIndexChanged);
    setUpdater(m_shared.updater);
}

QStringList GeneralSettingsModel::appearanceOptions()
{
    QStringList labels;
    for (const AppearanceSettings::Appearance appearance : AppearanceSettings::allAppearances())
        labels.append(AppearanceSettings::label(appearance));
    return labels;
}

int GeneralSettingsModel::appearanceIndex() const
{
    if (!m_shared.appearance)
        return 0;
    // The row counts in allAppearances, the same list appearanceOptions labels; an appearance
    // missing from it would give -1.
    return int(AppearanceSettings::allAppearances().indexOf(m_shared.appearance->appearance()));
}

void GeneralSettingsModel::setAppearanceIndex(int index)
{
    const QList<AppearanceSettings::Appearance> all = AppearanceSettings::allAppearances();
    if (!m_shared.appearance || index < 0 || index >= all.size())
        return;
    m_shared.appearance->setAppearance(all.at(index));
}

QString GeneralSettingsModel::launchAtLoginTitle()
{
    return u"Start "_s + OrvaneBrand::displayName() + u" ved innlogging"_s;
}

QString GeneralSettingsModel::launchAtLoginHelp()
{
    return OrvaneBrand::displayName() + u" starter automatisk når du logger inn, så møtedeteksjonen alltid er klar."_s;
}

void GeneralSettingsModel::setNotifyOnNoteReady(bool value)
{
    if (value == m_notifyOnNoteReady)
        return;
    m_notifyOnNoteReady = value;
    AutoSaveSettings{m_shared.defaults}.setNotifyOnNoteReady(value);
    Q_EMIT notifyOnNoteReadyChanged();
}

QString GeneralSettingsModel::version()
{
    return AppVersion::fullVersion();
}

QStringList GeneralSettingsModel::channelOptions()
{
    return {u"Stable"_s, u"Beta"_s};
}

int GeneralSettingsModel::channelIndex() const
{
    // Row 1 is Beta as in channelOptions; whatever else the controller reports shows as row 0,
    // Stable.
    return m_updates.channel() == UpdateChecking::beta ? 1 : 0;
}

void GeneralSettingsModel::setChannelIndex(int index)
{
    // Picking the current row must not start a check, and without a controller there is none to
    // ask.
    if (index < 0 || index > 1 || index == channelIndex() || !m_updates.controller())
        return;
    m_updates.setChannel(index == 1 ? UpdateChecking::beta : UpdateChecking::stable);
    // Asked also while a manual check is not offered: the controller
    // decides whether it can run one now.
    m_updates.checkForUpdates();
    Q_EMIT updaterStateChanged();
}

void GeneralSettingsModel::setUpdater(QObject* updater)
{
    if (updater == m_updates.controller())
        return;
    // Drops every connection from the old controller to this model; it has to happen before
    // setController replaces the pointer.
    if (QObject* previous = m_updates.controller())
        previous->disconnect(this);
    m_updates.setController(updater);
    // The signal is passed as text, so the compiler does not notice when updaterStateChanged is
    // renamed and this is not.
    m_updates.notifyChanges(this, "updaterStateChanged()");
    Q_EMIT updaterStateChanged();
}

void GeneralSettingsModel::checkForUpdates()
{
    if (m_updates.canCheckForUpdates())
        m_updates.checkForUpdates();
}

void GeneralSettingsModel::showIntroductionAgain()
{
    UserDefaults& defaults = *m_shared.defaults;
    // A missing value counts as not completed, and below as step 0, so nothing is written then;
    // the request goes out all the same.
    if (defaults.boolValue(onboardingCompletedKey).value_or(false))
        defaults.setValue(onboardingCompletedKey, false);
    if (defaults.integerValue(onboardingStepKey).value_or(0) != 0)
        defaults.setValue(onboardingStepKey, 0);
    Q_EMIT introductionRequested();
}

} // namespace orvane
