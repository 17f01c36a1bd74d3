#pragma once

#include "OrvaneClient/Presentation/PresentationState.h"

#include <optional>

namespace orvane {

// What the server reports about a stopped recording, as far as the post-stop
// display needs it: a state of its own, or still settling (the server still
// reports the recording as running or paused).
struct PostStopWord {
    // None while settling.
    std::optional<PresentationState> state;

    static PostStopWord settling() { return {}; }
    static PostStopWord forState(PresentationState presentationState) { return {presentationState}; }
    bool isSettling() const { return !state.has_value(); }

    friend bool operator==(const PostStopWord&, const PostStopWord&) = default;
};

} // namespace orvane
