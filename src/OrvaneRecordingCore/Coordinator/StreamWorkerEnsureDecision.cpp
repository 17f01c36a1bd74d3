/*
 * Answers true for exactly one reconciled kind, active; every other kind gives false.
 */
#include "OrvaneRecordingCore/Coordinator/StreamWorkerEnsureDecision.h"

namespace orvane {

bool StreamWorkerEnsureDecision::shouldEnsure(const InputStatus& serverStatusAfterReconciliation)
{
    return serverStatusAfterReconciliation.kind() == InputStatus::active;
}

} // namespace orvane
