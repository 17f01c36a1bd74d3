#include "OrvaneRecordingCore/Running/OfflineSpanOutcome.h"

namespace orvane {

QString OfflineSpanOutcome::forSpan(std::int64_t chunksBuffered, std::optional<std::int64_t> chunksReplayed)
{
    if (!chunksReplayed)
        return QStringLiteral("stopped_preserved");
    // With a durable queue and nothing buffered, nothing of the gap is
    // missing on the server.
    if (*chunksReplayed > 0 || chunksBuffered == 0)
        return QStringLiteral("replayed");
    return QStringLiteral("stopped_preserved");
}

} // namespace orvane
