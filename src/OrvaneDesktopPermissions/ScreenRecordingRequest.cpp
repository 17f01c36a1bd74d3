/*
 * Checks for access first and, where it is missing, asks and reports only that it asked.
 */
#include "OrvaneDesktopPermissions/ScreenRecordingRequest.h"

namespace orvane {

ScreenRecordingDecision handleScreenRecordingRequest(ScreenCaptureAPI& api)
{
    if (api.preflightAccess())
        return ScreenRecordingDecision::granted;
    api.requestAccess();
    return ScreenRecordingDecision::requested;
}

} // namespace orvane
