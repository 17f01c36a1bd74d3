#include "OrvaneApplication.h"

#include "OrvanePlatform/SystemClock.h"

#include "AppLogging.h"
#include "SessionWindowCompose.h"
#include "StatusIcon.h"
#include "WindowPlacement.h"

#include "NoteDetail/NoteDetailPane.h"
#include "NoteDetail/SessionViewerWindow.h"
#include "Onboarding/OnboardingWindowModel.h"
#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Application/OnboardingState.h"
#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvaneDesktopPermissions/PermissionManager.h"
#include "OrvanePlatform/SystemClock.h"
#include "Settings/GeneralSettingsModel.h"
#include "Settings/LaunchAtLoginSettings.h"
#include "Settings/SettingsWindowModel.h"
#include "Sharing/SharePanelModel.h"
#include "Shell/MainWindowModel.h"
#include "Shell/MainWindowPages.h"
#include "Shell/SidebarCountSettings.h"
#include "Tray/MeetingPromptCoordinator.h"
#include "Tray/TrayPanelModel.h"
#include "Tray/TrayPanelWindow.h"
#include "Updates/UpdateChannelStore.h"
#include "Updates/UpdateController.h"

#include "OrvaneClient/Config/AppVersion.h"
#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneInfo.h"
#include "OrvanePlatform/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QQuickView>
#include <QScreen>
#include <QtQml/QQmlExtensionPlugin>

// The windows' views, linked in statically.
Q_IMPORT_QML_PLUGIN(Orvane_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_SignInPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_TrayPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_FormsPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_NoteDetailPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_NotesListPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_SharingPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_DictionaryPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_RoutinesPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_ComposePlugin)
Q_IMPORT_QML_PLUGIN(Orvane_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_UpdatesPlugin)

namespace orvane {

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<QQmlComponent> compile(QQmlEngine& engine, const QString& url, bool& valid)
{
    auto component = std::make_unique<QQmlComponent>(&engine, QUrl(url), QQmlComponent::PreferSynchronous);
    if (component->isError()) {
        qCWarning(lcApp).noquote() << "window failed to load:" << component->errorString();
        valid = false;
    }
    return component;
}

} // namespace

