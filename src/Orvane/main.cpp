#include "UnixSignalWatcher.h"

#include "OrvaneClient/Auth/UrlHandOff.h"
#include "OrvaneClient/Config/AppearanceSettings.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneInfo.h"
#include "OrvanePlatform/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QIcon>
#include <QMenu>
#include <QPalette>
#include <QQmlApplicationEngine>
#include <QSystemTrayIcon>

#include <csignal>
#include <optional>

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

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The desktop's colour scheme from the settings portal; nothing when no
// portal answers.
std::optional<quint32> desktopColorScheme()
{
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, QStringLiteral("Read"));
    read << appearanceNamespace << colorSchemeKey;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(read, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Read wraps the value in a variant, sometimes twice.
    QVariant value = reply.arguments().constFirst();
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const quint32 scheme = value.toUInt(&ok);
    return ok ? std::optional<quint32>(scheme) : std::nullopt;
}

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x2b, 0x2b, 0x2e);
    const QColor base(0x1f, 0x1f, 0x22);
    const QColor text(0xee, 0xee, 0xf0);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0xa0));
    return palette;
}

void applyAppearance(AppearanceSettings::Appearance appearance)
{
    const bool dark = AppearanceSettings::showsDark(appearance, desktopColorScheme());
    QApplication::setPalette(dark ? darkPalette() : QPalette());
}
} // namespace

int main(int argc, char** argv)
{
    const std::optional<QUrl> startUrl = launchUrl(argc, argv);
    if (startUrl) {
        // A second start hands its URL to the running instance and leaves
        // before any window or tray icon appears.
        QCoreApplication handOffApp(argc, argv);
        if (UrlHandOff::send(*startUrl)) {
            qInfo().noquote() << "handed over to the running instance:" << UrlHandOff::loggable(*startUrl);
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvane"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(info::displayName));
    QApplication::setApplicationVersion(QString::fromUtf8(info::shortVersion));
    QApplication::setDesktopFileName(QStringLiteral("orvane"));
    // The application lives in the tray: closing the main window keeps it running.
    QApplication::setQuitOnLastWindowClosed(false);

    UnixSignalWatcher unixSignals({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&unixSignals, &UnixSignalWatcher::received, &app, [] { QCoreApplication::quit(); });

    AppearanceSettings appearance(UserDefaults::shared(), applyAppearance);
    appearance.applyCurrentAppearance();
    // A change of the desktop's scheme applies at once; it changes nothing
    // unless "system" is chosen.
    QDBusConnection::sessionBus().connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"),
                                          {appearanceNamespace, colorSchemeKey}, QString(), &appearance,
                                          SLOT(applyCurrentAppearance()));

    UrlHandOff urlHandOff;
    if (!urlHandOff.listen())
        qWarning().noquote() << "Not receiving callback and deep-link URLs at" << UrlHandOff::serverName();
    QObject::connect(&urlHandOff, &UrlHandOff::received, &app,
                     [](const QUrl& url) { qInfo().noquote() << "URL received:" << UrlHandOff::loggable(url); });
    if (startUrl)
        qInfo().noquote() << "started with URL:" << UrlHandOff::loggable(*startUrl);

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
