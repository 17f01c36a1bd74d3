#pragma once

#include "OrvaneClient/Realtime/AckDelivery.h"
#include "OrvaneClient/Realtime/AudioChunkEmitting.h"
#include "OrvaneClient/Realtime/AudioChunkTransport.h"
#include "OrvaneClient/Realtime/DrainReport.h"
#include "OrvaneClient/Realtime/SegmentRejection.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/QueuedRecordingStatus.h"
#include "OrvanePlatform/CancellationToken.h"
#include "OrvanePlatform/Clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

struct QueuedChunk;

// Stands between the segment pump and the realtime socket for one
// recording: every chunk is stored in the organisation's encrypted queue
// before it is sent, and leaves the queue only when the server acknowledges
// it. After each connect the stored backlog is replayed, one probe chunk
// first and the rest once the server has given a verdict or the probe
// timeout has passed. The rest goes out a page at a time, a page per turn of
// the event loop, so that the socket writes and the server answers while the
// next page is read; a live chunk stored meanwhile waits for its page rather
// than going ahead of the backlog. Queue failures are logged and never escape.
// Acknowledged chunks are deleted together, in one transaction. While chunks
// are stored as a recording streams them, the deletes wait for the next
// store and go in its transaction, whose chunk takes the pages they free:
// one commit per chunk instead of two. They go on their own once that store
// is half an interval late; otherwise at the end of the turn their acks came
// in when by then no other sent chunk awaits its ack, and while more acks
// are due, after `ackedDeleteBatch` chunks or `ackedDeleteDelay` after the
// first of them. Every read of the queue, the byte backstop, a drain and the
// sender's end apply the waiting deletes first; the counts follow the
// deletes. A crash before a delete only sends an acknowledged chunk again,
// which the server keeps once per chunk address.
// A chunk the queue cannot store (a full disk, a failing file) is held in
// memory, up to `memoryHoldLimitMs` of audio, until the queue stores it or
// the server acknowledges it; held chunks go into the queue first at every
// later store, and out with every replay. Only what is still held when the
// sender ends, or what arrives while the hold is full and nothing is
// connected, is lost, and counted.
// Main thread only.
class DurableChunkSender final : public AudioChunkEmitting {
public:
    using Log = std::function<void(const QString&)>;

    static constexpr qsizetype ackedDeleteBatch = 256;
    // A megabyte of one-second chunks.
    static constexpr qsizetype replayPageChunks = 128;
    static constexpr std::chrono::milliseconds ackedDeleteDelay{500};
    // Stores further apart than this are no recording's stream: deletes do
    // not wait for the next one.
    static constexpr std::chrono::milliseconds foldedStoreInterval{1500};
    // Ten minutes of audio: enough to ride out a full disk during an outage
    // of the network, small enough for any machine that records.
    static constexpr std::int64_t memoryHoldLimitMs = 600'000;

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
    // Cancelling the token ends the current wait between polls early; the
    // loop still ends only at an empty queue, a refusal or the deadline.
    QCoro::Task<DrainReport> drain(double timeoutSeconds, CancellationToken token = CancellationToken::none());
    void markPendingFinalize(const std::optional<QString>& userNotes);
    void setResumePending(bool pending);
    void removeRecordingIfEmpty();
    // The recording was thrown away: its audio and its row leave the queue,
    // so no later recovery sends what the user discarded.
    void discardRecording();

    std::int64_t queuedChunkCount() const { return m_queuedChunkCount; }
    std::int64_t strandedChunkCount() const { return m_strandedChunkCount; }
    std::int64_t replayedChunkTotal() const { return m_replayedChunkTotal; }
    std::int64_t droppedChunkCount() const { return m_droppedChunkCount; }
    // Chunks neither stored nor acknowledged that are kept in memory.
    std::int64_t heldChunkCount() const { return m_held.size(); }
    // Chunks gone for good: neither stored, held nor sent.
    std::int64_t lostChunkCount() const { return m_lostChunkCount; }
    std::int64_t lostDurationMs() const { return m_lostDurationMs; }
    // The last store failed and no store has worked since.
    bool storeFailing() const { return m_storeFailing; }
    // storeFailingChanged hears every change of storeFailing(); holdFull
    // hears once per filling that the memory hold has reached its bound.
    void setStoreWatch(std::function<void(bool failing)> storeFailingChanged, std::function<void()> holdFull);
    // Tries the chunks held in memory on the queue again; true when none is
    // held afterwards.
    bool storeHeld();
    bool replayRefused() const { return m_replayRefused; }
    std::int64_t pendingBytes() const { return m_pendingBytes; }
    bool awaitingProbeVerdict() const { return m_awaitingProbeVerdict; }
    // The last read of the backlog failed: its chunks cannot be sent, so a
    // drain does not wait for them.
    bool backlogUnreadable() const { return m_backlogUnreadable; }
    const QString& recordingID() const { return m_recordingID; }

private:
    struct Life {
        DurableChunkSender* sender;
    };

