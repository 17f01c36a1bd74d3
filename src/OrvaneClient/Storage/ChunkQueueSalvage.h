#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace orvane {

class ChunkQueueDatabase;
struct QueuedChunk;

// Copies what can still be read out of a damaged chunk queue file into a
// working queue. Rows are read one at a time by rowid, so a damaged page
// loses only the rows stored on it (or, for an inner page of a tree, the
// rows below it); the rowids come from a walk over the table and from every
// index that can still be read.
struct ChunkQueueSalvage {
    struct Report {
        std::int64_t chunksSaved = 0;
        // None when nothing left in the file says how many chunks it held.
        std::optional<std::int64_t> chunksLost;
        std::int64_t recordingsSaved = 0;
        // Recordings whose own row was lost but some of whose chunks were
        // saved: their rows are made again, as active recordings, so the
        // chunks are replayed rather than stranded without an owner.
        std::int64_t recordingsRebuilt = 0;

        friend bool operator==(const Report&, const Report&) = default;
    };

    // Whether a chunk read from the file may go into the working queue; one
    // it refuses is neither copied nor counted as saved.
    using AcceptChunk = std::function<bool(const QueuedChunk& chunk)>;

    // None when the file does not open with the key at all, or was written
    // by a newer schema than this build reads: then nothing is copied.
    // Failures of the working queue are thrown as SQLCipherConnectionError.
    static std::optional<Report> copy(const QString& damagedFile, const QByteArray& key, ChunkQueueDatabase& into,
                                      const AcceptChunk& accept = {});
};

} // namespace orvane
