#pragma once

#include "OrvaneClient/Auth/PhaseKind.h"

namespace orvane {

// The recording-related phases of the session; pause is a flag of the live
// recording, not a phase.
enum class RecordingPhaseKind { idle, starting, recording, finishing };

// Every phase outside a recording (signed out, signing in, no access, picking
// an organisation, ready) is idle.
constexpr RecordingPhaseKind recordingPhaseKind(PhaseKind phase)
{
    switch (phase) {
    case PhaseKind::startingRecording: return RecordingPhaseKind::starting;
    case PhaseKind::recording: return RecordingPhaseKind::recording;
    case PhaseKind::finishing: return RecordingPhaseKind::finishing;
    case PhaseKind::signedOut:
    case PhaseKind::signingIn:
    case PhaseKind::noAccess:
    case PhaseKind::orgPicking:
    case PhaseKind::ready: break;
    }
    return RecordingPhaseKind::idle;
}

} // namespace orvane