OrvaneApplication::OrvaneApplication(AppViewModel& model, UserDefaults& defaults, Options options, QObject* parent)
    : QObject(parent),
      m_model(model),
      m_defaults(defaults),
      m_options(std::move(options)),
      m_opener(m_options.desktop, m_options.schedule),
      m_sidebarCounts(std::make_unique<SidebarCountSettings>(defaults)),
      m_launchAtLogin(std::make_unique<LaunchAtLoginSettings>(
          AutostartEntry(m_options.autostartFolder.isEmpty() ? AutostartEntry::userFolder() : m_options.autostartFolder,
                         QCoreApplication::applicationFilePath()))),
      m_mainWindowModel(std::make_unique<MainWindowModel>(model, *m_sidebarCounts)),
      m_pages(std::make_unique<MainWindowPages>(model)),
      m_updateChannels(std::make_unique<UpdateChannelStore>(defaults)),
      m_updater(std::make_unique<UpdateController>(
          *m_updateChannels, defaults,
          m_options.updateFeed.value_or(model.platform()
                                            .configuration(model.environment())
                                            .updateFeedURL.value_or(QUrl(QString::fromUtf8(info::updateFeedUrl)))),
          AppVersion::shortVersion(), SystemClock::continuous()))
{
    m_onboarding = std::make_unique<OnboardingWindowModel>(model, [this]() -> std::optional<MenuBarStepModel::TrayPlace> {
        if (!m_tray || !m_tray->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable())
            return std::nullopt;
        const QRect icon = m_tray->geometry();
        const QScreen* screen = QGuiApplication::screenAt(icon.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        return MenuBarStepModel::TrayPlace{icon, screen ? screen->geometry() : QRect()};
    });
    connect(m_onboarding.get(), &OnboardingWindowModel::finished, this, &OrvaneApplication::finishSetup);
    m_onboarding->preferences()->setLaunchAtLogin(m_launchAtLogin.get());
    // A microphone plugged in or a sound server started while the user was
    // elsewhere shows when the application is active again.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                m_model.permissions().refresh();
        });
    // The general settings tab's channel and check go through the one updater.
    setUpdateController(m_updater.get());
    // The tray panel's commands, offered by the main window where no tray is.
    connect(m_mainWindowModel.get(), &MainWindowModel::settingsRequested, this, [this] { m_opener.openMain(settingsWindowID); });
    connect(m_mainWindowModel.get(), &MainWindowModel::quitRequested, this, &OrvaneApplication::quitRequested);
    connect(m_mainWindowModel.get(), &MainWindowModel::updateCheckRequested, m_updater.get(), &UpdateController::checkForUpdates);
    m_mainWindowModel->setCanCheckForUpdates(m_updater->canCheckForUpdates());
    connect(m_updater.get(), &UpdateController::canCheckForUpdatesChanged, m_mainWindowModel.get(),
            [this] { m_mainWindowModel->setCanCheckForUpdates(m_updater->canCheckForUpdates()); });
    connect(m_pages.get(), &MainWindowPages::openSessionRequested, this,
            qOverload<const SessionListItem&>(&OrvaneApplication::openSession));
    connect(m_updater.get(), &UpdateController::dialogShownChanged, this, [this] {
        if (m_updater->dialogShown())
            showUpdateDialog();
    });

    m_opener.openWindow = [this](const QString& windowID) { showWindow(windowID); };
    // The floating panel's ways into the windows: an offer accepted outside
    // the ready phase brings the application forward, and the pill's open
    // button opens the main window on the recording.
    model.meetingPrompts().setWindowActions([this] { bringToFront(); }, [this] { m_opener.openMain(mainWindowID); });
    const QPointer<AppViewModel> weakModel(&model);
    m_opener.log = [weakModel](const QString& line) {
        if (weakModel)
            weakModel->logger().log(line);
    };

    // One engine makes every view of the program: each engine holds its own
    // copy of the compiled views and their modules, and a heap of its own.
    if (m_options.floatingPanel)
        m_options.floatingPanel->setViewEngine(&m_engine);

    m_trayIndicator = model.recordingIndicator();
    connect(&model, &AppViewModel::recordingStateChanged, this, [this] {
        if (m_model.recordingIndicator() != m_trayIndicator)
            refreshTrayIcon();
    });
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        makeTray();
}

void OrvaneApplication::makeTray()
{
    m_trayMenu = std::make_unique<QMenu>();
    QAction* showMain = m_trayMenu->addAction(tr("Vis %1").arg(m_mainWindowModel->windowTitle()));
    QAction* quit = m_trayMenu->addAction(tr("Avslutt %1").arg(m_mainWindowModel->windowTitle()));
    connect(showMain, &QAction::triggered, this, [this] { m_opener.openMain(mainWindowID); });
    connect(quit, &QAction::triggered, this, &OrvaneApplication::quitRequested);
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_tray->setContextMenu(m_trayMenu.get());
    m_tray->setToolTip(m_mainWindowModel->windowTitle());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            makeTrayPanel();
            m_trayPanel->toggleNear(m_tray->geometry());
            if (m_trayPanel->window()->isVisible())
                m_opener.dropPendingActivations();
            Q_EMIT trayPanelRequested(m_tray->geometry());
        }
    });
    // The icon is set before the tray shows it: a tray icon without one
    // shows nothing.
    m_tray->setIcon(StatusIcon::icon(m_trayIndicator));
    if (m_options.showTray)
        followTrayAvailability();
    // The panel follows the sign-in from the start, not from its first
    // opening: its account menu names the account of the ready phase also
    // through a recording started elsewhere before the panel ever opened.
    makeTrayPanel();
}

void OrvaneApplication::followTrayAvailability()
{
    setTrayAvailable(QSystemTrayIcon::isSystemTrayAvailable());
    // On X11 the icon is shown also while no tray exists: the toolkit embeds
    // it whenever a tray appears and takes it away when the tray goes.
    // Elsewhere a tray is either there from the start or never.
    const bool trayMayComeLater = QGuiApplication::platformName() == u"xcb"_s;
    if (trayAvailable() || trayMayComeLater)
        m_tray->show();
    if (!trayMayComeLater)
        return;
    // The toolkit tells no one but the icon when a tray comes or goes; its
    // answer is kept up to date by the X server's notices, so asking is cheap.
    m_trayWatch = new QTimer(this);
    m_trayWatch->setInterval(std::chrono::seconds(2));
    connect(m_trayWatch, &QTimer::timeout, this, [this] { setTrayAvailable(QSystemTrayIcon::isSystemTrayAvailable()); });
    m_trayWatch->start();
}

