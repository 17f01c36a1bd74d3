#pragma once

namespace orvane {

// What to do before a capture of the system audio: go ahead, or tell the
// user that access was asked for.
enum class ScreenRecordingDecision { granted, requested };

} // namespace orvane
