/*
 * Keeps one recording's chunk count, stranded count and pending bytes in memory beside the queue
 * that holds the chunks. A successful store or delete adjusts the count and bytes directly, while
 * refreshCounts reads all three again when the queue may have diverged. Acknowledged chunks arrive
 * through the shared delete list, either inside the transaction of the next store or through
 * deleteAcked. The memory hold decides when a failing store counts as recovered and when an empty
 * queue may shrink. Queue exceptions are mostly turned into a log line and a fallback value.
 */
#include "OrvaneClient/Realtime/DurableChunkStore.h"

#include "OrvaneClient/Realtime/AckedChunkDeletes.h"
#include "OrvaneClient/Realtime/ChunkMemoryHold.h"
#include "OrvaneClient/Storage/QueuedChunk.h"
#include "OrvaneClient/Storage/SQLCipherConnectionError.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvanePlatform/SystemClock.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace orvane {

// The counts start at zero without reading the queue, so a backlog already stored shows only after
// refreshCounts, or for the chunk count alone rereadQueuedCount.
DurableChunkStore::DurableChunkStore(QString recordingID, std::shared_ptr<ChunkQueueDatabase> queue,
                                     AckedChunkDeletes& ackedDeletes, ChunkMemoryHold& hold, std::int64_t byteBackstopBytes,
                                     std::function<void()> onBoundExceeded, Log log, Clock& wallClock)
    : m_recordingID(std::move(recordingID)),
      m_queue(std::move(queue)),
      m_ackedDeletes(ackedDeletes),
      m_hold(hold),
      m_byteBackstopBytes(byteBackstopBytes),
      m_onBoundExceeded(std::move(onBoundExceeded)),
      m_log(std::move(log)),
      m_wallClock(wallClock)
{
}

void DurableChunkStore::log(const QString& text) const
{
    // Calling an empty std::function throws, and many calls come from catch blocks, where that
    // exception would escape.
    if (m_log)
        m_log(text);
}

void DurableChunkStore::noteBoundExceeded()
{
    if (m_boundExceededFired)
        return;
    // Set before the callback, so a callback that leads back here returns at once. Nothing resets
    // it, which makes the warning once per store object.
    m_boundExceededFired = true;
    // Integer division rounds down: a backstop of 52,428,800 bytes is logged as 50 MB.
    log(QStringLiteral("⚠ durability degraded: queue hit the %1 MB backstop — chunks are streamed but not stored while over it")
            .arg(m_byteBackstopBytes / 1'048'576));
    if (m_onBoundExceeded)
        m_onBoundExceeded();
}

void DurableChunkStore::setStoreFailing(bool failing)
{
    if (m_storeFailing == failing)
        return;
    // Changed before the callback runs, so a listener that asks storeFailing() already gets the
    // new value.
    m_storeFailing = failing;
    if (m_storeFailingChanged)
        m_storeFailingChanged(failing);
}

// Inserts the chunk and deletes the waiting acknowledged ones in one queue call. With logFailure
// false the error is still kept, so the caller can report it later through logNotPersisted.
bool DurableChunkStore::tryStore(const QueuedChunk& chunk, bool logFailure)
{
    const QList<ChunkQueueDatabase::ChunkAddress> acked = m_ackedDeletes.take();
    QList<std::optional<std::int64_t>> deleted;
    try {
        deleted = m_queue->insertChunk(chunk, SystemClock::toDateTime(m_wallClock.now()), acked);
    } catch (const std::exception& error) {
        // Kept before logNotPersisted runs, because that line ends with this text.
        m_lastStoreError = describeError(error);
        m_diskFull = isDiskFull(error);
        if (logFailure)
            logNotPersisted(chunk);
        setStoreFailing(true);
        // On their own the deletes may still go, and free what the store lacked.
        if (!acked.isEmpty())
            deleteAcked(acked);
        return false;
    }
    // Lengths of the rows that left are subtracted first, then the new chunk is added: with 3
    // chunks of 900 bytes, deleting one of 400 and storing one of 250 leaves 3 chunks and 750
    // bytes.
    countDeleted(deleted);
    m_queuedChunkCount += 1;
    m_pendingBytes += chunk.audio.size();
    m_ackedDeletes.noteStored();
    // While chunks are still held in memory, one successful insert does not end the failing state;
    // storeHeld ends it once the hold has been stored.
    if (m_hold.isEmpty())
        setStoreFailing(false);
    return true;
}

bool DurableChunkStore::isDiskFull(const std::exception& error)
{
    // The pointer form of dynamic_cast gives null for other exception types, so those count as not
    // disk full.
    const auto* database = dynamic_cast<const SQLCipherConnectionError*>(&error);
    // SQLite keeps the primary result code in the low byte and extended detail above it, so the
    // mask matches whichever form the connection reports.
    return database && (database->code() & 0xff) == SQLITE_FULL;
}

