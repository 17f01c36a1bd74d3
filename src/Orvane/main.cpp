#include "AppLogging.h"
#include "UnixSignalWatcher.h"

#include "OrvaneClient/Auth/UrlHandOff.h"
#include "OrvaneClient/Config/AppearanceSettings.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneDesign/Tokens/OrvaneColor.h"
#include "OrvaneDesign/Tokens/OrvaneDesign.h"
#include "OrvaneClient/Logging/DiskLogSink.h"
#include "OrvaneClient/Logging/QtMessageLog.h"
#include "OrvaneDesktopAppCore/DesktopAppearanceApplier.h"
#include "OrvaneInfo.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QQmlApplicationEngine>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QtQml/QQmlExtensionPlugin>

#include <csignal>
#include <memory>
#include <optional>

Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)

using namespace orvane;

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

// Every module's category and Qt's and QML's own messages land in the daily
// log file. Without a folder for it the application still runs and logs to
// the terminal only.
std::unique_ptr<QtMessageLog> logToDailyFile()
{
    const QString folder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("Logs"));
    try {
        auto sink = std::make_shared<DiskLogSink>(folder, 5'000'000, 7, SystemClock::wall());
        return std::make_unique<QtMessageLog>(std::move(sink), SystemClock::wall());
    } catch (const DiskLogSink::Error&) {
        return nullptr;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The log folder is named after the application, before any application object exists.
    QCoreApplication::setApplicationName(QStringLiteral("orvane"));
    const std::unique_ptr<QtMessageLog> messageLog = logToDailyFile();

    const std::optional<QUrl> startUrl = launchUrl(argc, argv);
    if (startUrl) {
        // A second start hands its URL to the running instance and leaves
        // before any window or tray icon appears.
        QCoreApplication handOffApp(argc, argv);
        if (UrlHandOff::send(*startUrl)) {
            qCInfo(lcApp).noquote() << "handed over to the running instance:" << UrlHandOff::loggable(*startUrl);
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf8(info::displayName));
    QApplication::setApplicationVersion(QString::fromUtf8(info::shortVersion));
    QApplication::setDesktopFileName(QStringLiteral("orvane"));
    // The application lives in the tray: closing the main window keeps it running.
    QApplication::setQuitOnLastWindowClosed(false);

    UnixSignalWatcher unixSignals({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&unixSignals, &UnixSignalWatcher::received, &app, [] { QCoreApplication::quit(); });

    OrvaneDesign::registerFonts();
    // The design tokens follow the scheme the applier shows: the user's
    // choice, or the desktop's preference under "System", live.
    AppearanceSettings appearance(UserDefaults::shared(), [](AppearanceSettings::Appearance choice) {
        const bool dark = DesktopAppearanceApplier::apply(choice) == DesktopAppearanceApplier::Scheme::dark;
        OrvaneColor::shared().setScheme(dark ? OrvaneColor::Scheme::Dark : OrvaneColor::Scheme::Light);
    });
    appearance.applyCurrentAppearance();
    DesktopAppearanceApplier::followDesktopChanges(appearance);

    UrlHandOff urlHandOff;
    if (!urlHandOff.listen())
        qCWarning(lcApp).noquote() << "Not receiving callback and deep-link URLs at" << UrlHandOff::serverName();
    QObject::connect(&urlHandOff, &UrlHandOff::received, &app,
                     [](const QUrl& url) { qCInfo(lcApp).noquote() << "URL received:" << UrlHandOff::loggable(url); });
    if (startUrl)
        qCInfo(lcApp).noquote() << "started with URL:" << UrlHandOff::loggable(*startUrl);

    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Orvane/qml/Main.qml")));

    QMenu trayMenu;
    QAction* showWindow = trayMenu.addAction(QStringLiteral("Vis Orvane"));
    QAction* quit = trayMenu.addAction(QStringLiteral("Avslutt Orvane"));
    QObject::connect(quit, &QAction::triggered, &app, &QCoreApplication::quit);
    QObject::connect(showWindow, &QAction::triggered, &engine, [&engine] {
        const auto roots = engine.rootObjects();
        if (!roots.isEmpty())
            QMetaObject::invokeMethod(roots.first(), "raiseWindow");
    });

    QSystemTrayIcon tray(QIcon::fromTheme(QStringLiteral("audio-input-microphone")));
    tray.setToolTip(QString::fromUtf8(info::displayName));
    tray.setContextMenu(&trayMenu);
    if (QSystemTrayIcon::isSystemTrayAvailable())
        tray.show();

    return app.exec();
}
