#include "OrvaneRecordingCore/Coordinator/StopTailDecision.h"

namespace orvane {

StopTailDecision decideStopTail(const std::optional<DrainReport>& report, bool socketConnected)
{
    if (!report)
        return StopTailDecision::finalize;
    if (!socketConnected)
        return StopTailDecision::deferFinalize;
    if (report->drained)
        return StopTailDecision::finalize;
    // Nothing got through while connected: the server is not taking this
    // audio, so waiting for recovery would not help either.
    return report->delivered <= 0 ? StopTailDecision::stopAndPreserveTail : StopTailDecision::deferFinalize;
}

} // namespace orvane
