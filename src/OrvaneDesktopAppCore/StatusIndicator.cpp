/*
 * Reduces the session phase to the state shown in the menu bar; the switch names each phase
 * without a default, so that a compiler can warn when a new one is unhandled.
 */
#include "OrvaneDesktopAppCore/StatusIndicator.h"

namespace orvane {

StatusIndicator statusIndicatorFrom(const SessionPhase& phase, bool isPaused)
{
    using Kind = SessionPhase::Kind;
    switch (phase.kind()) {
    case Kind::recording:
        return isPaused ? StatusIndicator::paused : StatusIndicator::recording;
    case Kind::signingIn:
    case Kind::startingRecording:
    case Kind::finishing:
        return StatusIndicator::working;
    case Kind::signedOut:
    case Kind::noAccess:
    case Kind::orgPicking:
    case Kind::ready:
        break;
    }
    return StatusIndicator::idle;
}

} // namespace orvane
