#pragma once

#include "OrvaneClient/Config/AppearanceSettings.h"

#include <QPalette>

#include <optional>

namespace orvane {

// Applies the user's appearance to the whole application. Qt 6.4 has no
// colour-scheme switch and its platform themes do not follow the desktop's
// dark preference, so the appearance is the application palette: "light" and
// "dark" set an explicit palette; "system" clears it (the platform theme's
// palette shows), except that a desktop which prefers dark through the
// settings portal gets the dark palette.
struct DesktopAppearanceApplier {
    enum class Scheme { light, dark };

    // The appearance a choice forces; none follows the desktop.
    static std::optional<Scheme> explicitScheme(AppearanceSettings::Appearance appearance);

    // Asks the settings portal for the desktop's colour scheme. Does nothing
    // before the GUI application object exists. Returns the scheme now shown,
    // for the design tokens to follow.
    static Scheme apply(AppearanceSettings::Appearance appearance);
    // With the portal's "color-scheme" value (1 prefers dark, 2 light, 0 or
    // none no preference). Must run on the main thread.
    static Scheme apply(AppearanceSettings::Appearance appearance, std::optional<quint32> desktopColorScheme);

    // Applies the current choice again whenever the desktop's colour scheme
    // changes; it changes nothing unless "system" is chosen.
    static bool followDesktopChanges(AppearanceSettings& settings);

    static QPalette lightPalette();
    static QPalette darkPalette();
};

} // namespace orvane
