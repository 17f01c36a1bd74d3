#include "OrvaneDesktopAppCore/StatusIndicator.h"

namespace orvane {

StatusIndicator statusIndicatorFrom(PhaseKind phase, bool isPaused)
{
    switch (phase) {
    case PhaseKind::recording: return isPaused ? StatusIndicator::paused : StatusIndicator::recording;
    case PhaseKind::signingIn:
    case PhaseKind::startingRecording:
    case PhaseKind::finishing: return StatusIndicator::working;
    case PhaseKind::signedOut:
    case PhaseKind::noAccess:
    case PhaseKind::orgPicking:
    case PhaseKind::ready: break;
    }
    return StatusIndicator::idle;
}

} // namespace orvane
