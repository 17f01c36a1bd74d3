#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace orvane {

class ChunkQueueDatabase;

// Reads of one recording's chunks in the queue that never throw: recovery
// decides on their result and logs it, and must tell a read that failed from
// a count of zero.
struct StrandedChunkCounts {
    // `ok` is false when the read failed.
    struct Count {
        bool ok = true;
        std::int64_t value = 0;
        QString error;
    };

    static Count pending(ChunkQueueDatabase& queue, const QString& recordingID);
    static Count stranded(ChunkQueueDatabase& queue, const QString& recordingID);
    // "chunks=… bytes=… stranded=…", with what could not be read as 0.
    static QString summary(ChunkQueueDatabase& queue, const QString& recordingID);
    static QDateTime oldestChunkOr(ChunkQueueDatabase& queue, const QString& recordingID, bool includeStranded,
                                   const QDateTime& fallback);
};

} // namespace orvane
