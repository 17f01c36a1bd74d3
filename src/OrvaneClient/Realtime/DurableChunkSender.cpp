#include "OrvaneClient/Realtime/DurableChunkSender.h"

#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/QueuedChunk.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvanePlatform/Sleep.h"
#include "OrvanePlatform/SystemClock.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace orvane {

namespace {
using namespace std::chrono_literals;

const QString kMimeType = QStringLiteral("audio/mp4");
constexpr auto drainPollInterval = 100ms;

// The order the queue hands out pending chunks in.
std::pair<std::int64_t, std::int64_t> addressOrder(std::int64_t segmentNumber, std::int64_t chunkNumber)
{
    return {segmentNumber, chunkNumber};
}

std::pair<std::int64_t, std::int64_t> addressOrder(const ChunkQueueDatabase::ChunkAddress& address)
{
    return {address.segmentNumber, address.chunkNumber};
}

QString plural(std::int64_t n, const char* word)
{
    return QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(word) + (n == 1 ? QString() : QStringLiteral("s"));
}
} // namespace

Clock& DurableChunkSender::defaultWallClock()
{
    return SystemClock::wall();
}
Clock& DurableChunkSender::defaultMonotonicClock()
{
    return SystemClock::uptime();
}

DurableChunkSender::DurableChunkSender(QString recordingID, std::shared_ptr<ChunkQueueDatabase> queue,
                                       std::shared_ptr<AudioChunkTransport> transport, std::int64_t byteBackstopBytes,
                                       std::function<void()> onBoundExceeded, Log log, double replayProbeTimeout,
                                       Clock& wallClock, Clock& monotonicClock)
    : m_recordingID(std::move(recordingID)),
      m_queue(std::move(queue)),
      m_transport(std::move(transport)),
      m_byteBackstopBytes(byteBackstopBytes),
      m_onBoundExceeded(std::move(onBoundExceeded)),
      m_log(std::move(log)),
      m_replayProbeTimeout(replayProbeTimeout),
      m_wallClock(wallClock),
      m_monotonicClock(monotonicClock),
      m_life(std::make_shared<Life>(Life{this}))
{
    // A count whose read fails stays 0.
    refreshCounts();
}

DurableChunkSender::~DurableChunkSender()
{
    m_life.reset();
    cancelProbeFallback();
    flushAckedDeletes();
    storeHeld();
    if (!m_held.isEmpty()) {
        m_lostChunkCount += m_held.size();
        m_lostDurationMs += m_heldDurationMs;
        log(QStringLiteral("⚠ audio lost: %1 (%2 s) held in memory were neither stored nor acknowledged when the sender "
                           "for %3 ended")
                .arg(plural(m_held.size(), "chunk"), QString::number(m_heldDurationMs / 1000), m_recordingID));
    }
    // The failures were this recording's; they end with its sender.
    setStoreFailing(false);
}

void DurableChunkSender::log(const QString& text) const
{
    if (m_log)
        m_log(text);
}

void DurableChunkSender::emitChunk(const QString& recordingID, std::int64_t chunkNumber, std::int64_t segmentNumber,
                                   std::int64_t durationMs, const QByteArray& audio)
{
    if (recordingID != m_recordingID) {
        log(QStringLiteral("⚠ durability degraded: chunk for recording ") + recordingID +
            QStringLiteral(" arrived at the sender for ") + m_recordingID + QStringLiteral("; queuing it under ") +
            m_recordingID);
    }
    const std::int64_t size = audio.size();
    // Acks still waiting for the end of their turn count against the limit
    // only until they are applied.
    if (m_pendingBytes + size > m_byteBackstopBytes)
        flushAckedDeletes();
    if (m_pendingBytes + size > m_byteBackstopBytes) {
        m_droppedChunkCount += 1;
        noteBoundExceeded();
        if (m_transport->isConnected())
            send(chunkNumber, segmentNumber, durationMs, kMimeType, audio);
        return;
    }
    const QueuedChunk chunk{m_recordingID, segmentNumber, chunkNumber, durationMs, kMimeType, audio};
    // What is held goes in first; while any of it stays out, so does this
    // chunk, rather than a second failing write in the same turn.
    if (storeHeld() && tryStore(chunk, true)) {
        if (!m_transport->isConnected() && m_queuedChunkCount % 25 == 0) {
            log(QStringLiteral("queue depth: %1 chunk(s) buffered while offline (%2 B)")
                    .arg(QString::number(m_queuedChunkCount), QString::number(m_pendingBytes)));
        }
    } else {
        m_droppedChunkCount += 1;
        hold(chunk);
    }
    // Live chunks stream even while a replay waits for its verdict; once the
    // rest of the backlog goes out, they follow it.
    if (!m_transport->isConnected())
        return;
    if (!waitsForBacklogPage(segmentNumber, chunkNumber))
        send(chunkNumber, segmentNumber, durationMs, kMimeType, audio);
    else if (!m_firstLiveInPages)
        m_firstLiveInPages = ChunkQueueDatabase::ChunkAddress{segmentNumber, chunkNumber};
}

