#pragma once

#include "OrvaneClient/Realtime/OrvaneSocketEvent.h"

#include <QString>

#include <optional>
#include <utility>

namespace orvane {

// Whether a realtime event announces a finished note that can be delivered
// locally. Pure; keeps no state.
struct LocalDeliveryTrigger {
    // (note id, session id) of a completed "generate_note" job update with
    // both ids present and non-empty; nothing for every other event.
    static std::optional<std::pair<QString, QString>> completedNote(const OrvaneSocketEvent& event);
};

} // namespace orvane
