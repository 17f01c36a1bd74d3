#pragma once

#include "OrvaneClient/Presentation/PresentationState.h"

#include <QString>

#include <optional>

namespace orvane {

// The device name of an input origin ("web", "mac_app", "ios_app").
struct OriginPresentation {
    // The desktop client's own origin, as the back-end writes it.
    static QString thisClientOrigin();

    // "Web", "Mac" or "iPhone"; none for any other text and for no origin.
    static std::optional<QString> label(const std::optional<QString>& origin);
    // The device name only while the session records or is paused, so a
    // live row can say where it runs.
    static std::optional<QString> label(const std::optional<QString>& origin, const std::optional<PresentationState>& state);
};

} // namespace orvane
