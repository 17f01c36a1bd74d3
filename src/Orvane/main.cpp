#include "AppLogging.h"
#include "CrashReporter.h"
#include "HandOffNotice.h"
#include "InstanceLock.h"
#include "MainWindowOpener.h"
#include "OrvaneApplication.h"
#include "QuitRequests.h"
#include "SaveNotifier.h"
#include "Tray/MeetingPromptCoordinator.h"
#include "Updates/UpdateController.h"

#include "OrvaneAppCore/Application/AppDelegate.h"
#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Application/DeepLink.h"
#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvaneClient/Auth/DefaultAuthWebSession.h"

#include "OrvaneClient/Auth/UrlHandOff.h"
#include "OrvaneClient/Config/AppearanceSettings.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneDesign/Tokens/OrvaneColor.h"
#include "OrvaneDesign/Tokens/OrvaneDesign.h"
#include "OrvaneDesktopAppCore/DesktopAppearanceApplier.h"
#include "OrvaneInfo.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/UserDefaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QIcon>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>

Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {
// The desktop starts the program with an "orvane:" URL (a sign-in callback or
// a deep link) as its argument.
std::optional<QUrl> launchUrl(int argc, char** argv)
{
    const QString scheme = OrvaneBrand::urlScheme();
    for (int i = 1; i < argc; ++i) {
        const QUrl url(QString::fromLocal8Bit(argv[i]), QUrl::StrictMode);
        if (url.isValid() && url.scheme().compare(scheme, Qt::CaseInsensitive) == 0)
            return url;
    }
    return std::nullopt;
}

// The folder of the queue, the caches and the log.
QString supportFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

// How long a later start waits for the running instance: one that is still
// starting (it holds the lock before it receives), or whose event loop is
// busy or stopped for a while. A sign-in's code is worth nothing after
// about a minute, so waiting longer helps nobody.
constexpr std::chrono::seconds handOffPatience{60};
// A starting instance listens within seconds of taking the lock; one that
// still does not after this has lost its socket and will not take it.
constexpr std::chrono::seconds listenPatience{20};

// A second start (from the menu, at login, with an "orvane:" address from the
// browser) hands its URL, or without one the wish to see the application,
// to the running instance and leaves: before any window or tray icon
// appears, and without opening anything the running instance owns. True
// when the running instance took it within the patience. An instance known
// to run (it holds the lock) is asked again while it does not listen yet.
bool handedOver(int& argc, char** argv, const std::optional<QUrl>& url, std::chrono::milliseconds patience,
                bool instanceRuns)
{
    QCoreApplication handOffApp(argc, argv);
    const QDeadlineTimer deadline(patience);
    const QDeadlineTimer listening(std::min<std::chrono::milliseconds>(patience, listenPatience));
    for (;;) {
        const int remaining = int(std::max<qint64>(deadline.remainingTime(), 0));
        const UrlHandOff::Delivery delivery =
            url ? UrlHandOff::deliver(*url, remaining) : UrlHandOff::deliverActivation(remaining);
        if (delivery == UrlHandOff::Delivery::taken)
            break;
        // One that took the connection has had the whole patience to answer.
        if (delivery == UrlHandOff::Delivery::notConfirmed || !instanceRuns || listening.hasExpired())
            return false;
        QThread::msleep(100);
    }
    if (url)
        qCInfo(lcApp).noquote() << "handed over to the running instance:" << UrlHandOff::loggable(*url);
    else
        qCInfo(lcApp).noquote() << "handed over to the running instance";
    return true;
}

// The later start leaves without a window: what it brought would vanish
// without a word.
void tellRunningInstanceDidNotAnswer(int& argc, char** argv, const std::optional<QUrl>& url)
{
    QCoreApplication noticeApp(argc, argv);
    if (!HandOffNotice::post(HandOffNotice::about(url)))
        qCWarning(lcApp).noquote() << "could not tell the user: no notification server answered";
}

void describeApplication()
{
    QApplication::setApplicationDisplayName(QString::fromUtf8(info::displayName));
    QApplication::setApplicationVersion(QString::fromUtf8(info::shortVersion));
    QApplication::setDesktopFileName(QStringLiteral("orvane"));
    // The desktop matches the windows to the desktop entry by that name; the
    // icon is theirs also where it cannot (a development build's entry).
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("orvane"), QIcon(QStringLiteral(":/icons/orvane.svg"))));
    // The application lives in the tray: closing the main window keeps it running.
    QApplication::setQuitOnLastWindowClosed(false);
}

