/*
 * Decides from the session's state whether to wait: a paused session depends on the availability
 * flag alone, a recording one on its segment count, and other states do not wait.
 */
#include "OrvaneClient/Transcript/TranscriptEntryPresentation.h"

namespace orvane {

bool TranscriptEntryPresentation::isAwaitingTranscript(std::optional<PresentationState> state, std::optional<qint64> segmentCount,
                                                       bool availabilityResolved)
{
    if (!state)
        return false;
    if (*state == PresentationState::paused && !availabilityResolved)
        return true;
    return isWaitingForFirstSegment(state, segmentCount);
}

bool TranscriptEntryPresentation::hasSegments(std::optional<qint64> segmentCount)
{
    return segmentCount && *segmentCount > 0;
}

bool TranscriptEntryPresentation::isWaitingForFirstSegment(std::optional<PresentationState> state,
                                                           std::optional<qint64> segmentCount)
{
    // An empty state never equals recording, so it gives false. A count of none is treated like 0,
    // so a recording with no known count still waits.
    return state == PresentationState::recording && !hasSegments(segmentCount);
}

} // namespace orvane
