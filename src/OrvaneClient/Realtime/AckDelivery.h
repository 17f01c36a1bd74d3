#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace orvane {

// The server's acknowledgement of one stored chunk.
struct AckDelivery {
    std::optional<QString> recordingID;
    std::int64_t segmentNumber = 0;
    std::int64_t chunkNumber = 0;
    // True only for the Boolean true; false for any other value that is
    // present; none when the key is missing.
    std::optional<bool> stored;
    // False when "chunk_num" or "segment_number" was missing or not an
    // integer: the zero defaults would then name a real chunk, so such an
    // ack must never delete one.
    bool hasChunkAddress = true;

    friend bool operator==(const AckDelivery&, const AckDelivery&) = default;
};

} // namespace orvane