void DurableChunkSender::setStoreWatch(std::function<void(bool)> storeFailingChanged, std::function<void()> holdFull)
{
    m_storeFailingChanged = std::move(storeFailingChanged);
    m_holdFull = std::move(holdFull);
}

void DurableChunkSender::setStoreFailing(bool failing)
{
    if (m_storeFailing == failing)
        return;
    m_storeFailing = failing;
    if (m_storeFailingChanged)
        m_storeFailingChanged(failing);
}

bool DurableChunkSender::tryStore(const QueuedChunk& chunk, bool logFailure)
{
    const QList<ChunkQueueDatabase::ChunkAddress> acked = takeAckedDeletes();
    QList<std::optional<std::int64_t>> deleted;
    try {
        deleted = m_queue->insertChunk(chunk, SystemClock::toDateTime(m_wallClock.now()), acked);
    } catch (const std::exception& error) {
        // One line per run of failures: the held count tells the rest.
        if (logFailure && !m_storeFailing) {
            log(QStringLiteral("⚠ durability degraded: could not persist chunk seg=%1 chunk=%2 (%3 B): ")
                    .arg(QString::number(chunk.segmentNumber), QString::number(chunk.chunkNumber),
                         QString::number(chunk.audio.size())) +
                describeError(error));
        }
        setStoreFailing(true);
        // On their own the deletes may still go, and free what the store lacked.
        if (!acked.isEmpty())
            deleteAcked(acked);
        return false;
    }
    countDeleted(deleted);
    m_queuedChunkCount += 1;
    m_pendingBytes += chunk.audio.size();
    noteStored();
    if (m_held.isEmpty())
        setStoreFailing(false);
    return true;
}

void DurableChunkSender::noteStored()
{
    const Clock::duration now = m_monotonicClock.now();
    if (m_lastStoreAt)
        m_storeInterval = now - *m_lastStoreAt;
    m_lastStoreAt = now;
}

std::optional<Clock::duration> DurableChunkSender::untilNextStore() const
{
    if (!m_lastStoreAt || !m_storeInterval || *m_storeInterval > foldedStoreInterval)
        return std::nullopt;
    // Half an interval more allows for a segment that closes late.
    const Clock::duration due = *m_lastStoreAt + *m_storeInterval + *m_storeInterval / 2;
    const Clock::duration now = m_monotonicClock.now();
    if (now >= due)
        return std::nullopt;
    return due - now;
}

void DurableChunkSender::hold(const QueuedChunk& chunk)
{
    if (m_heldDurationMs + chunk.durationMs > memoryHoldLimitMs) {
        // Streamed, it may still reach the server; otherwise it is gone.
        if (!m_transport->isConnected()) {
            m_lostChunkCount += 1;
            m_lostDurationMs += chunk.durationMs;
            log(QStringLiteral("⚠ audio lost: chunk seg=%1 chunk=%2 could be neither stored, held nor sent — %3 lost so far")
                    .arg(QString::number(chunk.segmentNumber), QString::number(chunk.chunkNumber),
                         plural(m_lostChunkCount, "chunk")));
        }
        return;
    }
    m_held.append(chunk);
    m_heldDurationMs += chunk.durationMs;
    if (m_held.size() == 1 || m_held.size() % 60 == 0) {
        log(QStringLiteral("⚠ durability degraded: holding %1 (%2 s) in memory until the queue or the server takes them")
                .arg(plural(m_held.size(), "chunk"), QString::number(m_heldDurationMs / 1000)));
    }
    if (m_heldDurationMs >= memoryHoldLimitMs && !std::exchange(m_holdFullFired, true)) {
        log(QStringLiteral("⚠ durability degraded: the memory hold is full (%1 s of audio)").arg(m_heldDurationMs / 1000));
        if (m_holdFull)
            m_holdFull();
    }
}

