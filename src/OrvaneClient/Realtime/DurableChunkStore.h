#pragma once

#include "OrvaneClient/Realtime/SegmentRejection.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/QueuedChunk.h"
#include "OrvaneClient/Storage/QueuedRecordingStatus.h"
#include "OrvanePlatform/Clock.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

class AckedChunkDeletes;
class ChunkMemoryHold;

// One recording's chunks in the organisation's encrypted queue, and the
// counts that follow them. A store takes the waiting acked deletes into its
// transaction; every read first applies the deletes still waiting. Queue
// failures are logged and never escape; a count whose read fails keeps its
// last value.
class DurableChunkStore {
public:
    using Log = std::function<void(const QString&)>;

    // The deletes and the hold must outlive the store; `wallClock` gives the
    // stored times.
    DurableChunkStore(QString recordingID, std::shared_ptr<ChunkQueueDatabase> queue, AckedChunkDeletes& ackedDeletes,
                      ChunkMemoryHold& hold, std::int64_t byteBackstopBytes, std::function<void()> onBoundExceeded, Log log,
                      Clock& wallClock);

    // Whether a chunk of this size would take the queue past its backstop.
    bool wouldPassBackstop(std::int64_t size) const { return m_pendingBytes + size > m_byteBackstopBytes; }
    // Warns once that chunks are streamed but not stored.
    void noteBoundExceeded();
    bool tryStore(const QueuedChunk& chunk, bool logFailure);
    // The line for a chunk the queue did not take, with the last store error.
    void logNotPersisted(const QueuedChunk& chunk) const;
    static bool isDiskFull(const std::exception& error);
    // Tries the chunks held in memory on the queue again; true when none is
    // held afterwards.
    bool storeHeld();
    void deleteAcked(const QList<ChunkQueueDatabase::ChunkAddress>& chunks);
    // Tries the deletes of acked chunks the queue could not write before.
    void settleOwedDeletes();
    bool owesDeletes() const { return m_queue->owesDeletes(); }
    void refreshCounts();
    // The pending count as the queue has it now, `fallback` when it cannot
    // be read.
    std::int64_t readPendingCount(std::int64_t fallback);
    void rereadQueuedCount();
    // The pending chunks in replay order: the first `limit` when given,
    // those past `after` when given, and their whole number in `total` when
    // asked; none when the read failed.
    std::optional<QList<QueuedChunk>> readPending(std::optional<std::int64_t> limit,
                                                  std::optional<ChunkQueueDatabase::ChunkAddress> after,
                                                  std::int64_t* total = nullptr);

    // Moves the pending tail onto the server's segment; the number of chunks
    // moved, 0 when the move failed.
    std::int64_t readdressPending(std::int64_t onto);
    // Moves one pending chunk onto the server's segment; the chunk as it is
    // now addressed, none when it was not pending or the move failed.
    std::optional<QueuedChunk> readdressChunk(std::int64_t segmentNumber, std::int64_t chunkNumber, std::int64_t onto);
    // Strands or deletes what a rejection names, as its remedy says.
    void applyRejection(SegmentRejection::Remedy remedy, std::int64_t segmentNumber, std::int64_t chunkNumber,
                        std::int64_t serverSegment);

    void setStatus(QueuedRecordingStatus status, const std::optional<QString>& userNotes);
    void setResumePending(bool pending);
    void removeRecordingIfEmpty();
    void discardRecording();

    void setStoreFailingChanged(std::function<void(bool failing)> changed) { m_storeFailingChanged = std::move(changed); }
    void setStoreFailing(bool failing);
    bool storeFailing() const { return m_storeFailing; }
    // Whether the queue's last failed write failed for a full disk.
    bool lastFailureDiskFull() const { return m_diskFull; }
    std::int64_t queuedChunkCount() const { return m_queuedChunkCount; }
    std::int64_t strandedChunkCount() const { return m_strandedChunkCount; }
    std::int64_t pendingBytes() const { return m_pendingBytes; }

private:
    void countDeleted(const QList<std::optional<std::int64_t>>& lengths);
    void shrinkQueue();
    // One write of the queue; a failure is logged after `failure` and goes
    // no further.
    void attempt(const QString& failure, const std::function<void()>& write);
    void log(const QString& text) const;

    QString m_recordingID;
    std::shared_ptr<ChunkQueueDatabase> m_queue;
    AckedChunkDeletes& m_ackedDeletes;
    ChunkMemoryHold& m_hold;
    std::int64_t m_byteBackstopBytes;
    std::function<void()> m_onBoundExceeded;
    bool m_boundExceededFired = false;
    Log m_log;
    Clock& m_wallClock;
    std::int64_t m_queuedChunkCount = 0;
    std::int64_t m_strandedChunkCount = 0;
    std::int64_t m_pendingBytes = 0;
    bool m_storeFailing = false;
    QString m_lastStoreError;
    bool m_diskFull = false;
    std::function<void(bool)> m_storeFailingChanged;
};

} // namespace orvane
