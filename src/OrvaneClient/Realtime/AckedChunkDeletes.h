#pragma once

#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvanePlatform/CancellationToken.h"
#include "OrvanePlatform/Clock.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

struct QueuedChunk;

// The deletes of acknowledged chunks, gathered so that they go together in
// one transaction. While chunks are stored as a recording streams them, the
// deletes wait for the next store and go in its transaction, whose chunk
// takes the pages they free: one commit per chunk instead of two. They go on
// their own once that store is half an interval late; otherwise at the end
// of the turn their acks came in when by then no other sent chunk awaits its
// ack, and while more acks are due, after `batch` chunks or `delay` after the
// first of them. A crash before a delete only sends an acknowledged chunk
// again, which the server keeps once per chunk address.
class AckedChunkDeletes {
public:
    using ChunkAddress = ChunkQueueDatabase::ChunkAddress;
    using Delete = std::function<void(const QList<ChunkAddress>& chunks)>;

    static constexpr qsizetype batch = 256;
    static constexpr std::chrono::milliseconds delay{500};
    // Stores further apart than this are no recording's stream: deletes do
    // not wait for the next one.
    static constexpr std::chrono::milliseconds foldedStoreInterval{1500};

    // `deleteChunks` applies deletes that go on their own; `moreAcksDue` says
    // whether sent chunks still await their answers. `clock` paces the waits.
    AckedChunkDeletes(Clock& clock, Delete deleteChunks, std::function<bool()> moreAcksDue);
    ~AckedChunkDeletes();
    AckedChunkDeletes(const AckedChunkDeletes&) = delete;
    AckedChunkDeletes& operator=(const AckedChunkDeletes&) = delete;

    void add(std::int64_t segmentNumber, std::int64_t chunkNumber);
    // The waiting deletes, for a store's transaction to take with it.
    QList<ChunkAddress> take();
    void flush();
    bool awaits(const QueuedChunk& chunk) const;
    // A chunk was stored: stores that come as a stream set how long the
    // deletes may wait for the next one.
    void noteStored();

private:
    struct Life {
        AckedChunkDeletes* deletes;
    };

    void schedule();
    void waitForMoreAcks(Clock::duration wait);
    // How long until the next store is due at the latest, while stores come
    // as a recording's stream; none otherwise.
    std::optional<Clock::duration> untilNextStore() const;
    static QCoro::Task<void> due(std::weak_ptr<Life> life, Clock& clock, Clock::duration wait, CancellationToken token);

    Clock& m_clock;
    Delete m_deleteChunks;
    std::function<bool()> m_moreAcksDue;
    QList<ChunkAddress> m_acked;
    bool m_atTurnEnd = false;
    std::optional<CancellationToken> m_timer;
    // When the last chunk was stored, and how long after the one before.
    std::optional<Clock::duration> m_lastStoreAt;
    std::optional<Clock::duration> m_storeInterval;
    std::shared_ptr<Life> m_life;
};

} // namespace orvane
