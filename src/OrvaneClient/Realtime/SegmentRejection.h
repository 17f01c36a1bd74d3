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

    // What the rejection asks of the recording's queued chunks.
    enum class Remedy {
        // Without the server's segment or the chunk's address every other
        // remedy would move, strand or delete chunks nobody named.
        keepQueue,
        // The pending chunks move onto the server's current segment.
        readdressPending,
        // The segment is still open server-side: the chunk and those after
        // it below the server's segment are set aside for salvage.
        strandFollowing,
        // The segment is finalized without this chunk: set aside for salvage.
        strandChunk,
        // The segment is finalized and the server's ledger holds the chunk.
        deleteChunk,
    };
    Remedy remedy() const
    {
        if (!hasServerCurrentSegment || !hasChunkAddress)
            return Remedy::keepQueue;
        if (clientAhead())
            return Remedy::readdressPending;
        if (!segmentFinalized)
            return Remedy::strandFollowing;
        return stored.value_or(false) ? Remedy::deleteChunk : Remedy::strandChunk;
    }

    friend bool operator==(const SegmentRejection&, const SegmentRejection&) = default;
};

} // namespace orvane
