/*
 * Sends a recording's stored chunks again in two stages. start() sends the first pending chunk as
 * a probe; sendRest(), reached through a server answer or the probe timeout, then reads the
 * backlog from the front, page by page, and sends what the memory hold keeps after the last page.
 * noteRefused() stops between the stages, and the next sendRest() then begins with a new probe.
 * The timeout and the queued page calls may outlast the object, so they reach it through a weak
 * pointer to m_life and end when that is gone.
 */
#include "OrvaneClient/Realtime/BacklogReplay.h"

#include "OrvaneClient/Realtime/AckedChunkDeletes.h"
#include "OrvaneClient/Realtime/ChunkCountText.h"
#include "OrvaneClient/Realtime/ChunkDispatcher.h"
#include "OrvaneClient/Realtime/ChunkMemoryHold.h"
#include "OrvaneClient/Realtime/DurableChunkStore.h"
#include "OrvaneClient/Storage/QueuedChunk.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/Sleep.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <utility>

namespace orvane {

namespace {
// The order the queue hands out pending chunks in.
std::pair<std::int64_t, std::int64_t> addressOrder(std::int64_t segmentNumber, std::int64_t chunkNumber)
{
    // Pairs compare by segment first, then by chunk: (1, 900) comes before (2, 0).
    return {segmentNumber, chunkNumber};
}

std::pair<std::int64_t, std::int64_t> addressOrder(const ChunkQueueDatabase::ChunkAddress& address)
{
    return {address.segmentNumber, address.chunkNumber};
}
} // namespace

BacklogReplay::BacklogReplay(DurableChunkStore& store, ChunkMemoryHold& hold, ChunkDispatcher& dispatcher,
                             AckedChunkDeletes& ackedDeletes, Log log, double probeTimeout, Clock& clock)
    : m_store(store),
      m_hold(hold),
      m_dispatcher(dispatcher),
      m_ackedDeletes(ackedDeletes),
      m_log(std::move(log)),
      m_probeTimeout(probeTimeout),
      m_clock(clock),
      m_life(std::make_shared<Life>(Life{this}))
{
}

BacklogReplay::~BacklogReplay() = default;

void BacklogReplay::log(const QString& text) const
{
    if (m_log)
        m_log(text);
}

void BacklogReplay::cancelProbeFallback()
{
    if (m_probeFallback) {
        m_probeFallback->cancel();
        m_probeFallback.reset();
    }
}

void BacklogReplay::start(const QString& reason)
{
    cancelProbeFallback();
    m_awaitingProbeVerdict = false;
    m_refused = false;
    m_sendingPages = false;
    // With the new number, a page call that an earlier run left in the event queue does nothing
    // when it arrives.
    ++m_run;

    // The queue may take what it could not take before; what it still
    // refuses goes out from memory behind the stored backlog.
    m_store.storeHeld();
    // Only the probe is read here; the rest of the backlog is read when it
    // goes out, so an hour of audio is not decrypted twice.
    std::int64_t count = 0;
    // Flushed before the read, so that a chunk already acknowledged is not picked as the probe or
    // counted as pending.
    m_ackedDeletes.flush();
    const std::optional<QList<QueuedChunk>> read = m_store.readPending(1, std::nullopt, &count);
    m_backlogUnreadable = !read;
    m_dispatcher.forgetAwaitedAnswers();
    // Without a stored chunk there is nothing to probe with, so the held chunks go out at once,
    // also after a failed read.
    if (!read || read->isEmpty()) {
        if (!m_hold.isEmpty()) {
            log(QStringLiteral("chunk queue: replaying ") + ChunkCountText::plural(m_hold.size(), "chunk") +
                QStringLiteral(" held in memory ") + reason);
            sendHeld();
        }
        return;
    }
    log(QStringLiteral("chunk queue: replaying ") + ChunkCountText::plural(count, "pending chunk") + QLatin1Char(' ') + reason);

    // The probe goes out whatever the connection says; the server's verdict
    // on it decides whether the rest follows.
    m_dispatcher.send(read->first());
    m_replayedChunkTotal += 1;

    // With a count of 1 the probe was the whole backlog and the held chunks follow directly; with
    // 2 or more they wait until the last page is out.
    if (count >= 2) {
        m_awaitingProbeVerdict = true;
        CancellationToken token;
        m_probeFallback = token;
        const auto timeout = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_probeTimeout));
        probeFallback(m_life, m_clock, timeout, token);
    } else {
        sendHeld();
    }
    m_store.refreshCounts();
}

QCoro::Task<void> BacklogReplay::probeFallback(std::weak_ptr<Life> life, Clock& clock, Clock::duration timeout,
                                               CancellationToken token)
{
    try {
        co_await sleep(clock, timeout, token);
    } catch (const CancelledError&) {
    }
    // A cancelled sleep ends up here too, as does a cancel that came just after the sleep ran out.
    if (token.isCancelled())
        co_return;
    const auto alive = life.lock();
    if (!alive || !alive->replay->m_awaitingProbeVerdict)
        co_return;
    BacklogReplay* replay = alive->replay;
    replay->log(QStringLiteral("chunk queue: no verdict on the replay probe within %1 s — sending the rest of the backlog")
                    .arg(qint64(replay->m_probeTimeout)));
    replay->sendRest();
}