void DurableChunkStore::logNotPersisted(const QueuedChunk& chunk) const
{
    log(QStringLiteral("⚠ durability degraded: could not persist chunk seg=%1 chunk=%2 (%3 B): ")
            .arg(QString::number(chunk.segmentNumber), QString::number(chunk.chunkNumber), QString::number(chunk.audio.size())) +
        m_lastStoreError);
}

bool DurableChunkStore::storeHeld()
{
    if (m_hold.isEmpty())
        return true;
    // Failures are not logged per chunk here, since a retry over the same held chunks would repeat
    // the line each time.
    if (!m_hold.storeWith([this](const QueuedChunk& chunk) { return tryStore(chunk, false); }))
        return false;
    setStoreFailing(false);
    return true;
}

void DurableChunkStore::countDeleted(const QList<std::optional<std::int64_t>>& lengths)
{
    // An entry without a length removed no row that counts, so it must not lower the totals. The
    // clamp at zero keeps a count that was already too low from going negative.
    for (const std::optional<std::int64_t>& bytes : lengths) {
        if (!bytes)
            continue;
        m_queuedChunkCount = std::max<std::int64_t>(0, m_queuedChunkCount - 1);
        m_pendingBytes = std::max<std::int64_t>(0, m_pendingBytes - *bytes);
    }
}

void DurableChunkStore::deleteAcked(const QList<ChunkQueueDatabase::ChunkAddress>& chunks)
{
    try {
        // A single address goes through deleteChunk and its one result is wrapped in a list, so
        // both paths end in countDeleted.
        countDeleted(chunks.size() == 1 ? QList<std::optional<std::int64_t>>{m_queue->deleteChunk(
                                              m_recordingID, chunks.first().segmentNumber, chunks.first().chunkNumber)}
                                        : m_queue->deleteChunks(m_recordingID, chunks));
        // Held chunks have yet to be stored, so an empty queue is shrunk only when the hold is
        // empty too.
        if (m_queuedChunkCount == 0 && m_hold.isEmpty())
            shrinkQueue();
    } catch (const std::exception& error) {
        m_diskFull = isDiskFull(error);
        for (const ChunkQueueDatabase::ChunkAddress& chunk : chunks) {
            log(QStringLiteral("⚠ durability degraded: could not delete acked chunk seg=%1 chunk=%2: %3")
                    .arg(QString::number(chunk.segmentNumber), QString::number(chunk.chunkNumber), describeError(error)));
        }
        // The queue keeps them as delivered until it can delete them; the
        // counts follow it.
        refreshCounts();
    }
}

void DurableChunkStore::settleOwedDeletes()
{
    if (!m_queue->owesDeletes())
        return;
    if (m_queue->settleOwedDeletes()) {
        log(QStringLiteral("chunk queue: deleted the acked chunks the disk had refused"));
        if (m_queuedChunkCount == 0 && m_hold.isEmpty())
            shrinkQueue();
    }
}

void DurableChunkStore::shrinkQueue()
{
    attempt(QStringLiteral("⚠ could not shrink the delivered queue: "), [&] { m_queue->shrinkWhenEmpty(); });
}

void DurableChunkStore::refreshCounts()
{
    // Waiting deletes go first, otherwise chunks already acknowledged would be counted as pending.
    m_ackedDeletes.flush();
    // Each count has its own try, so one failed read leaves that count at its last value and the
    // other two are still refreshed.
    try {
        m_queuedChunkCount = m_queue->pendingChunkCount(m_recordingID);
    } catch (const std::exception&) {
    }
    try {
        m_strandedChunkCount = m_queue->strandedChunkCount(m_recordingID);
    } catch (const std::exception&) {
    }
    try {
        m_pendingBytes = m_queue->pendingByteCount(m_recordingID);
    } catch (const std::exception&) {
    }
}

std::int64_t DurableChunkStore::readPendingCount(std::int64_t fallback)
{
    try {
        return m_queue->pendingChunkCount(m_recordingID);
    } catch (const std::exception&) {
        return fallback;
    }
}

void DurableChunkStore::rereadQueuedCount()
{
    // The present count is its own fallback, so a failed read changes nothing. The pending bytes
    // are not read again.
    m_queuedChunkCount = readPendingCount(m_queuedChunkCount);
}

std::optional<QList<QueuedChunk>> DurableChunkStore::readPending(std::optional<std::int64_t> limit,
                                                                 std::optional<ChunkQueueDatabase::ChunkAddress> after,
                                                                 std::int64_t* total)
{
    // An empty list means nothing matched, while nullopt means the read failed. The total ignores
    // limit and after, and if counting fails the chunks just read are dropped as well.
    try {
        QList<QueuedChunk> pending = m_queue->pendingChunks(m_recordingID, limit, after);
        if (total)
            *total = m_queue->pendingChunkCount(m_recordingID);
        return pending;
    } catch (const std::exception& error) {
        log(QStringLiteral("⚠ durability degraded: could not read the queue for replay: ") + describeError(error));
        return std::nullopt;
    }
}

