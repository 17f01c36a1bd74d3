/*
 * Lists the outcomes MeetingPromptPolicy chooses between for an accepted prompt.
 */
#pragma once

namespace orvane {

enum class MeetingPromptAcceptance { startQuickRecording, bringToFront, ignore };

} // namespace orvane
