#pragma once

#include "OrvaneClient/Realtime/AckDelivery.h"
#include "OrvaneClient/Realtime/AckedChunkDeletes.h"
#include "OrvaneClient/Realtime/AudioChunkEmitting.h"
#include "OrvaneClient/Realtime/AudioChunkTransport.h"
#include "OrvaneClient/Realtime/BacklogReplay.h"
#include "OrvaneClient/Realtime/ChunkDispatcher.h"
#include "OrvaneClient/Realtime/ChunkMemoryHold.h"
#include "OrvaneClient/Realtime/DrainReport.h"
#include "OrvaneClient/Realtime/DurableChunkStore.h"
#include "OrvaneClient/Realtime/SegmentRejection.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/QueuedRecordingStatus.h"
#include "OrvanePlatform/CancellationToken.h"
#include "OrvanePlatform/Clock.h"

#include <QCoro/QCoroTask>
#include <QPair>
#include <QSet>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// Stands between the segment pump and the realtime socket for one
// recording: every chunk is stored in the organisation's encrypted queue
// before it is sent, and leaves the queue only when the server acknowledges
// it. DurableChunkStore stores the chunks and keeps their counts,
// ChunkMemoryHold keeps what the queue cannot store, ChunkDispatcher sends,
// AckedChunkDeletes gathers the deletes of acknowledged chunks, and
// BacklogReplay sends the stored backlog again after each connect. Every
// read of the queue, the byte backstop, a drain and the sender's end apply
// the waiting deletes first; the counts follow the deletes. Queue failures
// are logged and never escape.
// Main thread only.
class DurableChunkSender final : public AudioChunkEmitting {
public:
    using Log = std::function<void(const QString&)>;

    static constexpr qsizetype ackedDeleteBatch = AckedChunkDeletes::batch;
    static constexpr qsizetype replayPageChunks = BacklogReplay::pageChunks;
    static constexpr std::chrono::milliseconds ackedDeleteDelay = AckedChunkDeletes::delay;
    static constexpr std::chrono::milliseconds foldedStoreInterval = AckedChunkDeletes::foldedStoreInterval;
    static constexpr std::int64_t memoryHoldLimitMs = ChunkMemoryHold::limitMs;

    // wallClock gives the stored times and the drain deadline (time since
    // 1970); monotonicClock paces the probe timeout and the drain polls.
    DurableChunkSender(QString recordingID, std::shared_ptr<ChunkQueueDatabase> queue,
                       std::shared_ptr<AudioChunkTransport> transport, std::int64_t byteBackstopBytes,
                       std::function<void()> onBoundExceeded, Log log, double replayProbeTimeout,
                       Clock& wallClock = defaultWallClock(), Clock& monotonicClock = defaultMonotonicClock());
    ~DurableChunkSender() override;
    DurableChunkSender(const DurableChunkSender&) = delete;
    DurableChunkSender& operator=(const DurableChunkSender&) = delete;

    static Clock& defaultWallClock();
    static Clock& defaultMonotonicClock();

    void emitChunk(const QString& recordingID, std::int64_t chunkNumber, std::int64_t segmentNumber, std::int64_t durationMs,
                   const QByteArray& audio) override;
    void replayAfterConnect();
    void noteReplayRefused();
    void handleAck(const AckDelivery& ack);
    void handleRejection(const SegmentRejection& rejection);
    // Whether handleRejection sends the refused chunk again in the server's
    // segment: a chunk this sender stored and streamed itself, refused for a
    // segment the server finalized without it (or with another chunk of the
    // same bytes, in a segment where none of this sender's was acknowledged). Chunks an earlier run left in
    // the queue are stranded instead: their numbers may already be taken in
    // the server's segment.
    bool resendsInServerSegment(const SegmentRejection& rejection) const;
    // Cancelling the token ends the current wait between polls early; the
    // loop still ends only at an empty queue, a refusal or the deadline.
    QCoro::Task<DrainReport> drain(double timeoutSeconds, CancellationToken token = CancellationToken::none());
    void markPendingFinalize(const std::optional<QString>& userNotes);
    void setResumePending(bool pending);
    void removeRecordingIfEmpty();
    // The recording was thrown away: its audio and its row leave the queue,
    // so no later recovery sends what the user discarded.
    void discardRecording();

    std::int64_t queuedChunkCount() const { return m_store.queuedChunkCount(); }
    std::int64_t strandedChunkCount() const { return m_store.strandedChunkCount(); }
    std::int64_t replayedChunkTotal() const { return m_replay.replayedChunkTotal(); }
    std::int64_t droppedChunkCount() const { return m_droppedChunkCount; }
    // Chunks neither stored nor acknowledged that are kept in memory.
    std::int64_t heldChunkCount() const { return m_hold.size(); }
    // Chunks gone for good: neither stored, held nor sent.
    std::int64_t lostChunkCount() const { return m_hold.lostChunkCount(); }
    std::int64_t lostDurationMs() const { return m_hold.lostDurationMs(); }
    // The last store failed and no store has worked since.
    bool storeFailing() const { return m_store.storeFailing(); }
    // storeFailingChanged hears every change of storeFailing(); holdFull
    // hears once per filling that the memory hold has reached its bound.
    void setStoreWatch(std::function<void(bool failing)> storeFailingChanged, std::function<void()> holdFull);
    // Tries the chunks held in memory on the queue again; true when none is
    // held afterwards.
    bool storeHeld();
    // Acked chunks whose delete the queue could not write (a full disk):
    // delivered all the same, they wait for the disk to take the delete.
    bool owesDeletes() const { return m_store.owesDeletes(); }
    // The queue can neither store nor delete because the disk is full.
    bool diskFull() const { return (storeFailing() || owesDeletes()) && m_store.lastFailureDiskFull(); }
    void settleOwedDeletes() { m_store.settleOwedDeletes(); }
    bool replayRefused() const { return m_replay.refused(); }
    std::int64_t pendingBytes() const { return m_store.pendingBytes(); }
    bool awaitingProbeVerdict() const { return m_replay.awaitingProbeVerdict(); }
    // The last read of the backlog failed: its chunks cannot be sent, so a
    // drain does not wait for them.
    bool backlogUnreadable() const { return m_replay.backlogUnreadable(); }
    const QString& recordingID() const { return m_recordingID; }

private:
    struct Life {
        DurableChunkSender* sender;
    };

    void readdressTail(std::int64_t onto);
    void resendInServerSegment(std::int64_t segmentNumber, std::int64_t chunkNumber, std::int64_t onto);
    void log(const QString& text) const;

    QString m_recordingID;
    Log m_log;
    Clock& m_wallClock;
    Clock& m_monotonicClock;
    std::int64_t m_droppedChunkCount = 0;
    // The chunks this sender stored and streamed that no ack has taken yet,
    // by segment and chunk number.
    QSet<QPair<std::int64_t, std::int64_t>> m_ownChunks;
    // The segments in which the server acknowledged a chunk of this sender.
    QSet<std::int64_t> m_acknowledgedSegments;
    ChunkDispatcher m_dispatcher;
    ChunkMemoryHold m_hold;
    AckedChunkDeletes m_ackedDeletes;
    DurableChunkStore m_store;
    BacklogReplay m_replay;
    std::shared_ptr<Life> m_life;
};

} // namespace orvane
