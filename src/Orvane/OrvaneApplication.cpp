#include "OrvaneApplication.h"

#include "AppLogging.h"
#include "StatusIcon.h"

#include "NoteDetail/NoteDetailPane.h"
#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvaneDesign/Tokens/OrvaneColor.h"
#include "Shell/MainWindowModel.h"
#include "Shell/MainWindowPages.h"
#include "Shell/SidebarCountSettings.h"
#include "Tray/TrayPanelModel.h"
#include "Tray/TrayPanelWindow.h"
#include "Updates/UpdateChannelStore.h"
#include "Updates/UpdateController.h"

#include "OrvaneClient/Config/AppVersion.h"
#include "OrvaneInfo.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

// The windows' views, linked in statically.
Q_IMPORT_QML_PLUGIN(Orvane_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_SignInPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_TrayPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_NoteDetailPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_NotesListPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_SharingPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_DictionaryPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_RoutinesPlugin)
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
      m_options(std::move(options)),
      m_opener(m_options.desktop, m_options.schedule),
      m_sidebarCounts(std::make_unique<SidebarCountSettings>(defaults)),
      m_mainWindowModel(std::make_unique<MainWindowModel>(model, *m_sidebarCounts)),
      m_pages(std::make_unique<MainWindowPages>(model)),
      m_updateChannels(std::make_unique<UpdateChannelStore>(defaults)),
      m_updater(std::make_unique<UpdateController>(*m_updateChannels, defaults,
                                                   m_options.updateFeed.value_or(QUrl(QString::fromUtf8(info::updateFeedUrl))),
                                                   AppVersion::shortVersion()))
{
    connect(m_pages.get(), &MainWindowPages::openSessionRequested, this,
            qOverload<const SessionListItem&>(&OrvaneApplication::openSession));
    m_mainComponent = compile(m_engine, u"qrc:/qt-project.org/imports/Orvane/Shell/MainWindow.qml"_s, m_valid);
    m_setupComponent = compile(m_engine, u"qrc:/Orvane/qml/SetupWindow.qml"_s, m_valid);
    m_settingsComponent = compile(m_engine, u"qrc:/Orvane/qml/SettingsWindow.qml"_s, m_valid);
    m_sessionComponent = compile(m_engine, u"qrc:/Orvane/qml/SessionWindow.qml"_s, m_valid);
    m_updateDialogComponent = compile(m_engine, u"qrc:/qt-project.org/imports/Orvane/Updates/UpdateDialog.qml"_s, m_valid);
    connect(m_updater.get(), &UpdateController::dialogShownChanged, this, [this] {
        if (m_updater->dialogShown())
            showUpdateDialog();
    });

    m_opener.openWindow = [this](const QString& windowID) { showWindow(windowID); };
    const QPointer<AppViewModel> weakModel(&model);
    m_opener.log = [weakModel](const QString& line) {
        if (weakModel)
            weakModel->logger().log(line);
    };

    m_trayIndicator = model.recordingIndicator();
    connect(&model, &AppViewModel::recordingStateChanged, this, [this] {
        if (m_model.recordingIndicator() != m_trayIndicator)
            refreshTrayIcon();
    });
    // The idle mark takes the panel's text colour, which follows the scheme.
    connect(&OrvaneColor::shared(), &OrvaneColor::schemeChanged, this, &OrvaneApplication::refreshTrayIcon);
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
            showTrayPanel(m_tray->geometry());
            Q_EMIT trayPanelRequested(m_tray->geometry());
        }
    });
    // The icon is set before the tray shows it: a tray icon without one
    // shows nothing.
    m_tray->setIcon(StatusIcon::icon(m_trayIndicator, QGuiApplication::palette().color(QPalette::WindowText)));
    if (m_options.showTray && QSystemTrayIcon::isSystemTrayAvailable())
        m_tray->show();
}

