#pragma once

#include "OrvaneClient/Storage/ChunkQueueDegradation.h"

#include <QString>

#include <optional>

namespace orvane {

// The one notice, after a start, about stored data that was found damaged
// and set aside: what was set aside and what it means for the user.
struct DamageNotice {
    // How the settings file fared at the start.
    enum class Settings { intact, restoredFromPreviousStart, reset };

    // None when nothing was set aside. Only the queue's own damage counts
    // here; an unavailable keyring or store is the live warning's to tell.
    static std::optional<QString> text(Settings settings, const std::optional<ChunkQueueDegradation>& queue);
};

} // namespace orvane