// The design tokens follow the scheme the applier shows: the user's choice,
// or the desktop's preference under "System", live.
void showAppearance(AppearanceSettings::Appearance choice)
{
    const bool dark = DesktopAppearanceApplier::apply(choice) == DesktopAppearanceApplier::Scheme::dark;
    OrvaneColor::shared().setScheme(dark ? OrvaneColor::Scheme::Dark : OrvaneColor::Scheme::Light);
}

bool onboardingCompleted()
{
    return UserDefaults::shared().boolValue(QStringLiteral("orvane.onboarding.completed")).value_or(false);
}

AppViewModel::Platform modelPlatform(DefaultAuthWebSession& webSession, SaveNotifier& saveNotifier,
                                     MeetingPromptCoordinator& floatingPanel)
{
    AppViewModel::Platform platform;
    platform.configuration = Configuration::fromLaunchArguments(QCoreApplication::arguments());
    platform.webSession = &webSession;
    platform.launchArguments = QCoreApplication::arguments();
    platform.noteReadyAnnouncer = &saveNotifier;
    platform.interruptedRecordingAnnouncer = &saveNotifier;
    platform.floatingPanel = &floatingPanel;
    return platform;
}

// The delegate's ways back into the shell; the application and the quit
// requests are made after the delegate, so each looks them up when called.
AppDelegate::Shell delegateShell(const std::unique_ptr<QuitRequests>& quitRequests,
                                 const std::unique_ptr<OrvaneApplication>& application)
{
    AppDelegate::Shell shell;
    shell.markCleanExit = [] { CrashReporter::shared().markCleanExit(); };
    shell.terminate = [&quitRequests] {
        if (quitRequests)
            quitRequests->finished();
        QCoreApplication::quit();
    };
    shell.openMain = [&application](const QString& windowID) {
        if (application)
            application->opener().openMain(windowID);
    };
    shell.openerReady = [&application] { return application && static_cast<bool>(application->opener().openWindow); };
    shell.openSettings = [&application] {
        if (application)
            application->opener().openMain(OrvaneApplication::settingsWindowID);
    };
    shell.becomeAccessory = [&application] {
        if (application)
            application->opener().setActivationPolicy(MainWindowOpener::ActivationPolicy::accessory);
    };
    shell.onboardingCompleted = &onboardingCompleted;
    shell.urlScheme = OrvaneBrand::urlScheme();
    return shell;
}

void routeQuitToDelegate(QApplication& app, AppDelegate& delegate)
{
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.willTerminate(); });
    // No window left: the tray keeps the application.
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &delegate,
                     [&delegate] { delegate.shouldTerminateAfterLastWindowClosed(); });
}

// The running instance's own lines go to its application log, the one
// writer of the log folder, where a later look for a hand-off finds them.
void routeUrlsToDelegate(UrlHandOff& urlHandOff, AppDelegate& delegate, const std::unique_ptr<OrvaneApplication>& application,
                         const std::optional<QUrl>& startUrl, AppLogger& logger)
{
    if (!urlHandOff.listen())
        qCWarning(lcApp).noquote() << "Not receiving callback and deep-link URLs at" << UrlHandOff::serverName();
    // Started again while running: the window the user looks for comes forward.
    QObject::connect(&urlHandOff, &UrlHandOff::activationRequested, &delegate, [&delegate, &logger] {
        logger.log(u"started again: showing the application"_s);
        delegate.shouldHandleReopen(false);
    });
    QObject::connect(&urlHandOff, &UrlHandOff::received, &delegate, [&delegate, &application, &logger](const QUrl& url) {
        logger.log(u"URL received: "_s + UrlHandOff::loggable(url));
        delegate.openURLs({url});
        // The browser had the front while the user signed in; the window
        // that waited for the return takes it back.
        if (application && DeepLink::isSignInCallback(url, OrvaneBrand::urlScheme()))
            MainWindowOpener::activateApp(false, &application->opener());
    });
    if (startUrl) {
        qCInfo(lcApp).noquote() << "started with URL:" << UrlHandOff::loggable(*startUrl);
        const QUrl url = *startUrl;
        QTimer::singleShot(0, &delegate, [&delegate, url] { delegate.openURLs({url}); });
    }
}