void OrvaneApplication::setTrayAvailable(bool available)
{
    const bool changed = m_trayAvailable != available;
    m_trayAvailable = available;
    m_mainWindowModel->setTrayAvailable(available);
    if (!changed)
        return;
    m_model.logger().log(available ? u"system tray available: the icon is shown"_s
                                   : u"no system tray: the main window offers the tray's commands"_s);
    // The panel belongs to the icon: with the tray gone, nothing could close it.
    if (!available && m_trayPanel)
        m_trayPanel->close();
    // An open introduction names the tray's corner, or the main window as
    // the way in.
    m_onboarding->menuBar()->shown();
}

void OrvaneApplication::setUpdateController(QObject* controller)
{
    m_updateController = controller;
    if (m_settingsModel)
        m_settingsModel->general()->setUpdater(controller);
}

SettingsWindowModel& OrvaneApplication::settingsWindowModel()
{
    if (!m_settingsModel) {
        m_settingsModel = std::make_unique<SettingsWindowModel>(
            m_model, SettingsWindowModel::Shared{m_options.appearance, m_launchAtLogin.get(), m_sidebarCounts.get(),
                                                 m_updateController, m_model.platform().continuousClock});
        // "Vis introduksjonen igjen" opens the setup window on its first step.
        connect(m_settingsModel->general(), &GeneralSettingsModel::introductionRequested, this, [this] {
            // The settings wrote the stored keys; the shared state
            // follows, so an open setup window goes back to its start.
            m_model.onboarding().setCompleted(false);
            m_model.onboarding().setCurrentStep(OnboardingStep::welcome);
            m_opener.openMain(setupWindowID);
        });
    }
    return *m_settingsModel;
}

void OrvaneApplication::makeTrayPanel()
{
    if (!m_trayPanel) {
        m_trayPanel = std::make_unique<TrayPanelWindow>(m_model, &m_engine);
        TrayPanelModel* panel = m_trayPanel->panel();
        connect(panel, &TrayPanelModel::windowRequested, this, [this](const QString& windowID) { m_opener.openMain(windowID); });
        connect(panel, &TrayPanelModel::settingsRequested, this, [this] { m_opener.openMain(settingsWindowID); });
        connect(panel, &TrayPanelModel::quitRequested, this, &OrvaneApplication::quitRequested);
        panel->setCanCheckForUpdates(m_updater->canCheckForUpdates());
        connect(m_updater.get(), &UpdateController::canCheckForUpdatesChanged, panel,
                [this, panel] { panel->setCanCheckForUpdates(m_updater->canCheckForUpdates()); });
        connect(panel, &TrayPanelModel::updateCheckRequested, m_updater.get(), &UpdateController::checkForUpdates);
    }
}

void OrvaneApplication::showTrayPanel(const QRect& iconGeometry)
{
    makeTrayPanel();
    m_trayPanel->showNear(iconGeometry);
    m_opener.dropPendingActivations();
}

OrvaneApplication::~OrvaneApplication()
{
    m_model.meetingPrompts().setWindowActions({}, {});
    // Quitting leaves the main window open: where it is now counts.
    if (const QQuickWindow* main = window(mainWindowID); main && main->isVisible())
        saveMainWindowGeometry();
    // The windows go before the objects their bindings read.
    const QHash<QString, QPointer<QQuickWindow>> sessionWindows = std::exchange(m_sessionWindows, {});
    for (const QPointer<QQuickWindow>& window : sessionWindows) {
        if (window)
            disconnect(window, nullptr, this, nullptr);
        delete window.data();
    }
    for (const QPointer<QQuickWindow>& window : std::as_const(m_windows))
        delete window.data();
    delete m_updateDialog.data();
    m_trayPanel.reset();
    if (m_options.floatingPanel)
        m_options.floatingPanel->setViewEngine(nullptr);
}

