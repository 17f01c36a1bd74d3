#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace orvane {

// The server refused a chunk's segment number and named its own segment.
struct SegmentRejection {
    std::optional<QString> recordingID;
    std::int64_t segmentNumber = 0;
    std::int64_t chunkNumber = 0;
    std::int64_t serverCurrentSegment = 0;
    bool segmentFinalized = false;
    // As in AckDelivery: none only when the key is missing.
    std::optional<bool> stored;
    // False when "chunk_num" or "segment_number" was missing or not an integer.
    bool hasChunkAddress = true;
    // False when "server_current_segment" was missing or not an integer: the
    // default 0 would re-address or strand chunks on a segment nobody named.
    bool hasServerCurrentSegment = true;

    // The client numbered the chunk beyond the server's current segment.
    bool clientAhead() const { return serverCurrentSegment < segmentNumber; }

    friend bool operator==(const SegmentRejection&, const SegmentRejection&) = default;
};

} // namespace orvane