// False when the windows could not be made.
bool openApplication(std::unique_ptr<OrvaneApplication>& application, AppViewModel& model, AppearanceSettings& appearance,
                     AppDelegate& delegate, MeetingPromptCoordinator& floatingPanel)
{
    OrvaneApplication::Options options;
    options.onboardingCompleted = &onboardingCompleted;
    options.appearance = &appearance;
    options.floatingPanel = &floatingPanel;
    application = std::make_unique<OrvaneApplication>(model, UserDefaults::shared(), std::move(options));
    if (!application->isValid())
        return false;
    application->updateController().start();
    QObject::connect(application.get(), &OrvaneApplication::quitRequested, &delegate, [&delegate] { delegate.requestQuit(); });
    application->presentAtLaunch();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The folders are named after the application, before any application object exists.
    QCoreApplication::setApplicationName(QStringLiteral("orvane"));
    const std::optional<QUrl> startUrl = launchUrl(argc, argv);
    // One instance per user, whatever the arguments: every environment
    // shares the one queue, settings file and log, and a second process on
    // them would take the running recording for a stranded one.
    const InstanceLock instance(supportFolder());
    if (instance.state() == InstanceLock::State::heldElsewhere) {
        if (handedOver(argc, argv, startUrl, handOffPatience, true))
            return 0;
        qCWarning(lcApp).noquote() << "Orvane already runs for this user but does not answer at" << UrlHandOff::serverName()
                                   << "- not starting a second copy";
        tellRunningInstanceDidNotAnswer(argc, argv, startUrl);
        return 1;
    }
    // A receiver without the lock is an Orvane of another data folder in this
    // session, the one whose sign-in or link the address answers.
    if (startUrl && handedOver(argc, argv, startUrl, std::chrono::seconds(2), false))
        return 0;
    // Qt's and QML's own messages, and the modules' categories, go to the
    // terminal (Qt's default handler): the log folder has one writer, the
    // application log, so no second lock on its daily file can trim away
    // the other's lines.
    if (instance.state() == InstanceLock::State::unavailable)
        qCWarning(lcApp).noquote() << "cannot tell whether another instance runs:" << instance.error();

    QApplication app(argc, argv);
    describeApplication();

    OrvaneDesign::registerFonts();
    AppearanceSettings appearance(UserDefaults::shared(), &showAppearance);
    appearance.applyCurrentAppearance();
    DesktopAppearanceApplier::followDesktopChanges(appearance);

    // The model is made before the delegate takes any request; the sign-in's
    // callback reaches its web session through the URL hand-off.
    UrlHandOff urlHandOff;
    DefaultAuthWebSession webSession(urlHandOff, [](const QUrl& url) { return QDesktopServices::openUrl(url); });
    AppLogger* notifierLog = nullptr;
    SaveNotifier saveNotifier([&notifierLog](const QString& line) {
        if (notifierLog)
            notifierLog->log(line);
    });
    // The one floating panel of the meeting prompts and the recording and
    // finishing pills; it outlives the model that drives it.
    MeetingPromptCoordinator floatingPanel;
    AppViewModel::Platform platform = modelPlatform(webSession, saveNotifier, floatingPanel);
    // Read before the move: the order in which a call's arguments are built is
    // unspecified, and the moved-into Platform may be built first.
    const OrvaneEnvironment environment = AppViewModel::launchEnvironment(platform.launchArguments);
    AppViewModel model(environment, std::move(platform));
    notifierLog = &model.logger();
    CrashReporter::shared().install(model.logger().diskLogDirectoryURL(), model.logger());

    // The delegate answers the desktop; it reaches the model while the model lives.
    std::unique_ptr<QuitRequests> quitRequests;
    std::unique_ptr<OrvaneApplication> application;
    AppDelegate delegate(delegateShell(quitRequests, application), SystemClock::uptime());
    delegate.attachModel(&model, model.delegateAccess());
    quitRequests = std::make_unique<QuitRequests>(delegate);
    routeQuitToDelegate(app, delegate);
    routeUrlsToDelegate(urlHandOff, delegate, application, startUrl, model.logger());

    if (!openApplication(application, model, appearance, delegate, floatingPanel))
        return 1;

    const int status = app.exec();
    // The windows go while the model their views read still exists.
    application.reset();
    return status;
}