void OrvaneApplication::bringToFront()
{
    // Between windows the application lives in the tray alone, where there
    // is nothing to bring forward: then its main window comes.
    if (!m_opener.frontTitledWindow()) {
        m_opener.openMain(mainWindowID);
        return;
    }
    MainWindowOpener::activateApp(false, &m_opener);
}

void OrvaneApplication::refreshTrayIcon()
{
    m_trayIndicator = m_model.recordingIndicator();
    if (m_tray)
        m_tray->setIcon(StatusIcon::icon(m_trayIndicator));
}

QQuickWindow* OrvaneApplication::makeWindow(std::unique_ptr<QQmlComponent>& slot, const QString& url,
                                            const QVariantMap& properties)
{
    // Compiled on first need: each window's tree of views and their modules
    // stays out of memory for as long as nobody opens it, which for most
    // of a recording is every window.
    if (!slot)
        slot = compile(m_engine, url, m_valid);
    QQmlComponent& component = *slot;
    if (!component.isReady())
        return nullptr;
    QObject* object = component.createWithInitialProperties(properties, m_engine.rootContext());
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        qCWarning(lcApp).noquote() << "window failed to load:" << component.errorString();
        delete object;
        return nullptr;
    }
    return window;
}

void OrvaneApplication::place(QQuickWindow* window, const QString& windowID)
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    if (windowID == mainWindowID) {
        const std::optional<QRect> saved =
            WindowPlacement::fromStored(m_defaults.objectValue(mainWindowGeometryKey).value_or(QVariantMap()));
        if (const std::optional<QRect> back =
                saved ? WindowPlacement::restored(*saved, window->minimumSize(), areas) : std::nullopt) {
            window->setGeometry(*back);
            return;
        }
    }
    // The screen the user works on: the one under the pointer.
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        window->setGeometry(WindowPlacement::centred(window->size(), screen->availableGeometry()));
}

void OrvaneApplication::saveMainWindowGeometry()
{
    const QQuickWindow* main = window(mainWindowID);
    if (main && main->windowState() == Qt::WindowNoState)
        m_defaults.setValue(mainWindowGeometryKey, WindowPlacement::stored(main->geometry()));
}

void OrvaneApplication::bringForward(QQuickWindow* window)
{
    window->show();
    window->raise();
    window->requestActivate();
}

void OrvaneApplication::showWindow(const QString& windowID)
{
    QPointer<QQuickWindow>& slot = m_windows[windowID];
    if (!slot) {
        if (windowID == mainWindowID)
            slot = makeWindow(m_mainComponent, u"qrc:/qt-project.org/imports/Orvane/Shell/MainWindow.qml"_s,
                              {{u"shell"_s, QVariant::fromValue(m_mainWindowModel.get())},
                               {u"pages"_s, QVariant::fromValue(m_pages.get())},
                               {u"updater"_s, QVariant::fromValue(m_updater.get())}});
        else if (windowID == setupWindowID)
            slot = makeWindow(m_setupComponent, u"qrc:/Orvane/qml/SetupWindow.qml"_s,
                              {{u"title"_s, tr("Velkommen til %1").arg(m_mainWindowModel->windowTitle())},
                               {u"onboarding"_s, QVariant::fromValue(m_onboarding.get())}});
        else if (windowID == settingsWindowID)
            slot = makeWindow(m_settingsComponent, u"qrc:/Orvane/qml/SettingsWindow.qml"_s,
                              {{u"settings"_s, QVariant::fromValue(&settingsWindowModel())}});
        if (slot) {
            place(slot, windowID);
            // Closed, it is hidden and kept: where it was is known until then.
            if (windowID == mainWindowID)
                connect(slot, &QWindow::visibleChanged, this, [this](bool visible) {
                    if (!visible)
                        saveMainWindowGeometry();
                });
        }
    }
    if (slot)
        bringForward(slot);
    else
        m_windows.remove(windowID);
}

void OrvaneApplication::openSession(const QString& sessionID)
{
    // A session the notes list shows is stored first, so that its window
    // shows it at once.
    const SessionListItem listed = m_pages->session(sessionID);
    if (!listed.notes.isEmpty() || listed.title || listed.createdAt)
        m_sessionViewers.store(listed);
    openSessionWindow({sessionID});
}

