#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace orvane {

// The outcome an offline-span report states. "replayed" claims that the
// audio of the gap reached the server after the reconnect; a span whose
// audio was never replayed (streamed into a dead connection without a
// durable queue, or still waiting in the queue) says "stopped_preserved",
// the back-end's word for audio that did not arrive through the live replay.
struct OfflineSpanOutcome {
    // chunksReplayed is absent when the recording had no durable queue.
    static QString forSpan(std::int64_t chunksBuffered, std::optional<std::int64_t> chunksReplayed);
};

} // namespace orvane