void DurableChunkSender::release(std::int64_t segmentNumber, std::int64_t chunkNumber)
{
    for (qsizetype i = 0; i < m_held.size(); ++i) {
        if (m_held[i].segmentNumber == segmentNumber && m_held[i].chunkNumber == chunkNumber) {
            m_heldDurationMs -= m_held[i].durationMs;
            m_held.removeAt(i);
            break;
        }
    }
    if (m_held.isEmpty())
        m_holdFullFired = false;
}

bool DurableChunkSender::storeHeld()
{
    if (m_held.isEmpty())
        return true;
    const qsizetype before = m_held.size();
    while (!m_held.isEmpty() && tryStore(m_held.first(), false)) {
        m_heldDurationMs -= m_held.first().durationMs;
        m_held.removeFirst();
    }
    if (m_held.size() < before) {
        log(QStringLiteral("chunk queue: stored %1 held in memory; %2 still held")
                .arg(plural(before - m_held.size(), "chunk"), QString::number(m_held.size())));
    }
    if (!m_held.isEmpty())
        return false;
    m_holdFullFired = false;
    setStoreFailing(false);
    return true;
}

void DurableChunkSender::sendHeld()
{
    for (const QueuedChunk& chunk : m_held)
        sendStored(chunk);
    m_replayedChunkTotal += m_held.size();
}

void DurableChunkSender::noteBoundExceeded()
{
    if (m_boundExceededFired)
        return;
    m_boundExceededFired = true;
    log(QStringLiteral("⚠ durability degraded: queue hit the %1 MB backstop — chunks are streamed but not stored while over it")
            .arg(m_byteBackstopBytes / 1'048'576));
    if (m_onBoundExceeded)
        m_onBoundExceeded();
}

void DurableChunkSender::replayAfterConnect()
{
    replay(QStringLiteral("after connect"));
}

void DurableChunkSender::cancelProbeFallback()
{
    if (m_probeFallback) {
        m_probeFallback->cancel();
        m_probeFallback.reset();
    }
}

void DurableChunkSender::send(std::int64_t chunkNumber, std::int64_t segmentNumber, std::int64_t durationMs,
                              const QString& mimeType, const QByteArray& audio)
{
    m_transport->emitChunk(m_recordingID, chunkNumber, segmentNumber, durationMs, mimeType, audio);
    m_awaitedAnswers += 1;
}

void DurableChunkSender::sendStored(const QueuedChunk& chunk)
{
    send(chunk.chunkNumber, chunk.segmentNumber, chunk.durationMs, chunk.mimeType, chunk.audio);
}

void DurableChunkSender::noteAnswered()
{
    m_awaitedAnswers = std::max<std::int64_t>(0, m_awaitedAnswers - 1);
}

void DurableChunkSender::replay(const QString& reason)
{
    cancelProbeFallback();
    m_awaitingProbeVerdict = false;
    m_replayRefused = false;
    m_sendingBacklog = false;
    ++m_backlogRun;

    // The queue may take what it could not take before; what it still
    // refuses goes out from memory behind the stored backlog.
    storeHeld();
    // Only the probe is read here; the rest of the backlog is read when it
    // goes out, so an hour of audio is not decrypted twice.
    std::int64_t count = 0;
    const std::optional<QList<QueuedChunk>> read = readPendingForReplay(1, &count);
    // Answers to what went out before are not counted on any more.
    m_awaitedAnswers = 0;
    if (!read || read->isEmpty()) {
        if (!m_held.isEmpty()) {
            log(QStringLiteral("chunk queue: replaying ") + plural(m_held.size(), "chunk") +
                QStringLiteral(" held in memory ") + reason);
            sendHeld();
        }
        return;
    }
    log(QStringLiteral("chunk queue: replaying ") + plural(count, "pending chunk") + QLatin1Char(' ') + reason);

    // The probe goes out whatever the connection says; the server's verdict
    // on it decides whether the rest follows.
    sendStored(read->first());
    m_replayedChunkTotal += 1;

    if (count >= 2) {
        m_awaitingProbeVerdict = true;
        CancellationToken token;
        m_probeFallback = token;
        const auto timeout = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_replayProbeTimeout));
        probeFallback(m_life, m_monotonicClock, timeout, token);
    } else {
        sendHeld();
    }
    refreshCounts();
}