void OrvaneApplication::openSession(const SessionListItem& session)
{
    m_sessionViewers.store(session);
    openSessionWindow({session.id});
}

void OrvaneApplication::openSessionWindow(const SessionViewerRequest& request)
{
    QPointer<QQuickWindow>& slot = m_sessionWindows[request.sessionID];
    if (!slot) {
        // The window owns its content, which owns the session's detail.
        SessionViewerWindow* viewer = SessionViewerWindow::forModel(m_model, request, m_sessionViewers);
        auto* compose = new SessionWindowCompose(m_model, *viewer);
        slot = makeWindow(m_sessionComponent, u"qrc:/Orvane/qml/SessionWindow.qml"_s,
                          {{u"viewer"_s, QVariant::fromValue(viewer)},
                           {u"sessionCompose"_s, QVariant::fromValue<QObject*>(compose)},
                           {u"app"_s, QVariant::fromValue<QObject*>(&m_model)},
                           {u"updater"_s, QVariant::fromValue(m_updater.get())},
                           {u"shares"_s, QVariant::fromValue<QObject*>(this)}});
        if (slot) {
            place(slot, QString());
            viewer->setParent(slot);
            // A closed window is gone: opening the session again makes a new one.
            QQuickWindow* made = slot;
            connect(made, &QWindow::visibleChanged, this, [this, made, id = request.sessionID](bool visible) {
                if (visible)
                    return;
                if (m_sessionWindows.value(id) == made)
                    m_sessionWindows.remove(id);
                made->deleteLater();
            });
        } else {
            delete viewer;
        }
    }
    if (!slot) {
        m_sessionWindows.remove(request.sessionID);
        return;
    }
    const bool bounce = m_opener.becomeRegular();
    bringForward(slot);
    m_opener.activateAfterOpening(bounce);
}

QQuickWindow* OrvaneApplication::window(const QString& windowID) const
{
    return m_windows.value(windowID);
}

QQuickWindow* OrvaneApplication::sessionWindow(const QString& sessionID) const
{
    return m_sessionWindows.value(sessionID);
}

QObject* OrvaneApplication::sharePanelFor(QObject* panel, const QString& noteID)
{
    return SharePanelModel::forPanel(m_model, panel, noteID);
}

QQuickWindow* OrvaneApplication::updateDialog() const
{
    return m_updateDialog.data();
}

void OrvaneApplication::showUpdateDialog()
{
    if (!m_updateDialog) {
        m_updateDialog = makeWindow(m_updateDialogComponent, u"qrc:/qt-project.org/imports/Orvane/Updates/UpdateDialog.qml"_s,
                                    {{u"controller"_s, QVariant::fromValue(m_updater.get())}});
        if (m_updateDialog)
            place(m_updateDialog, QString());
    }
    if (!m_updateDialog)
        return;
    // Its visibility follows the controller; this brings it forward.
    const bool bounce = m_opener.becomeRegular();
    bringForward(m_updateDialog);
    m_opener.activateAfterOpening(bounce);
}

void OrvaneApplication::presentSetupOnFirstLaunch()
{
    OnboardingState& onboarding = m_model.onboarding();
    if (onboarding.completed() || (m_options.onboardingCompleted && m_options.onboardingCompleted()))
        return;
    if (onboarding.hasPresentedThisLaunch())
        return;
    onboarding.setHasPresentedThisLaunch(true);
    const bool bounce = m_opener.becomeRegular();
    showWindow(setupWindowID);
    m_opener.activateAfterOpening(bounce);
}

void OrvaneApplication::presentAtLaunch()
{
    presentSetupOnFirstLaunch();
    if (m_model.onboarding().hasPresentedThisLaunch() || trayAvailable())
        return;
    // Without a tray nothing else would show that the program runs, and a
    // start from the menu would look like a start that failed.
    m_model.logger().log(u"no system tray at start: the main window opens"_s);
    m_opener.openMain(mainWindowID);
}

void OrvaneApplication::finishSetup()
{
    // The main window is up before the setup window goes, so there is never
    // a moment without a window.
    m_opener.openMain(mainWindowID);
    if (QQuickWindow* setup = window(setupWindowID))
        setup->close();
}

} // namespace orvane
