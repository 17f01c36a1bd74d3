#pragma once

namespace orvane {

// The application's phase as the sign-in gate sees it.
enum class PhaseKind { signedOut, signingIn, noAccess, orgPicking, ready, startingRecording, recording, finishing };

} // namespace orvane
