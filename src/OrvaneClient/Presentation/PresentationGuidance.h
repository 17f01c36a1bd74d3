#pragma once

#include "OrvaneClient/Presentation/PresentationState.h"
#include "OrvaneClient/Presentation/RetryAxis.h"

#include <QString>

#include <optional>

namespace orvane {

// The decisions and the guidance sentence built on a session's state.
struct PresentationGuidance {
    // Whether the state's needs-you action is offered. Reads only the state,
    // never the server's needs-you flag: a paused recording needs a client
    // that can resume it, a failed capture or transcription an input that
    // can be retried.
    static bool offersAction(const std::optional<PresentationState>& state, bool canResumeHere, bool canRetryInput);
    // A note retry waits while the recording is still live or paused.
    static bool waitsBeforeNoteRetry(const std::optional<PresentationState>& state);
    // The sentence under a session's state; none where the state's action
    // or the state itself says enough.
    static std::optional<QString> emptyNote(const std::optional<PresentationState>& state);
    static std::optional<RetryAxis> retryAxis(const std::optional<PresentationState>& state);
};

} // namespace orvane
