#pragma once

#include "OrvaneClient/Presentation/PresentationState.h"

#include <QtGlobal>

#include <optional>

namespace orvane {

// Whether a live session's compose pane still waits for its transcript.
struct TranscriptEntryPresentation {
    // availabilityResolved is the compose pane's own flag: a paused session
    // waits until it is set.
    static bool isAwaitingTranscript(std::optional<PresentationState> state, std::optional<qint64> segmentCount,
                                     bool availabilityResolved);
    static bool hasSegments(std::optional<qint64> segmentCount);
    static bool isWaitingForFirstSegment(std::optional<PresentationState> state, std::optional<qint64> segmentCount);
};

} // namespace orvane
