#pragma once

#include "OrvaneClient/Wire/InputStatus.h"

namespace orvane {

// Whether a reconnect's reconciliation asks the back-end to make sure the
// input's stream worker runs: only when it leaves the input active on the
// server, since only an active input has audio to take.
struct StreamWorkerEnsureDecision {
    static bool shouldEnsure(const InputStatus& serverStatusAfterReconciliation);
};

} // namespace orvane
