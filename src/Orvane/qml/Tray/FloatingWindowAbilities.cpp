/*
 * Maps the name of Qt's platform plugin to what floating windows can do there, by prefix and
 * regardless of case.
 */
#include "Tray/FloatingWindowAbilities.h"

#include <QGuiApplication>

namespace orvane {

FloatingWindowAbilities FloatingWindowAbilities::forPlatform(QStringView platformName)
{
    // "wayland", "wayland-egl", "wayland-xcomposite-glx", ...
    if (platformName.startsWith(u"wayland", Qt::CaseInsensitive))
        return {false, false, false};
    // Any other name, an empty one included, gets the defaults, which are all true.
    return {};
}

FloatingWindowAbilities FloatingWindowAbilities::current()
{
    return forPlatform(QGuiApplication::platformName());
}

} // namespace orvane
