#pragma once

namespace orvane {

// The recording-related phases of the session; pause is a flag of the live
// recording, not a phase.
enum class RecordingPhaseKind { idle, starting, recording, finishing };

} // namespace orvane
