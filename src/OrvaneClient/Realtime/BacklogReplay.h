#pragma once

#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvanePlatform/CancellationToken.h"
#include "OrvanePlatform/Clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

class AckedChunkDeletes;
class ChunkDispatcher;
class ChunkMemoryHold;
class DurableChunkStore;
struct QueuedChunk;

// Sends one recording's stored backlog again after each connect: one probe
// chunk first, and the rest once the server has given a verdict or the probe
// timeout has passed. The rest goes out a page at a time, a page per turn of
// the event loop, so that the socket writes and the server answers while the
// next page is read; a live chunk stored meanwhile waits for its page rather
// than going ahead of the backlog. What the memory hold keeps goes out behind
// the stored backlog.
class BacklogReplay {
public:
    using Log = std::function<void(const QString&)>;

    // A megabyte of one-second chunks.
    static constexpr qsizetype pageChunks = 128;

    // The parts must outlive the replay; `clock` paces the probe timeout.
    BacklogReplay(DurableChunkStore& store, ChunkMemoryHold& hold, ChunkDispatcher& dispatcher, AckedChunkDeletes& ackedDeletes,
                  Log log, double probeTimeout, Clock& clock);
    ~BacklogReplay();
    BacklogReplay(const BacklogReplay&) = delete;
    BacklogReplay& operator=(const BacklogReplay&) = delete;

    void start(const QString& reason);
    // A server error while the probe awaits its verdict: the rest is held
    // back instead of sent into the same refusal.
    void noteRefused();
    // A verdict came in: the rest of the backlog follows, or, after a
    // refusal, the replay starts again.
    void sendRest();
    // Whether a live chunk at this address goes out with a page of the
    // backlog being sent, not on its own.
    bool defersLiveChunk(std::int64_t segmentNumber, std::int64_t chunkNumber);
    void cancelProbeFallback();

    bool awaitingProbeVerdict() const { return m_awaitingProbeVerdict; }
    bool refused() const { return m_refused; }
    // The last read of the backlog failed: its chunks cannot be sent.
    bool backlogUnreadable() const { return m_backlogUnreadable; }
    std::int64_t replayedChunkTotal() const { return m_replayedChunkTotal; }

private:
    struct Life {
        BacklogReplay* replay;
    };

    void sendHeld();
    void sendPages();
    // The number of chunks the page read, none when the read failed.
    std::optional<qsizetype> sendPage();
    void finishPages();
    static QCoro::Task<void> probeFallback(std::weak_ptr<Life> life, Clock& clock, Clock::duration timeout,
                                           CancellationToken token);
    void log(const QString& text) const;

    DurableChunkStore& m_store;
    ChunkMemoryHold& m_hold;
    ChunkDispatcher& m_dispatcher;
    AckedChunkDeletes& m_ackedDeletes;
    Log m_log;
    double m_probeTimeout;
    Clock& m_clock;

    std::int64_t m_replayedChunkTotal = 0;
    bool m_awaitingProbeVerdict = false;
    std::optional<CancellationToken> m_probeFallback;
    bool m_refused = false;
    bool m_backlogUnreadable = false;
    // While the rest of a backlog goes out: the last address a page read,
    // none before the first page; each run of pages has its own number.
    bool m_sendingPages = false;
    std::optional<ChunkQueueDatabase::ChunkAddress> m_pagedUpTo;
    // The first live chunk that waits for a page: from it on, pages send
    // live chunks, which are not counted as replayed.
    std::optional<ChunkQueueDatabase::ChunkAddress> m_firstLiveInPages;
    std::uint64_t m_run = 0;
    std::shared_ptr<Life> m_life;
};

} // namespace orvane
