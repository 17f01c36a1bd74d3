#pragma once

#include "MainWindowOpener.h"

#include "NoteDetail/SessionViewerRegistry.h"
#include "NoteDetail/SessionViewerRequest.h"

#include "OrvaneClient/Wire/SessionListItem.h"
#include "OrvaneDesktopAppCore/StatusIndicator.h"

#include <QHash>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QQmlComponent;
class QQuickWindow;

namespace orvane {

class AppViewModel;
class AppearanceSettings;
class LaunchAtLoginSettings;
class MainWindowModel;
class MainWindowPages;
class MeetingPromptCoordinator;
class OnboardingWindowModel;
class SettingsWindowModel;
class SidebarCountSettings;
class TrayPanelWindow;
class UpdateChannelStore;
class UpdateController;
class UserDefaults;

// The application object: owns the QML engine, the tray icon and the
// windows (the main window, the first-launch setup window, the settings
// window and one "Notat" window per session), and the objects the windows
// share. Every window is opened through the window opener, which brings the
// application forward after it. Main thread only; made after the model and
// gone before it.
class OrvaneApplication : public QObject {
    Q_OBJECT

public:
    static inline const QString mainWindowID = QStringLiteral("main");
    static inline const QString setupWindowID = QStringLiteral("setup");
    static inline const QString settingsWindowID = QStringLiteral("settings");
    // Where the main window was when it was last closed.
    static inline const QString mainWindowGeometryKey = QStringLiteral("orvane.mainWindow.geometry");

    struct Options {
        // The software-update feed; none: the configuration's, else the
        // information header's.
        std::optional<QUrl> updateFeed;
        // Whether the first-launch setup has been completed.
        std::function<bool()> onboardingCompleted;
        // Show the tray icon when the desktop has a tray (off in tests that
        // only look at windows).
        bool showTray = true;
        MainWindowOpener::Desktop desktop = MainWindowOpener::systemDesktop();
        MainWindowOpener::Schedule schedule = MainWindowOpener::mainThreadTimers();
        // The appearance the settings change; none: the settings offer no
        // choice that takes effect. Must outlive the application object.
        AppearanceSettings* appearance = nullptr;
        // Where the login item is written; empty: the user's autostart folder.
        QString autostartFolder;
        // The floating panel, whose views the windows' engine makes while
        // the application object lives. Must outlive the application object.
        MeetingPromptCoordinator* floatingPanel = nullptr;
    };

    OrvaneApplication(AppViewModel& model, UserDefaults& defaults, Options options, QObject* parent = nullptr);
    ~OrvaneApplication() override;

    // The state of a share panel in a session window's toolbar: made with
    // the panel and gone with it.
    Q_INVOKABLE QObject* sharePanelFor(QObject* panel, const QString& noteID);

    // Whether the QML of every window made so far compiled; false after an
    // error was logged.
    bool isValid() const { return m_valid; }

    MainWindowOpener& opener() { return m_opener; }
    QQmlApplicationEngine& engine() { return m_engine; }
    SidebarCountSettings& sidebarCountSettings() { return *m_sidebarCounts; }
    LaunchAtLoginSettings& launchAtLogin() { return *m_launchAtLogin; }
    // Made when the settings window first opens.
    SettingsWindowModel& settingsWindowModel();
    // The update controller the general settings tab binds its channel and
    // its check to (see Settings/UpdateChecking.h); none until it is set.
    void setUpdateController(QObject* controller);
    UpdateChannelStore& updateChannelStore() { return *m_updateChannels; }
    // The one updater: the settings, the tray, the version gate and the
    // update dialog all go through it.
    UpdateController& updateController() { return *m_updater; }
    MainWindowModel& mainWindowModel() { return *m_mainWindowModel; }
    MainWindowPages& pages() { return *m_pages; }
    // The setup window's introduction.
    OnboardingWindowModel& onboarding() { return *m_onboarding; }
    // None in a process without widgets (the view tests).
    QSystemTrayIcon* tray() { return m_tray.get(); }
    StatusIndicator trayIndicator() const { return m_trayIndicator; }
    // Whether the desktop shows the tray icon now: a tray can appear after
    // the application (a panel that starts later at login) and go again.
    bool trayAvailable() const { return m_trayAvailable.value_or(false); }

