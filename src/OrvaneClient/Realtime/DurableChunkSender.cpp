#include "OrvaneClient/Realtime/DurableChunkSender.h"

#include "OrvaneClient/Realtime/ChunkCountText.h"
#include "OrvaneClient/Storage/QueuedChunk.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/Sleep.h"
#include "OrvanePlatform/SystemClock.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace orvane {

namespace {
using namespace std::chrono_literals;

const QString kMimeType = QStringLiteral("audio/mp4");
constexpr auto drainPollInterval = 100ms;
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
      m_log(std::move(log)),
      m_wallClock(wallClock),
      m_monotonicClock(monotonicClock),
      m_dispatcher(m_recordingID, std::move(transport)),
      m_hold(m_log),
      m_ackedDeletes(
          monotonicClock, [this](const QList<ChunkQueueDatabase::ChunkAddress>& chunks) { m_store.deleteAcked(chunks); },
          [this] { return m_dispatcher.awaitsAnswers(); }),
      m_store(m_recordingID, std::move(queue), m_ackedDeletes, m_hold, byteBackstopBytes, std::move(onBoundExceeded), m_log,
              wallClock),
      m_replay(m_store, m_hold, m_dispatcher, m_ackedDeletes, m_log, replayProbeTimeout, monotonicClock),
      m_life(std::make_shared<Life>(Life{this}))
{
    // A count whose read fails stays 0.
    m_store.refreshCounts();
}

DurableChunkSender::~DurableChunkSender()
{
    m_life.reset();
    m_replay.cancelProbeFallback();
    m_ackedDeletes.flush();
    m_store.storeHeld();
    m_hold.loseRest(m_recordingID);
    // The failures were this recording's; they end with its sender.
    m_store.setStoreFailing(false);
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
    if (m_store.wouldPassBackstop(size))
        m_ackedDeletes.flush();
    if (m_store.wouldPassBackstop(size)) {
        m_droppedChunkCount += 1;
        m_store.noteBoundExceeded();
        if (m_dispatcher.isConnected())
            m_dispatcher.send(chunkNumber, segmentNumber, durationMs, kMimeType, audio);
        return;
    }
    const QueuedChunk chunk{m_recordingID, segmentNumber, chunkNumber, durationMs, kMimeType, audio};
    // What is held goes in first; while any of it stays out, so does this
    // chunk, rather than a second failing write in the same turn.
    bool kept = true;
    const bool heldStored = m_store.storeHeld();
    if (!heldStored)
        m_store.logNotPersisted(chunk);
    if (heldStored && m_store.tryStore(chunk, true)) {
        m_ownChunks.insert({segmentNumber, chunkNumber});
        if (!m_dispatcher.isConnected() && m_store.queuedChunkCount() % 25 == 0) {
            log(QStringLiteral("queue depth: %1 chunk(s) buffered while offline (%2 B)")
                    .arg(QString::number(m_store.queuedChunkCount()), QString::number(m_store.pendingBytes())));
        }
    } else {
        m_droppedChunkCount += 1;
        kept = m_hold.hold(chunk, m_dispatcher.isConnected());
    }
    // Live chunks stream even while a replay waits for its verdict; once the
    // rest of the backlog goes out, they follow it. A chunk neither stored
    // nor held has no page to follow, and goes now.
    if (!m_dispatcher.isConnected())
        return;
    if (!kept || !m_replay.defersLiveChunk(segmentNumber, chunkNumber))
        m_dispatcher.send(chunkNumber, segmentNumber, durationMs, kMimeType, audio);
}

void DurableChunkSender::setStoreWatch(std::function<void(bool)> storeFailingChanged, std::function<void()> holdFull)
{
    m_store.setStoreFailingChanged(std::move(storeFailingChanged));
    m_hold.setHoldFull(std::move(holdFull));
}

bool DurableChunkSender::storeHeld()
{
    return m_store.storeHeld();
}

void DurableChunkSender::replayAfterConnect()
{
    m_replay.start(QStringLiteral("after connect"));
}

void DurableChunkSender::noteReplayRefused()
{
    m_replay.noteRefused();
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
    m_dispatcher.noteAnswered();
    if (!ack.hasChunkAddress) {
        // The zero defaults would name a real chunk; keep everything stored.
        log(QStringLiteral("⚠ ack without a whole chunk_num and segment_number — keeping the queue as it is"));
    } else if (ack.stored.value_or(true)) {
        m_ownChunks.remove({segment, chunk});
        m_acknowledgedSegments.insert(segment);
        m_hold.release(segment, chunk);
        m_ackedDeletes.add(segment, chunk);
    } else {
        log(QStringLiteral(
                "⚠ ack with stored=false for seg=%1 chunk=%2 — keeping the chunk queued; it replays on the next connect")
                .arg(QString::number(segment), QString::number(chunk)));
    }
    m_replay.sendRest();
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
    m_dispatcher.noteAnswered();
    using Remedy = SegmentRejection::Remedy;
    const Remedy remedy = rejection.remedy();
    if (resendsInServerSegment(rejection)) {
        m_ackedDeletes.flush();
        resendInServerSegment(segment, chunk, server);
    } else if (remedy == Remedy::keepQueue) {
        log(QStringLiteral("⚠ segment mismatch without a whole server_current_segment, chunk_num and segment_number "
                           "— keeping the queue as it is"));
    } else if (remedy == Remedy::readdressPending) {
        m_ackedDeletes.flush();
        readdressTail(server);
        return;
    } else {
        m_ackedDeletes.flush();
        m_store.applyRejection(remedy, segment, chunk, server);
        m_ownChunks.remove({segment, chunk});
    }
    m_store.refreshCounts();
    m_replay.sendRest();
}

bool DurableChunkSender::resendsInServerSegment(const SegmentRejection& rejection) const
{
    using Remedy = SegmentRejection::Remedy;
    const Remedy remedy = rejection.remedy();
    // The server's ledger may hold the very bytes at this address without
    // holding this chunk: a recording continued after a crash numbers its
    // chunks from 0 in the segment the earlier run filled, and a second of
    // silence encodes alike in both. Only where this sender's chunks were
    // acknowledged in that segment can the held copy be this one.
    const bool heldCopyIsAnother =
        remedy == Remedy::deleteChunk && !m_acknowledgedSegments.contains(rejection.segmentNumber);
    return (!rejection.recordingID || *rejection.recordingID == m_recordingID) &&
           (remedy == Remedy::strandChunk || heldCopyIsAnother) &&
           rejection.serverCurrentSegment > rejection.segmentNumber &&
           m_ownChunks.contains({rejection.segmentNumber, rejection.chunkNumber});
}

void DurableChunkSender::resendInServerSegment(std::int64_t segmentNumber, std::int64_t chunkNumber, std::int64_t onto)
{
    m_ownChunks.remove({segmentNumber, chunkNumber});
    const std::optional<QueuedChunk> moved = m_store.readdressChunk(segmentNumber, chunkNumber, onto);
    if (!moved)
        return;
    m_ownChunks.insert({onto, chunkNumber});
    log(QStringLiteral("chunk queue: chunk seg=%1 chunk=%2 refused — segment finalized server-side without it, re-sent in "
                       "segment %3")
            .arg(QString::number(segmentNumber), QString::number(chunkNumber), QString::number(onto)));
    if (m_dispatcher.isConnected())
        m_dispatcher.send(*moved);
}

void DurableChunkSender::readdressTail(std::int64_t onto)
{
    const std::int64_t moved = m_store.readdressPending(onto);
    if (moved <= 0)
        return;
    QSet<QPair<std::int64_t, std::int64_t>> own;
    for (const auto& [segment, chunk] : std::as_const(m_ownChunks))
        own.insert({std::min(segment, onto), chunk});
    m_ownChunks = std::move(own);
    log(QStringLiteral("chunk queue: client was ahead of the server — re-addressed ") + ChunkCountText::plural(moved, "chunk") +
        QStringLiteral(" onto segment %1 and re-sent them").arg(onto));
    m_replay.start(QStringLiteral("after re-addressing onto segment %1").arg(onto));
}

QCoro::Task<DrainReport> DurableChunkSender::drain(double timeoutSeconds, CancellationToken token)
{
    const std::weak_ptr<Life> life = m_life;
    Clock& wall = m_wallClock;
    Clock& monotonic = m_monotonicClock;
    const auto deadline = wall.now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));

    // What is held in memory waits like what is stored: both are unacked.
    const auto outstanding = [this] { return m_store.queuedChunkCount() + std::int64_t(m_hold.size()); };
    m_ackedDeletes.flush();
    std::int64_t start = m_store.readPendingCount(m_store.queuedChunkCount());
    start += m_hold.size();
    std::int64_t last = outstanding();
    for (;;) {
        const auto alive = life.lock();
        if (!alive)
            co_return DrainReport{false, last, std::max<std::int64_t>(0, start - last)};
        m_ackedDeletes.flush();
        m_store.settleOwedDeletes();
        m_store.storeHeld();
        m_store.rereadQueuedCount();
        last = outstanding();
        // Chunks the backlog read could not reach are never sent, so
        // waiting for their acks would only wait out the deadline.
        if (last == 0 || m_replay.refused() || m_replay.backlogUnreadable() || wall.now() >= deadline)
            break;
        // Once cancelled, the waits go on uncancellable so the loop neither
        // spins nor ends before one of its conditions.
        const CancellationToken wait = token.isCancelled() ? CancellationToken::none() : token;
        try {
            co_await sleep(monotonic, drainPollInterval, wait);
        } catch (const CancelledError&) {
        }
    }
    m_store.refreshCounts();
    co_return DrainReport{last == 0, outstanding(), std::max<std::int64_t>(0, start - outstanding())};
}

void DurableChunkSender::markPendingFinalize(const std::optional<QString>& userNotes)
{
    m_store.setStatus(QueuedRecordingStatus::pendingFinalize, userNotes);
}

void DurableChunkSender::setResumePending(bool pending)
{
    m_store.setResumePending(pending);
}

void DurableChunkSender::removeRecordingIfEmpty()
{
    m_store.removeRecordingIfEmpty();
}

void DurableChunkSender::discardRecording()
{
    m_store.discardRecording();
}

} // namespace orvane
