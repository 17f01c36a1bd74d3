#pragma once

#include <QString>
#include <QStringView>

namespace orvane {

// What the window system lets the floating panel (the recording pill, the
// finishing pill, the meeting prompts) do, by the name of Qt's platform
// plugin. Under X11 (and Qt's own off-screen plugins) an application places
// its windows, keeps one above the others and shows one without taking the
// keyboard focus. A Wayland client can do none of these with Qt 6.4 and a
// compositor such as weston: a new top-level window opens where the
// compositor puts it, is stacked as the compositor likes, and weston gives
// it the keyboard focus on the spot (Qt::WindowStaysOnTopHint,
// Qt::WindowDoesNotAcceptFocus and a position are not passed on). The one
// surface a Wayland client may show without taking the focus is a popup of
// a window of its own (Qt::ToolTip with a transient parent): it appears over
// that window, where the application puts it relative to that window, and
// goes with it.
struct FloatingWindowAbilities {
    // The application puts the panel on the screen where it wants.
    bool placesWindows = true;
    // The panel stays above other applications' windows.
    bool keepsAbove = true;
    // A top-level window of its own appears without taking the keyboard
    // focus; where not, the panel is a popup of the window the user works in.
    bool showsWithoutFocus = true;

    static FloatingWindowAbilities forPlatform(QStringView platformName);
    // Of the running application's platform (QGuiApplication::platformName()).
    static FloatingWindowAbilities current();

    // The placement setting (top or bottom of the screen) takes effect.
    bool placementTakesEffect() const { return placesWindows && keepsAbove; }

    friend bool operator==(const FloatingWindowAbilities&, const FloatingWindowAbilities&) = default;
};

} // namespace orvane