    // The window with that id, made on first use and shown; an unknown id
    // opens nothing. The caller brings the application forward (through
    // the opener).
    void showWindow(const QString& windowID);
    // One "Notat" window per session: a second request brings the open
    // one forward. The window finds its session by the id.
    void openSession(const QString& sessionID);
    // The same with the session's list row, which the window shows at once.
    void openSession(const SessionListItem& session);
    void openSessionWindow(const SessionViewerRequest& request);
    SessionViewerRegistry& sessionViewerRegistry() { return m_sessionViewers; }
    // The windows made so far, by id; none before they were opened.
    QQuickWindow* window(const QString& windowID) const;
    QQuickWindow* sessionWindow(const QString& sessionID) const;
    // The updater's dialog, made the first time a check has something to say.
    QQuickWindow* updateDialog() const;

    // The tray icon's panel, opened beside the icon (or the pointer when
    // the geometry is empty); made on first use.
    void showTrayPanel(const QRect& iconGeometry);
    TrayPanelWindow* trayPanel() const { return m_trayPanel.get(); }

    // What the tray does when it first appears: opens the setup window once
    // per process while the setup is not complete.
    void presentSetupOnFirstLaunch();
    // What a start shows: the setup while it is not complete, and otherwise
    // the main window where no tray shows the program's icon.
    void presentAtLaunch();
    // The introduction is done: the setup window closes and the main window
    // opens.
    void finishSetup();

Q_SIGNALS:
    // The tray icon was clicked; the tray panel opens next to it.
    void trayPanelRequested(const QRect& iconGeometry);
    // The tray's "Avslutt" item.
    void quitRequested();

private:
    QQuickWindow* makeWindow(std::unique_ptr<QQmlComponent>& slot, const QString& url, const QVariantMap& properties);
    // Puts a window made just now inside the free part of a screen: the
    // main window where it was last, the others centred.
    void place(QQuickWindow* window, const QString& windowID);
    void saveMainWindowGeometry();
    void bringForward(QQuickWindow* window);
    void makeTray();
    void makeTrayPanel();
    void refreshTrayIcon();
    // Brings the application in front of the others.
    void bringToFront();
    void followTrayAvailability();
    void setTrayAvailable(bool available);
    void showUpdateDialog();

    AppViewModel& m_model;
    UserDefaults& m_defaults;
    Options m_options;
    bool m_valid = true;
    MainWindowOpener m_opener;
    std::unique_ptr<SidebarCountSettings> m_sidebarCounts;
    std::unique_ptr<LaunchAtLoginSettings> m_launchAtLogin;
    std::unique_ptr<SettingsWindowModel> m_settingsModel;
    QPointer<QObject> m_updateController;
    std::unique_ptr<MainWindowModel> m_mainWindowModel;
    std::unique_ptr<MainWindowPages> m_pages;
    std::unique_ptr<OnboardingWindowModel> m_onboarding;
    std::unique_ptr<UpdateChannelStore> m_updateChannels;
    std::unique_ptr<UpdateController> m_updater;
    QQmlApplicationEngine m_engine;
    std::unique_ptr<QQmlComponent> m_mainComponent;
    std::unique_ptr<QQmlComponent> m_setupComponent;
    std::unique_ptr<QQmlComponent> m_settingsComponent;
    std::unique_ptr<QQmlComponent> m_sessionComponent;
    std::unique_ptr<QQmlComponent> m_updateDialogComponent;
    QPointer<QQuickWindow> m_updateDialog;
    QHash<QString, QPointer<QQuickWindow>> m_windows;
    QHash<QString, QPointer<QQuickWindow>> m_sessionWindows;
    SessionViewerRegistry m_sessionViewers;
    std::unique_ptr<QMenu> m_trayMenu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<TrayPanelWindow> m_trayPanel;
    StatusIndicator m_trayIndicator = StatusIndicator::idle;
    // None until the tray was first looked for.
    std::optional<bool> m_trayAvailable;
    QTimer* m_trayWatch = nullptr;
};

} // namespace orvane
