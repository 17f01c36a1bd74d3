/*
 * Picks the outcome of an accepted prompt from two session flags.
 */
#pragma once

#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingPromptAcceptance.h"

namespace orvane {

// What accepting a meeting prompt means.
struct MeetingPromptPolicy {
    static MeetingPromptAcceptance acceptance(bool isSessionReady, bool isRecording)
    {
        // Tested first, so a running recording wins even when the session is ready.
        if (isRecording)
            return MeetingPromptAcceptance::ignore;
        return isSessionReady ? MeetingPromptAcceptance::startQuickRecording : MeetingPromptAcceptance::bringToFront;
    }
};

} // namespace orvane