// Only the queue's rows are changed; the cached counts stay as they are.
std::int64_t DurableChunkStore::readdressPending(std::int64_t onto)
{
    try {
        return m_queue->readdressPending(m_recordingID, onto);
    } catch (const std::exception& error) {
        log(QStringLiteral("⚠ durability degraded: could not re-address the tail onto server segment %1: ").arg(onto) +
            describeError(error));
        return 0;
    }
}

std::optional<QueuedChunk> DurableChunkStore::readdressChunk(std::int64_t segmentNumber, std::int64_t chunkNumber,
                                                             std::int64_t onto)
{
    try {
        return m_queue->readdressChunk(m_recordingID, segmentNumber, chunkNumber, onto);
    } catch (const std::exception& error) {
        log(QStringLiteral("⚠ durability degraded: could not move chunk seg=%1 chunk=%2 onto server segment %3: ")
                .arg(QString::number(segmentNumber), QString::number(chunkNumber), QString::number(onto)) +
            describeError(error));
        return std::nullopt;
    }
}

// The cached counts are not touched, so they reflect the change only after the next refreshCounts.
void DurableChunkStore::applyRejection(SegmentRejection::Remedy remedy, std::int64_t segmentNumber, std::int64_t chunkNumber,
                                       std::int64_t serverSegment)
{
    using Remedy = SegmentRejection::Remedy;
    try {
        if (remedy == Remedy::strandFollowing) {
            // This remedy works from the chunk number and the server's segment; segmentNumber
            // plays no part in it.
            m_queue->strandChunks(m_recordingID, chunkNumber, serverSegment);
        } else if (remedy == Remedy::strandChunk) {
            m_queue->strandChunk(m_recordingID, segmentNumber, chunkNumber);
            log(QStringLiteral("chunk queue: stranded chunk seg=%1 chunk=%2 — segment finalized server-side, kept for salvage")
                    .arg(QString::number(segmentNumber), QString::number(chunkNumber)));
        } else {
            m_queue->deleteChunk(m_recordingID, segmentNumber, chunkNumber);
            log(QStringLiteral("chunk queue: rejected chunk seg=%1 chunk=%2 already in the server ledger — deleted locally")
                    .arg(QString::number(segmentNumber), QString::number(chunkNumber)));
        }
    } catch (const std::exception& error) {
        log(QStringLiteral("⚠ durability degraded: could not strand chunk %1 (server segment %2): ")
                .arg(QString::number(chunkNumber), QString::number(serverSegment)) +
            describeError(error));
    }
}

void DurableChunkStore::attempt(const QString& failure, const std::function<void()>& write)
{
    try {
        write();
    } catch (const std::exception& error) {
        log(failure + describeError(error));
    }
}

void DurableChunkStore::setStatus(QueuedRecordingStatus status, const std::optional<QString>& userNotes)
{
    attempt(QStringLiteral("⚠ durability degraded: could not mark recording ") + QueuedRecordingStatusText::rawValue(status) +
                QStringLiteral(": "),
            [&] { m_queue->setStatus(m_recordingID, status, userNotes, SystemClock::toDateTime(m_wallClock.now())); });
}

void DurableChunkStore::setResumePending(bool pending)
{
    attempt(QStringLiteral("⚠ could not record the undelivered-resume marker for ") + m_recordingID + QStringLiteral(": "),
            [&] { m_queue->setResumePending(m_recordingID, pending); });
}

void DurableChunkStore::removeRecordingIfEmpty()
{
    // Acknowledged chunks whose deletes still wait would otherwise count as pending and keep the
    // row.
    m_ackedDeletes.flush();
    attempt(QStringLiteral("⚠ could not tidy the queued recording row for ") + m_recordingID + QStringLiteral(": "), [&] {
        // Stranded chunks keep the recording too. If either count cannot be read, the exception
        // leaves the lambda before deleteRecording, so nothing is removed on an unknown count.
        if (m_queue->pendingChunkCount(m_recordingID) == 0 && m_queue->strandedChunkCount(m_recordingID) == 0) {
            m_queue->deleteRecording(m_recordingID);
            shrinkQueue();
        }
    });
}

void DurableChunkStore::discardRecording()
{
    m_ackedDeletes.flush();
    attempt(QStringLiteral("⚠ could not discard the queued audio of ") + m_recordingID + QStringLiteral(": "), [&] {
        // Counted before the delete, since afterwards there is nothing left to report.
        const std::int64_t dropped = m_queue->pendingChunkCount(m_recordingID) + m_queue->strandedChunkCount(m_recordingID);
        m_queue->deleteRecording(m_recordingID);
        if (dropped > 0)
            log(QStringLiteral("discarded ") + QString::number(dropped) + QStringLiteral(" queued chunk(s) of ") + m_recordingID);
    });
    // Runs whether or not the delete succeeded, so the counts show what the queue really holds.
    refreshCounts();
}

} // namespace orvane