// An error outside the wait for a verdict leaves pages already going out alone. The refused state
// lasts until the next sendRest() or start().
void BacklogReplay::noteRefused()
{
    cancelProbeFallback();
    if (!m_awaitingProbeVerdict)
        return;
    m_awaitingProbeVerdict = false;
    m_refused = true;
    log(QStringLiteral(
            "chunk queue: replay refused by the server — holding %1 chunk(s) instead of sending them into the same refusal")
            .arg(m_store.queuedChunkCount()));
}

// handleAck() calls this for each ack of this recording, so it must bear repeated calls: the first
// clears the flag it acts on, and later ones find neither flag set and do nothing.
void BacklogReplay::sendRest()
{
    cancelProbeFallback();
    const bool wasRefused = std::exchange(m_refused, false);
    if (m_awaitingProbeVerdict) {
        m_awaitingProbeVerdict = false;
        m_sendingPages = true;
        // Reading starts from the front again, so a probe still without its ack goes out once more
        // with the first page.
        m_pagedUpTo.reset();
        m_firstLiveInPages.reset();
        ++m_run;
        m_ackedDeletes.flush();
        sendPages();
        return;
    }
    if (wasRefused)
        start(QStringLiteral("after a verdict cleared the refusal"));
}

void BacklogReplay::sendPages()
{
    for (;;) {
        const std::optional<qsizetype> read = sendPage();
        // A page that is not full is the last: 300 chunks go as 128, 128 and 44, while 256 need a
        // third, empty read to find the end.
        if (!read || *read < pageChunks) {
            finishPages();
            return;
        }
        QCoreApplication* const app = QCoreApplication::instance();
        // With no application object there is no event loop to post to, so the next page is read
        // right here.
        if (!app)
            continue;
        const std::weak_ptr<Life> life = m_life;
        const std::uint64_t run = m_run;
        // The flag alone would not do: a later run sets it again, and a call left from the earlier
        // run would then start a second chain of pages.
        QMetaObject::invokeMethod(
            app,
            [life, run] {
                const auto alive = life.lock();
                if (alive && alive->replay->m_sendingPages && alive->replay->m_run == run)
                    alive->replay->sendPages();
            },
            Qt::QueuedConnection);
        return;
    }
}

std::optional<qsizetype> BacklogReplay::sendPage()
{
    const std::optional<QList<QueuedChunk>> page = m_store.readPending(pageChunks, m_pagedUpTo);
    m_backlogUnreadable = !page;
    if (!page)
        return std::nullopt;
    for (const QueuedChunk& chunk : *page) {
        // Moves on for skipped chunks as well; otherwise a full page of acknowledged chunks would
        // be read again.
        m_pagedUpTo = ChunkQueueDatabase::ChunkAddress{chunk.segmentNumber, chunk.chunkNumber};
        // Acknowledged since the pages began; its delete waits for company.
        if (m_ackedDeletes.awaits(chunk))
            continue;
        m_dispatcher.send(chunk);
        // If the first waiting live chunk is (2, 40), then (2, 39) still counts as replayed, but
        // (2, 40) and (3, 0) do not.
        if (!m_firstLiveInPages || addressOrder(chunk.segmentNumber, chunk.chunkNumber) < addressOrder(*m_firstLiveInPages))
            m_replayedChunkTotal += 1;
    }
    // Skipped chunks are included, because sendPages() compares this number with the page size to
    // find the end.
    return page->size();
}

// A failed page read ends here too, and the held chunks go out all the same.
void BacklogReplay::finishPages()
{
    m_sendingPages = false;
    sendHeld();
    m_store.refreshCounts();
}

// Sending does not release the chunks: they stay held until an ack or the queue takes them, so a
// later replay sends them again.
void BacklogReplay::sendHeld()
{
    for (const QueuedChunk& chunk : m_hold.chunks())
        m_dispatcher.send(chunk);
    m_replayedChunkTotal += m_hold.size();
}

// With pages read up to (3, 10), a live chunk (3, 11) waits while (2, 50) goes out at once. One
// that went into the memory hold may wait as well, since finishPages() sends the hold.
bool BacklogReplay::defersLiveChunk(std::int64_t segmentNumber, std::int64_t chunkNumber)
{
    if (!m_sendingPages)
        return false;
    // A chunk behind the pages' position (a segment moved back) has no page
    // to come.
    if (m_pagedUpTo && addressOrder(segmentNumber, chunkNumber) <= addressOrder(*m_pagedUpTo))
        return false;
    if (!m_firstLiveInPages)
        m_firstLiveInPages = ChunkQueueDatabase::ChunkAddress{segmentNumber, chunkNumber};
    return true;
}

} // namespace orvane
