/*
 * Stateless decisions on sending a pause or resume, computed from the flags passed in.
 */
#include "OrvaneRecordingCore/Coordinator/PauseTransition.h"

namespace orvane {

PauseTransition::EmitDecision PauseTransition::emitDecision(bool pauseEmitPending, bool isPaused, bool sameInput,
                                                            bool socketConnected, bool drained)
{
    // A pending pause goes out offline too once drained: connected=false with drained=true emits,
    // while both false skips.
    if (pauseEmitPending && isPaused && sameInput && (socketConnected || drained))
        return EmitDecision::emitPause;
    return EmitDecision::skip;
}

PauseTransition::ResumeDecision PauseTransition::resumeDecision(bool pauseEmitPending)
{
    return pauseEmitPending ? ResumeDecision::cancelPendingPause : ResumeDecision::emitResume;
}

} // namespace orvane
