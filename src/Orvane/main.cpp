#include "UnixSignalWatcher.h"

#include "OrvaneInfo.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QQmlApplicationEngine>
#include <QSystemTrayIcon>

#include <csignal>

using namespace orvane;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvane"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(info::displayName));
    QApplication::setApplicationVersion(QString::fromUtf8(info::shortVersion));
    QApplication::setDesktopFileName(QStringLiteral("orvane"));
    // The application lives in the tray: closing the main window keeps it running.
    QApplication::setQuitOnLastWindowClosed(false);

    UnixSignalWatcher unixSignals({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&unixSignals, &UnixSignalWatcher::received, &app, [] { QCoreApplication::quit(); });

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
