#pragma once

#include "OrvaneClient/Auth/SessionPhase.h"

namespace orvane {

// The recording-related phases of the session; pause is a flag of the live
// recording, not a phase.
enum class RecordingPhaseKind { idle, starting, recording, finishing };

// Every phase outside a recording (signed out, signing in, no access, picking
// an organisation, ready) is idle.
inline RecordingPhaseKind recordingPhaseKind(const SessionPhase& phase)
{
    using Kind = SessionPhase::Kind;
    switch (phase.kind()) {
    case Kind::startingRecording:
        return RecordingPhaseKind::starting;
    case Kind::recording:
        return RecordingPhaseKind::recording;
    case Kind::finishing:
        return RecordingPhaseKind::finishing;
    case Kind::signedOut:
    case Kind::signingIn:
    case Kind::noAccess:
    case Kind::orgPicking:
    case Kind::ready:
        break;
    }
    return RecordingPhaseKind::idle;
}

} // namespace orvane