void OrvaneApplication::showTrayPanel(const QRect& iconGeometry)
{
    if (!m_trayPanel) {
        m_trayPanel = std::make_unique<TrayPanelWindow>(m_model);
        TrayPanelModel* panel = m_trayPanel->panel();
        connect(panel, &TrayPanelModel::windowRequested, this, [this](const QString& windowID) { m_opener.openMain(windowID); });
        connect(panel, &TrayPanelModel::settingsRequested, this, [this] { m_opener.openMain(settingsWindowID); });
        connect(panel, &TrayPanelModel::quitRequested, this, &OrvaneApplication::quitRequested);
        panel->setCanCheckForUpdates(m_updater->canCheckForUpdates());
        connect(m_updater.get(), &UpdateController::canCheckForUpdatesChanged, panel,
                [this, panel] { panel->setCanCheckForUpdates(m_updater->canCheckForUpdates()); });
        connect(panel, &TrayPanelModel::updateCheckRequested, m_updater.get(), &UpdateController::checkForUpdates);
    }
    m_trayPanel->showNear(iconGeometry);
}

OrvaneApplication::~OrvaneApplication()
{
    // The windows go before the objects their bindings read.
    for (const QPointer<QQuickWindow>& window : std::as_const(m_sessionWindows))
        delete window.data();
    for (const QPointer<QQuickWindow>& window : std::as_const(m_windows))
        delete window.data();
    delete m_updateDialog.data();
    m_trayPanel.reset();
}

void OrvaneApplication::refreshTrayIcon()
{
    m_trayIndicator = m_model.recordingIndicator();
    if (m_tray)
        m_tray->setIcon(StatusIcon::icon(m_trayIndicator, QGuiApplication::palette().color(QPalette::WindowText)));
}

QQuickWindow* OrvaneApplication::makeWindow(QQmlComponent& component, const QVariantMap& properties)
{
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
            slot = makeWindow(*m_mainComponent, {{u"shell"_s, QVariant::fromValue(m_mainWindowModel.get())},
                                                 {u"pages"_s, QVariant::fromValue(m_pages.get())},
                                                 {u"updater"_s, QVariant::fromValue(m_updater.get())}});
        else if (windowID == setupWindowID)
            slot = makeWindow(*m_setupComponent, {{u"title"_s, tr("Velkommen til %1").arg(m_mainWindowModel->windowTitle())}});
        else if (windowID == settingsWindowID)
            slot = makeWindow(*m_settingsComponent, {});
    }
    if (slot)
        bringForward(slot);
    else
        m_windows.remove(windowID);
}

void OrvaneApplication::openSession(const QString& sessionID)
{
    openSession(m_pages->session(sessionID));
}

void OrvaneApplication::openSession(const SessionListItem& session)
{
    QPointer<QQuickWindow>& slot = m_sessionWindows[session.id];
    if (!slot) {
        // The window owns its session's detail.
        NoteDetailPane* pane = NoteDetailPane::forModel(m_model, session);
        slot = makeWindow(*m_sessionComponent, {{u"sessionID"_s, session.id},
                                                {u"pane"_s, QVariant::fromValue(pane)},
                                                {u"app"_s, QVariant::fromValue<QObject*>(&m_model)},
                                                {u"updater"_s, QVariant::fromValue(m_updater.get())}});
        if (slot)
            pane->setParent(slot);
        else
            delete pane;
    }
    if (!slot) {
        m_sessionWindows.remove(session.id);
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

QQuickWindow* OrvaneApplication::updateDialog() const
{
    return m_updateDialog.data();
}

void OrvaneApplication::showUpdateDialog()
{
    if (!m_updateDialog)
        m_updateDialog = makeWindow(*m_updateDialogComponent, {{u"controller"_s, QVariant::fromValue(m_updater.get())}});
    if (!m_updateDialog)
        return;
    // Its visibility follows the controller; this brings it forward.
    const bool bounce = m_opener.becomeRegular();
    bringForward(m_updateDialog);
    m_opener.activateAfterOpening(bounce);
}

void OrvaneApplication::presentSetupOnFirstLaunch()
{
    if (m_options.onboardingCompleted && m_options.onboardingCompleted())
        return;
    if (m_presentedSetup)
        return;
    m_presentedSetup = true;
    const bool bounce = m_opener.becomeRegular();
    showWindow(setupWindowID);
    m_opener.activateAfterOpening(bounce);
}

} // namespace orvane