QCoro::Task<void> DurableChunkSender::probeFallback(std::weak_ptr<Life> life, Clock& clock, Clock::duration timeout,
                                                    CancellationToken token)
{
    try {
        co_await sleep(clock, timeout, token);
    } catch (const CancelledError&) {
    }
    if (token.isCancelled())
        co_return;
    const auto alive = life.lock();
    if (!alive || !alive->sender->m_awaitingProbeVerdict)
        co_return;
    DurableChunkSender* sender = alive->sender;
    sender->log(QStringLiteral("chunk queue: no verdict on the replay probe within %1 s — sending the rest of the backlog")
                    .arg(qint64(sender->m_replayProbeTimeout)));
    sender->sendRestOfBacklog();
}

std::optional<QList<QueuedChunk>> DurableChunkSender::readPendingForReplay(std::optional<std::int64_t> limit, std::int64_t* total)
{
    flushAckedDeletes();
    try {
        QList<QueuedChunk> pending = m_queue->pendingChunks(m_recordingID, limit);
        if (total)
            *total = m_queue->pendingChunkCount(m_recordingID);
        m_backlogUnreadable = false;
        return pending;
    } catch (const std::exception& error) {
        m_backlogUnreadable = true;
        log(QStringLiteral("⚠ durability degraded: could not read the queue for replay: ") + describeError(error));
        return std::nullopt;
    }
}

void DurableChunkSender::noteReplayRefused()
{
    cancelProbeFallback();
    if (!m_awaitingProbeVerdict)
        return;
    m_awaitingProbeVerdict = false;
    m_replayRefused = true;
    log(QStringLiteral(
            "chunk queue: replay refused by the server — holding %1 chunk(s) instead of sending them into the same refusal")
            .arg(m_queuedChunkCount));
}

void DurableChunkSender::sendRestOfBacklog()
{
    cancelProbeFallback();
    const bool wasRefused = std::exchange(m_replayRefused, false);
    if (m_awaitingProbeVerdict) {
        m_awaitingProbeVerdict = false;
        m_sendingBacklog = true;
        m_backlogPagedUpTo.reset();
        m_firstLiveInPages.reset();
        ++m_backlogRun;
        flushAckedDeletes();
        sendBacklogPages();
        return;
    }
    if (wasRefused)
        replay(QStringLiteral("after a verdict cleared the refusal"));
}

void DurableChunkSender::sendBacklogPages()
{
    for (;;) {
        const std::optional<qsizetype> read = sendBacklogPage();
        if (!read || *read < replayPageChunks) {
            finishBacklogPages();
            return;
        }
        QCoreApplication* const app = QCoreApplication::instance();
        if (!app)
            continue;
        const std::weak_ptr<Life> life = m_life;
        const std::uint64_t run = m_backlogRun;
        QMetaObject::invokeMethod(
            app,
            [life, run] {
                const auto alive = life.lock();
                if (alive && alive->sender->m_sendingBacklog && alive->sender->m_backlogRun == run)
                    alive->sender->sendBacklogPages();
            },
            Qt::QueuedConnection);
        return;
    }
}

std::optional<qsizetype> DurableChunkSender::sendBacklogPage()
{
    QList<QueuedChunk> page;
    try {
        page = m_queue->pendingChunks(m_recordingID, replayPageChunks, m_backlogPagedUpTo);
    } catch (const std::exception& error) {
        m_backlogUnreadable = true;
        log(QStringLiteral("⚠ durability degraded: could not read the queue for replay: ") + describeError(error));
        return std::nullopt;
    }
    m_backlogUnreadable = false;
    for (const QueuedChunk& chunk : page) {
        m_backlogPagedUpTo = ChunkQueueDatabase::ChunkAddress{chunk.segmentNumber, chunk.chunkNumber};
        // Acknowledged since the pages began; its delete waits for company.
        if (awaitsDelete(chunk))
            continue;
        sendStored(chunk);
        if (!m_firstLiveInPages || addressOrder(chunk.segmentNumber, chunk.chunkNumber) < addressOrder(*m_firstLiveInPages))
            m_replayedChunkTotal += 1;
    }
    return page.size();
}

void DurableChunkSender::finishBacklogPages()
{
    m_sendingBacklog = false;
    sendHeld();
    refreshCounts();
}

