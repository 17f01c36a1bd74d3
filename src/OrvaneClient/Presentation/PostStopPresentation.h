#pragma once

#include "OrvaneClient/Presentation/PostStopWord.h"

#include <optional>

namespace orvane {

// What the post-stop display makes of the state the server reports for a
// stopped recording.
struct PostStopPresentation {
    // Settling while the server still reports the recording running or
    // paused; the state itself while it is on its way to a note; none once
    // it has ended one way or another, or for no state.
    static std::optional<PostStopWord> word(const std::optional<PresentationState>& state);
};

} // namespace orvane
