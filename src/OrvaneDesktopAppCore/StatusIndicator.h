#pragma once

#include "OrvaneClient/Auth/SessionPhase.h"

namespace orvane {

// What the menu-bar item tints its icon by.
enum class StatusIndicator { idle, working, recording, paused };

// The paused flag counts only while recording.
StatusIndicator statusIndicatorFrom(const SessionPhase& phase, bool isPaused);

} // namespace orvane