    void noteBoundExceeded();
    bool tryStore(const QueuedChunk& chunk, bool logFailure);
    void hold(const QueuedChunk& chunk);
    void release(std::int64_t segmentNumber, std::int64_t chunkNumber);
    void sendHeld();
    void setStoreFailing(bool failing);
    void replay(const QString& reason);
    void sendRestOfBacklog();
    void sendBacklogPages();
    // The number of chunks the page read, none when the read failed.
    std::optional<qsizetype> sendBacklogPage();
    void finishBacklogPages();
    // Whether a chunk at this address goes out with a page of the backlog
    // being sent, not on its own.
    bool waitsForBacklogPage(std::int64_t segmentNumber, std::int64_t chunkNumber) const;
    bool awaitsDelete(const QueuedChunk& chunk) const;
    void refreshCounts();
    void readdressTail(std::int64_t onto);
    void setStatus(QueuedRecordingStatus status, const std::optional<QString>& userNotes);
    void cancelProbeFallback();
    void send(std::int64_t chunkNumber, std::int64_t segmentNumber, std::int64_t durationMs, const QString& mimeType,
              const QByteArray& audio);
    void sendStored(const QueuedChunk& chunk);
    void noteAnswered();
    void scheduleAckedDeletes();
    void waitForMoreAcks(Clock::duration delay);
    // How long until the next store is due at the latest, while stores come
    // as a recording's stream; none otherwise.
    std::optional<Clock::duration> untilNextStore() const;
    void noteStored();
    QList<ChunkQueueDatabase::ChunkAddress> takeAckedDeletes();
    void deleteAcked(const QList<ChunkQueueDatabase::ChunkAddress>& chunks);
    void countDeleted(const QList<std::optional<std::int64_t>>& lengths);
    void shrinkQueue();
    void flushAckedDeletes();
    // The pending chunks in replay order, the first `limit` when given, and
    // their whole number in `total` when asked; none when the read failed.
    std::optional<QList<QueuedChunk>> readPendingForReplay(std::optional<std::int64_t> limit = std::nullopt,
                                                           std::int64_t* total = nullptr);
    void log(const QString& text) const;
    static QCoro::Task<void> probeFallback(std::weak_ptr<Life> life, Clock& clock, Clock::duration timeout,
                                           CancellationToken token);
    static QCoro::Task<void> ackedDeletesDue(std::weak_ptr<Life> life, Clock& clock, Clock::duration delay,
                                             CancellationToken token);

    std::int64_t m_queuedChunkCount = 0;
    std::int64_t m_strandedChunkCount = 0;
    std::int64_t m_replayedChunkTotal = 0;
    std::int64_t m_droppedChunkCount = 0;
    QList<QueuedChunk> m_held;
    std::int64_t m_heldDurationMs = 0;
    std::int64_t m_lostChunkCount = 0;
    std::int64_t m_lostDurationMs = 0;
    bool m_storeFailing = false;
    bool m_holdFullFired = false;
    std::function<void(bool)> m_storeFailingChanged;
    std::function<void()> m_holdFull;
    std::int64_t m_pendingBytes = 0;
    QString m_recordingID;
    std::shared_ptr<ChunkQueueDatabase> m_queue;
    std::shared_ptr<AudioChunkTransport> m_transport;
    std::int64_t m_byteBackstopBytes;
    std::function<void()> m_onBoundExceeded;
    Log m_log;
    bool m_boundExceededFired = false;
    double m_replayProbeTimeout;
    bool m_awaitingProbeVerdict = false;
    std::optional<CancellationToken> m_probeFallback;
    bool m_replayRefused = false;
    bool m_backlogUnreadable = false;
    // While the rest of a backlog goes out: the last address a page read,
    // none before the first page; each run of pages has its own number.
    bool m_sendingBacklog = false;
    std::optional<ChunkQueueDatabase::ChunkAddress> m_backlogPagedUpTo;
    // The first live chunk that waits for a page: from it on, pages send
    // live chunks, which are not counted as replayed.
    std::optional<ChunkQueueDatabase::ChunkAddress> m_firstLiveInPages;
    std::uint64_t m_backlogRun = 0;
    QList<ChunkQueueDatabase::ChunkAddress> m_ackedDeletes;
    bool m_ackedDeletesAtTurnEnd = false;
    std::optional<CancellationToken> m_ackedDeletesTimer;
    // Chunks handed to the transport whose answer has not come: only a hint
    // of whether more acks are on their way, so it may run short, never
    // matters for what is deleted, and starts again at every replay.
    std::int64_t m_awaitedAnswers = 0;
    // When the last chunk was stored, and how long after the one before.
    std::optional<Clock::duration> m_lastStoreAt;
    std::optional<Clock::duration> m_storeInterval;

    Clock& m_wallClock;
    Clock& m_monotonicClock;
    std::shared_ptr<Life> m_life;
};

} // namespace orvane
