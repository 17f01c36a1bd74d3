/*
 * Decides whether the program draws light or dark and sets the application palette to match. An
 * explicit choice wins; otherwise the desktop's colour scheme is read over D-Bus from the settings
 * portal and judged by AppearanceSettings. When that does not come out dark, the palette is
 * cleared and the platform theme's window colour gives the answer. A subscription to the portal's
 * change signal calls a slot on the settings object when the desktop switches later.
 */
#include "OrvaneDesktopAppCore/DesktopAppearanceApplier.h"

#include <QColor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>

namespace orvane {

namespace {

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
    // Blocks the calling thread for at most 1000 milliseconds; a timeout comes back as an error
    // message and so counts as no answer.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(read, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Read wraps the value in a variant, sometimes twice.
    QVariant value = reply.arguments().constFirst();
    // Unwraps until a plain value is left: a variant holding a variant holding 1 takes two rounds
    // and gives 1.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const quint32 scheme = value.toUInt(&ok);
    return ok ? std::optional<quint32>(scheme) : std::nullopt;
}

QPalette paletteOf(const QColor& window, const QColor& base, const QColor& text, const QColor& placeholder)
{
    // setColor without a colour group sets the role for active, inactive and disabled alike.
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    // The shades that frames, bars and selections of Qt's own controls (the
    // file dialog's among them) draw with; left out, they keep Qt's light
    // defaults in the dark scheme.
    const bool dark = window.lightness() < 128;
    // The window colour alone decides the branch: the dark palette's has lightness 44, the light
    // one's 243. lighter(150) multiplies the colour's value by 1.5, and darker(130) divides it by
    // 1.3.
    palette.setColor(QPalette::Light, dark ? window.lighter(150) : QColor(Qt::white));
    palette.setColor(QPalette::Midlight, dark ? window.lighter(125) : window.lighter(104));
    palette.setColor(QPalette::Mid, dark ? window.darker(130) : window.darker(125));
    palette.setColor(QPalette::Dark, dark ? window.darker(170) : window.darker(160));
    palette.setColor(QPalette::Shadow, QColor(Qt::black));
    palette.setColor(QPalette::Highlight, dark ? QColor(0x2f, 0x6f, 0xd6) : QColor(0x1f, 0x5f, 0xc8));
    palette.setColor(QPalette::HighlightedText, QColor(Qt::white));
    palette.setColor(QPalette::BrightText, dark ? QColor(Qt::white) : QColor(Qt::black));
    return palette;
}

bool hasGuiApplication()
{
    // False without any application object too, since qobject_cast of null gives null.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

std::optional<DesktopAppearanceApplier::Scheme>
DesktopAppearanceApplier::explicitScheme(AppearanceSettings::Appearance appearance)
{
    switch (appearance) {
    case AppearanceSettings::Appearance::system:
        // Following the system is no explicit choice, so it leaves the switch and returns no
        // value.
        break;
    case AppearanceSettings::Appearance::light:
        return Scheme::light;
    case AppearanceSettings::Appearance::dark:
        return Scheme::dark;
    }
    return std::nullopt;
}

DesktopAppearanceApplier::Scheme DesktopAppearanceApplier::apply(AppearanceSettings::Appearance appearance)
{
    if (!hasGuiApplication())
        return explicitScheme(appearance).value_or(Scheme::light);
    // An explicit choice needs no round trip to the portal.
    const std::optional<quint32> desktop = explicitScheme(appearance) ? std::nullopt : desktopColorScheme();
    // An empty value here means either an explicit choice or a portal that gave no usable answer;
    // the overload tells them apart by working out the explicit choice again.
    return apply(appearance, desktop);
}

DesktopAppearanceApplier::Scheme DesktopAppearanceApplier::apply(AppearanceSettings::Appearance appearance,
                                                                 std::optional<quint32> desktopColorScheme)
{
    const std::optional<Scheme> forced = explicitScheme(appearance);
    if (!hasGuiApplication())
        return forced.value_or(Scheme::light);
    // showsDark is asked only when there is no explicit choice.
    if (forced == Scheme::dark || (!forced && AppearanceSettings::showsDark(appearance, desktopColorScheme))) {
        QGuiApplication::setPalette(darkPalette());
        return Scheme::dark;
    }
    // An empty optional never equals a value, so the system choice passes on to the cleared
    // palette.
    if (forced == Scheme::light) {
        QGuiApplication::setPalette(lightPalette());
        return Scheme::light;
    }
    // A palette with no role of its own clears the application's palette;
    // the platform theme's own palette then shows, light or dark.
    QGuiApplication::setPalette(QPalette());
    // Read after the palette is cleared; before that, it would report the colours set by an
    // earlier call.
    return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5 ? Scheme::dark : Scheme::light;
}

bool DesktopAppearanceApplier::followDesktopChanges(AppearanceSettings& settings)
{
    // The match list lets through only signals whose first two arguments are this namespace and
    // key. The slot takes no arguments, so the new value is not handed to it. It is found by name
    // at run time, and the result tells whether the connection was made.
    return QDBusConnection::sessionBus().connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"),
                                                 {appearanceNamespace, colorSchemeKey}, QString(), &settings,
                                                 SLOT(applyCurrentAppearance()));
}

QPalette DesktopAppearanceApplier::lightPalette()
{
    return paletteOf(QColor(0xf2, 0xf2, 0xf4), QColor(0xff, 0xff, 0xff), QColor(0x1d, 0x1d, 0x1f), QColor(0x8a, 0x8a, 0x90));
}

QPalette DesktopAppearanceApplier::darkPalette()
{
    // The base is darker than the window here, while in the light palette it is lighter.
    return paletteOf(QColor(0x2b, 0x2b, 0x2e), QColor(0x1f, 0x1f, 0x22), QColor(0xee, 0xee, 0xf0), QColor(0x9a, 0x9a, 0xa0));
}

} // namespace orvane
