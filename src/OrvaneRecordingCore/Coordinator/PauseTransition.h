#pragma once

namespace orvane {

// When a decided pause reaches the server, and what a resume does to a pause
// that has not.
struct PauseTransition {
    enum class EmitDecision { emitPause, skip };
    enum class ResumeDecision { cancelPendingPause, emitResume };

    static EmitDecision emitDecision(bool pauseEmitPending, bool isPaused, bool sameInput, bool socketConnected, bool drained);
    static ResumeDecision resumeDecision(bool pauseEmitPending);
};

} // namespace orvane