bool DurableChunkSender::waitsForBacklogPage(std::int64_t segmentNumber, std::int64_t chunkNumber) const
{
    if (!m_sendingBacklog)
        return false;
    // A chunk behind the pages' position (a segment moved back) has no page
    // to come.
    return !m_backlogPagedUpTo || addressOrder(segmentNumber, chunkNumber) > addressOrder(*m_backlogPagedUpTo);
}

bool DurableChunkSender::awaitsDelete(const QueuedChunk& chunk) const
{
    return std::any_of(m_ackedDeletes.cbegin(), m_ackedDeletes.cend(), [&](const ChunkQueueDatabase::ChunkAddress& acked) {
        return acked.segmentNumber == chunk.segmentNumber && acked.chunkNumber == chunk.chunkNumber;
    });
}

void DurableChunkSender::refreshCounts()
{
    flushAckedDeletes();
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

void DurableChunkSender::handleAck(const AckDelivery& ack)
{
    const std::int64_t segment = ack.segmentNumber;
    const std::int64_t chunk = ack.chunkNumber;
    if (ack.recordingID && *ack.recordingID != m_recordingID) {
        // One pass: the outside id may itself contain "%2"-like text.
        log(QStringLiteral("chunk queue: ignoring ack for %1 (seg=%2 chunk=%3) — this sender is %4")
                .arg(*ack.recordingID, QString::number(segment), QString::number(chunk), m_recordingID));
        return;
    }
    noteAnswered();
    if (!ack.hasChunkAddress) {
        // The zero defaults would name a real chunk; keep everything stored.
        log(QStringLiteral("⚠ ack without a whole chunk_num and segment_number — keeping the queue as it is"));
    } else if (ack.stored.value_or(true)) {
        release(segment, chunk);
        m_ackedDeletes.append({segment, chunk});
        scheduleAckedDeletes();
    } else {
        log(QStringLiteral(
                "⚠ ack with stored=false for seg=%1 chunk=%2 — keeping the chunk queued; it replays on the next connect")
                .arg(QString::number(segment), QString::number(chunk)));
    }
    sendRestOfBacklog();
}

void DurableChunkSender::scheduleAckedDeletes()
{
    QCoreApplication* const app = QCoreApplication::instance();
    if (!app || m_ackedDeletes.size() >= ackedDeleteBatch) {
        flushAckedDeletes();
        return;
    }
    if (const std::optional<Clock::duration> wait = untilNextStore()) {
        waitForMoreAcks(*wait);
        return;
    }
    if (m_awaitedAnswers > 0) {
        waitForMoreAcks(ackedDeleteDelay);
        return;
    }
    // Nothing more is on its way: the deletes go at the end of this turn,
    // unless a chunk sent meanwhile makes more acks due.
    if (!std::exchange(m_ackedDeletesAtTurnEnd, true)) {
        const std::weak_ptr<Life> life = m_life;
        QMetaObject::invokeMethod(
            app,
            [life] {
                const auto alive = life.lock();
                if (!alive)
                    return;
                DurableChunkSender* const sender = alive->sender;
                sender->m_ackedDeletesAtTurnEnd = false;
                if (sender->m_awaitedAnswers > 0 && !sender->m_ackedDeletes.isEmpty())
                    sender->waitForMoreAcks(ackedDeleteDelay);
                else
                    sender->flushAckedDeletes();
            },
            Qt::QueuedConnection);
    }
}

void DurableChunkSender::waitForMoreAcks(Clock::duration delay)
{
    if (m_ackedDeletesTimer)
        return;
    CancellationToken token;
    m_ackedDeletesTimer = token;
    ackedDeletesDue(m_life, m_monotonicClock, delay, token);
}

QCoro::Task<void> DurableChunkSender::ackedDeletesDue(std::weak_ptr<Life> life, Clock& clock, Clock::duration delay,
                                                      CancellationToken token)
{
    try {
        co_await sleep(clock, delay, token);
    } catch (const CancelledError&) {
    }
    if (token.isCancelled())
        co_return;
    if (const auto alive = life.lock())
        alive->sender->flushAckedDeletes();
}

QList<ChunkQueueDatabase::ChunkAddress> DurableChunkSender::takeAckedDeletes()
{
    if (m_ackedDeletesTimer) {
        m_ackedDeletesTimer->cancel();
        m_ackedDeletesTimer.reset();
    }
    return std::exchange(m_ackedDeletes, {});
}

void DurableChunkSender::flushAckedDeletes()
{
    const QList<ChunkQueueDatabase::ChunkAddress> acked = takeAckedDeletes();
    if (!acked.isEmpty())
        deleteAcked(acked);
}

void DurableChunkSender::countDeleted(const QList<std::optional<std::int64_t>>& lengths)
{
    for (const std::optional<std::int64_t>& bytes : lengths) {
        if (!bytes)
            continue;
        m_queuedChunkCount = std::max<std::int64_t>(0, m_queuedChunkCount - 1);
        m_pendingBytes = std::max<std::int64_t>(0, m_pendingBytes - *bytes);
    }
}

void DurableChunkSender::deleteAcked(const QList<ChunkQueueDatabase::ChunkAddress>& chunks)
{
    try {
        countDeleted(chunks.size() == 1 ? QList<std::optional<std::int64_t>>{m_queue->deleteChunk(
                                              m_recordingID, chunks.first().segmentNumber, chunks.first().chunkNumber)}
                                        : m_queue->deleteChunks(m_recordingID, chunks));
        if (m_queuedChunkCount == 0 && m_held.isEmpty())
            shrinkQueue();
    } catch (const std::exception& error) {
        for (const ChunkQueueDatabase::ChunkAddress& chunk : chunks) {
            log(QStringLiteral("⚠ durability degraded: could not delete acked chunk seg=%1 chunk=%2: %3")
                    .arg(QString::number(chunk.segmentNumber), QString::number(chunk.chunkNumber), describeError(error)));
        }
    }
}

void DurableChunkSender::shrinkQueue()
{
    try {
        m_queue->shrinkWhenEmpty();
    } catch (const std::exception& error) {
        log(QStringLiteral("⚠ could not shrink the delivered queue: ") + describeError(error));
    }
}

void DurableChunkSender::handleRejection(const SegmentRejection& rejection)
{
    const std::int64_t segment = rejection.segmentNumber;
    const std::int64_t chunk = rejection.chunkNumber;
    const std::int64_t server = rejection.serverCurrentSegment;
    if (rejection.recordingID && *rejection.recordingID != m_recordingID) {
        // One pass: the outside id may itself contain "%2"-like text.
        log(QStringLiteral("chunk queue: ignoring rejection for %1 (seg=%2 chunk=%3) — this sender is %4")
                .arg(*rejection.recordingID, QString::number(segment), QString::number(chunk), m_recordingID));
        return;
    }
    noteAnswered();
    using Remedy = SegmentRejection::Remedy;
    const Remedy remedy = rejection.remedy();
    if (remedy == Remedy::keepQueue) {
        log(QStringLiteral("⚠ segment mismatch without a whole server_current_segment, chunk_num and segment_number "
                           "— keeping the queue as it is"));
    } else if (remedy == Remedy::readdressPending) {
        flushAckedDeletes();
        readdressTail(server);
        return;
    } else {
        flushAckedDeletes();
        try {
            if (remedy == Remedy::strandFollowing) {
                m_queue->strandChunks(m_recordingID, chunk, server);
            } else if (remedy == Remedy::strandChunk) {
                m_queue->strandChunk(m_recordingID, segment, chunk);
                log(QStringLiteral(
                        "chunk queue: stranded chunk seg=%1 chunk=%2 — segment finalized server-side, kept for salvage")
                        .arg(QString::number(segment), QString::number(chunk)));
            } else {
                m_queue->deleteChunk(m_recordingID, segment, chunk);
                log(QStringLiteral("chunk queue: rejected chunk seg=%1 chunk=%2 already in the server ledger — deleted locally")
                        .arg(QString::number(segment), QString::number(chunk)));
            }
        } catch (const std::exception& error) {
            log(QStringLiteral("⚠ durability degraded: could not strand chunk %1 (server segment %2): ")
                    .arg(QString::number(chunk), QString::number(server)) +
                describeError(error));
        }
    }
    refreshCounts();
    sendRestOfBacklog();
}

void DurableChunkSender::readdressTail(std::int64_t onto)
{
    std::int64_t moved = 0;
    try {
        moved = m_queue->readdressPending(m_recordingID, onto);
    } catch (const std::exception& error) {
        log(QStringLiteral("⚠ durability degraded: could not re-address the tail onto server segment %1: ").arg(onto) +
            describeError(error));
        return;
    }
    if (moved <= 0)
        return;
    log(QStringLiteral("chunk queue: client was ahead of the server — re-addressed ") + plural(moved, "chunk") +
        QStringLiteral(" onto segment %1 and re-sent them").arg(onto));
    replay(QStringLiteral("after re-addressing onto segment %1").arg(onto));
}

QCoro::Task<DrainReport> DurableChunkSender::drain(double timeoutSeconds, CancellationToken token)
{
    const std::weak_ptr<Life> life = m_life;
    Clock& wall = m_wallClock;
    Clock& monotonic = m_monotonicClock;
    const auto deadline = wall.now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));

    // What is held in memory waits like what is stored: both are unacked.
    const auto outstanding = [this] { return m_queuedChunkCount + std::int64_t(m_held.size()); };
    flushAckedDeletes();
    std::int64_t start = m_queuedChunkCount;
    try {
        start = m_queue->pendingChunkCount(m_recordingID);
    } catch (const std::exception&) {
    }
    start += m_held.size();
    std::int64_t last = outstanding();
    for (;;) {
        const auto alive = life.lock();
        if (!alive)
            co_return DrainReport{false, last, std::max<std::int64_t>(0, start - last)};
        flushAckedDeletes();
        storeHeld();
        try {
            m_queuedChunkCount = m_queue->pendingChunkCount(m_recordingID);
        } catch (const std::exception&) {
        }
        last = outstanding();
        // Chunks the backlog read could not reach are never sent, so
        // waiting for their acks would only wait out the deadline.
        if (last == 0 || m_replayRefused || m_backlogUnreadable || wall.now() >= deadline)
            break;
        // Once cancelled, the waits go on uncancellable so the loop neither
        // spins nor ends before one of its conditions.
        const CancellationToken wait = token.isCancelled() ? CancellationToken::none() : token;
        try {
            co_await sleep(monotonic, drainPollInterval, wait);
        } catch (const CancelledError&) {
        }
    }
    refreshCounts();
    co_return DrainReport{last == 0, outstanding(), std::max<std::int64_t>(0, start - outstanding())};
}

