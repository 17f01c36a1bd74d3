#pragma once

#include "Settings/LaunchAtLoginSettings.h"
#include "Settings/UpdateChecking.h"
#include "Shell/SidebarCountSettings.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class AppearanceSettings;
class UserDefaults;

// The general tab: appearance, launch at login, the note-ready notification,
// the sidebar counts, the update channel with a manual check, and a new run
// of the introduction. The notification switch is read once, when the tab
// is made; every other value is observed where it lives.
class GeneralSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(QStringList appearanceOptions READ appearanceOptions CONSTANT)
    Q_PROPERTY(int appearanceIndex READ appearanceIndex WRITE setAppearanceIndex NOTIFY appearanceIndexChanged)
    Q_PROPERTY(LaunchAtLoginSettings* launchAtLogin READ launchAtLogin CONSTANT)
    Q_PROPERTY(QString launchAtLoginTitle READ launchAtLoginTitle CONSTANT)
    Q_PROPERTY(QString launchAtLoginHelp READ launchAtLoginHelp CONSTANT)
    Q_PROPERTY(bool notifyOnNoteReady READ notifyOnNoteReady WRITE setNotifyOnNoteReady NOTIFY notifyOnNoteReadyChanged)
    Q_PROPERTY(SidebarCountSettings* sidebarCounts READ sidebarCounts CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QStringList channelOptions READ channelOptions CONSTANT)
    Q_PROPERTY(int channelIndex READ channelIndex WRITE setChannelIndex NOTIFY updaterStateChanged)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY updaterStateChanged)
    // The application's update controller; see UpdateChecking for what the
    // tab uses of it.
    Q_PROPERTY(QObject* updater READ updater WRITE setUpdater NOTIFY updaterStateChanged)

public:
    static inline const QString onboardingCompletedKey = QStringLiteral("orvane.onboarding.completed");
    static inline const QString onboardingStepKey = QStringLiteral("orvane.onboarding.step");

    struct Shared {
        UserDefaults* defaults = nullptr;
        AppearanceSettings* appearance = nullptr;
        LaunchAtLoginSettings* launchAtLogin = nullptr;
        SidebarCountSettings* sidebarCounts = nullptr;
        QObject* updater = nullptr;
    };

    explicit GeneralSettingsModel(Shared shared, QObject* parent = nullptr);

    static QStringList appearanceOptions();
    int appearanceIndex() const;
    void setAppearanceIndex(int index);
    LaunchAtLoginSettings* launchAtLogin() const { return m_shared.launchAtLogin; }
    static QString launchAtLoginTitle();
    static QString launchAtLoginHelp();
    bool notifyOnNoteReady() const { return m_notifyOnNoteReady; }
    // Written at once, and only when the switch moved.
    void setNotifyOnNoteReady(bool value);
    SidebarCountSettings* sidebarCounts() const { return m_shared.sidebarCounts; }
    static QString version();
    static QStringList channelOptions();
    int channelIndex() const;
    // Choosing the other channel stores it and checks at once, so the new
    // channel is used straight away; choosing the same one does nothing.
    void setChannelIndex(int index);
    bool canCheckForUpdates() const { return m_updates.canCheckForUpdates(); }
    QObject* updater() const { return m_updates.controller(); }
    void setUpdater(QObject* updater);

    Q_INVOKABLE void checkForUpdates();
    // Sets the introduction back to its first step, not completed, and asks
    // for its window.
    Q_INVOKABLE void showIntroductionAgain();

Q_SIGNALS:
    void appearanceIndexChanged();
    void notifyOnNoteReadyChanged();
    void updaterStateChanged();
    void introductionRequested();

private:
    Shared m_shared;
    UpdateChecking m_updates;
    bool m_notifyOnNoteReady = true;
};

} // namespace orvane
