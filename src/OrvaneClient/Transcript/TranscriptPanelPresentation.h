#pragma once

#include "OrvaneClient/Transcript/TranscriptPanelState.h"
#include "OrvaneClient/Wire/SessionInput.h"
#include "OrvaneClient/Wire/SessionStatus.h"

#include <QList>

#include <optional>

namespace orvane {

// Which state a session's transcript panel is in, from the session's inputs,
// what has been fetched so far and the session's status.
struct TranscriptPanelPresentation {
    // The note detail's panel.
    static TranscriptPanelState state(const QList<SessionInput>& inputs, bool inputsResolved, bool segmentsLoaded,
                                      const SessionStatus& status);
    // The compose pane of a session; segmentCount is none while the segments
    // are not fetched.
    static TranscriptPanelState composerState(const QList<SessionInput>& inputs, bool inputsLoaded,
                                              std::optional<qint64> segmentCount, const SessionStatus& status);
    // Inputs are none while not fetched.
    static TranscriptPanelState stateForOptionalInputs(const std::optional<QList<SessionInput>>& inputs, bool segmentsLoaded,
                                                       const SessionStatus& status);
};

} // namespace orvane