void DurableChunkSender::setStatus(QueuedRecordingStatus status, const std::optional<QString>& userNotes)
{
    try {
        m_queue->setStatus(m_recordingID, status, userNotes, SystemClock::toDateTime(m_wallClock.now()));
    } catch (const std::exception& error) {
        log(QStringLiteral("⚠ durability degraded: could not mark recording ") + QueuedRecordingStatusText::rawValue(status) +
            QStringLiteral(": ") + describeError(error));
    }
}

void DurableChunkSender::markPendingFinalize(const std::optional<QString>& userNotes)
{
    setStatus(QueuedRecordingStatus::pendingFinalize, userNotes);
}

void DurableChunkSender::setResumePending(bool pending)
{
    try {
        m_queue->setResumePending(m_recordingID, pending);
    } catch (const std::exception& error) {
        log(QStringLiteral("⚠ could not record the undelivered-resume marker for ") + m_recordingID + QStringLiteral(": ") +
            describeError(error));
    }
}

void DurableChunkSender::removeRecordingIfEmpty()
{
    flushAckedDeletes();
    try {
        if (m_queue->pendingChunkCount(m_recordingID) == 0 && m_queue->strandedChunkCount(m_recordingID) == 0) {
            m_queue->deleteRecording(m_recordingID);
            shrinkQueue();
        }
    } catch (const std::exception& error) {
        log(QStringLiteral("⚠ could not tidy the queued recording row for ") + m_recordingID + QStringLiteral(": ") +
            describeError(error));
    }
}

void DurableChunkSender::discardRecording()
{
    flushAckedDeletes();
    try {
        const std::int64_t dropped = m_queue->pendingChunkCount(m_recordingID) + m_queue->strandedChunkCount(m_recordingID);
        m_queue->deleteRecording(m_recordingID);
        if (dropped > 0)
            log(QStringLiteral("discarded ") + QString::number(dropped) + QStringLiteral(" queued chunk(s) of ") + m_recordingID);
    } catch (const std::exception& error) {
        log(QStringLiteral("⚠ could not discard the queued audio of ") + m_recordingID + QStringLiteral(": ") +
            describeError(error));
    }
    refreshCounts();
}

} // namespace orvane
