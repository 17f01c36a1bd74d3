/*
 * Wraps the queue's count and date reads so that a failing database gives a result instead of an
 * exception. The counts share one helper that turns a throw into ok = false with the error's text,
 * while the summary keeps just the values.
 */
#include "OrvaneRecordingCore/Recovery/StrandedChunkCounts.h"

#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvanePlatform/OrvaneError.h"

#include <exception>

namespace orvane {

namespace {
// On failure the value is 0, the same as an empty queue, so a caller that decides on the count
// must look at ok first.
template <typename Read>
StrandedChunkCounts::Count readCount(Read read)
{
    try {
        return StrandedChunkCounts::Count{true, read(), {}};
    } catch (const std::exception& error) {
        return StrandedChunkCounts::Count{false, 0, describeError(error)};
    }
}
} // namespace

StrandedChunkCounts::Count StrandedChunkCounts::pending(ChunkQueueDatabase& queue, const QString& recordingID)
{
    return readCount([&] { return queue.pendingChunkCount(recordingID); });
}

StrandedChunkCounts::Count StrandedChunkCounts::stranded(ChunkQueueDatabase& queue, const QString& recordingID)
{
    return readCount([&] { return queue.strandedChunkCount(recordingID); });
}

QString StrandedChunkCounts::summary(ChunkQueueDatabase& queue, const QString& recordingID)
{
    // Pending and stranded chunks are counted apart and added for the total: 3 pending and 2
    // stranded give "chunks=5" and "stranded=2". The four reads are separate, so one failure
    // zeroes only its own part.
    const std::int64_t pendingChunks = pending(queue, recordingID).value;
    const std::int64_t strandedChunks = stranded(queue, recordingID).value;
    const std::int64_t pendingBytes = readCount([&] { return queue.pendingByteCount(recordingID); }).value;
    const std::int64_t strandedBytes = readCount([&] { return queue.strandedByteCount(recordingID); }).value;
    return QStringLiteral("chunks=%1 bytes=%2 stranded=%3")
        .arg(QString::number(pendingChunks + strandedChunks), QString::number(pendingBytes + strandedBytes),
             QString::number(strandedChunks));
}

QDateTime StrandedChunkCounts::oldestChunkOr(ChunkQueueDatabase& queue, const QString& recordingID, bool includeStranded,
                                             const QDateTime& fallback)
{
    try {
        // An empty result and a failed read both end at the fallback.
        if (const auto oldest = queue.oldestChunkDate(recordingID, includeStranded))
            return *oldest;
    } catch (const std::exception&) {
    }
    return fallback;
}

} // namespace orvane
