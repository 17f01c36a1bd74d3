#pragma once

#include "OrvaneClient/Realtime/DrainReport.h"

#include <optional>

namespace orvane {

// How a stop ends the tail of a recording.
enum class StopTailDecision { finalize, stopAndPreserveTail, deferFinalize };

// The ending of a stop from its drain and the connection read after it. No
// drain (no durable queue) finalizes whatever the connection.
StopTailDecision decideStopTail(const std::optional<DrainReport>& report, bool socketConnected);

} // namespace orvane
