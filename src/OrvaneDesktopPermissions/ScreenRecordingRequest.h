#pragma once

#include "OrvaneDesktopPermissions/ScreenCaptureAPI.h"
#include "OrvaneDesktopPermissions/ScreenRecordingDecision.h"

namespace orvane {

// Asks for access only when the process does not have it yet; an answer to
// that request does not change the decision.
ScreenRecordingDecision handleScreenRecordingRequest(ScreenCaptureAPI& api);

} // namespace orvane
