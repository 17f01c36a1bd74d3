/*
 * Tracks one open offline span and at most one running replay, and builds the report bodies for
 * them. disconnected() opens a span, and close() either reports it, hands it out as a Replay or
 * holds it. The caller drains the backlog and must then call replayEnded(), since until then every
 * later span is held. When that returns closeAgain, close() has to be called once more for the
 * held span.
 */
#include "OrvaneRecordingCore/Running/OfflineSpanLedger.h"

#include "OrvaneRecordingCore/Running/OfflineSpanOutcome.h"

#include <algorithm>

namespace orvane {

namespace {

const QString disconnectTrigger = QStringLiteral("socket_disconnect");

} // namespace

bool OfflineSpanLedger::disconnected(const QDateTime& now, bool inputActive)
{
    // A second disconnect keeps the first start, so the span covers the whole gap.
    if (!inputActive || m_startedAt)
        return false;
    m_startedAt = now;
    return true;
}

OfflineSpanLedger::Closing OfflineSpanLedger::close(const QDateTime& now, bool inputActive,
                                                    std::optional<std::int64_t> queuedChunkCount, std::int64_t replayedBaseline)
{
    if (!m_startedAt)
        return {};
    // Checked before inputActive, so a span that closes during a replay is held even if the input
    // has just ended.
    if (m_replayInFlight) {
        // Each reconnect during the replay moves the held span's end.
        m_blockedSpanEndedAt = now;
        return {Closing::Kind::heldForReplay, std::nullopt, std::nullopt};
    }
    if (!inputActive)
        return {Closing::Kind::noInput, std::nullopt, std::nullopt};
    const QDateTime startedAt = *m_startedAt;
    m_startedAt.reset();
    if (!queuedChunkCount)
        return {Closing::Kind::reportNow, unbufferedBody(startedAt, now), std::nullopt};
    m_replayInFlight = true;
    // A held span ends at its last reconnect, not when the replay let it go: reconnected at
    // 10:00:50 and released at 10:01:10, it ends at 10:00:50.
    const QDateTime endedAt = m_blockedSpanEndedAt.value_or(now);
    m_blockedSpanEndedAt.reset();
    return {Closing::Kind::replay, std::nullopt, Replay{startedAt, endedAt, *queuedChunkCount, replayedBaseline}};
}

OfflineSpanLedger::ReplayEnd OfflineSpanLedger::replayEnded(const Replay& replay, std::int64_t replayedTotalNow,
                                                            const QDateTime& replayStartedAt, const QDateTime& replayEndedAt,
                                                            bool socketConnected)
{
    // Cleared first, so that the close() asked for by closeAgain is not held again. Without a
    // connection the open span waits for the next connect.
    m_replayInFlight = false;
    return {replayedBody(replay, replayedTotalNow, replayStartedAt, replayEndedAt), m_startedAt.has_value() && socketConnected};
}

void OfflineSpanLedger::clear()
{
    m_startedAt.reset();
    m_replayInFlight = false;
    m_blockedSpanEndedAt.reset();
}

std::int64_t OfflineSpanLedger::wholeMilliseconds(const QDateTime& from, const QDateTime& to)
{
    // A wall clock set back during the span would give a negative length; it becomes 0.
    return std::max<std::int64_t>(0, from.msecsTo(to));
}

OfflineSpanBody OfflineSpanLedger::unbufferedBody(const QDateTime& startedAt, const QDateTime& endedAt)
{
    OfflineSpanBody body;
    body.offlineStartedAt = startedAt;
    body.offlineEndedAt = endedAt;
    body.offlineDurationMs = wholeMilliseconds(startedAt, endedAt);
    body.trigger = disconnectTrigger;
    body.chunksBuffered = 0;
    // The absent replay count makes this "stopped_preserved". Passing 0 instead would claim
    // "replayed", because nothing was buffered.
    body.outcome = OfflineSpanOutcome::forSpan(0, std::nullopt);
    return body;
}

OfflineSpanBody OfflineSpanLedger::preservedBody(const QDateTime& startedAt, const QDateTime& endedAt,
                                                 std::int64_t chunksBuffered)
{
    // The replay count and replay duration are not filled in, as no live replay took place. The
    // outcome is fixed rather than derived from the counts.
    OfflineSpanBody body;
    body.offlineStartedAt = startedAt;
    body.offlineEndedAt = endedAt;
    body.offlineDurationMs = wholeMilliseconds(startedAt, endedAt);
    body.outcome = QStringLiteral("stopped_preserved");
    body.trigger = disconnectTrigger;
    body.chunksBuffered = chunksBuffered;
    return body;
}

OfflineSpanBody OfflineSpanLedger::replayedBody(const Replay& replay, std::int64_t replayedTotalNow,
                                                const QDateTime& replayStartedAt, const QDateTime& replayEndedAt)
{
    OfflineSpanBody body;
    body.offlineStartedAt = replay.spanStartedAt;
    body.offlineEndedAt = replay.spanEndedAt;
    body.offlineDurationMs = wholeMilliseconds(replay.spanStartedAt, replay.spanEndedAt);
    body.trigger = disconnectTrigger;
    body.chunksBuffered = replay.chunksBuffered;
    // The sender's total also counts replays of earlier backlogs; only this
    // span's buffered chunks are its own.
    body.chunksReplayed =
        std::clamp<std::int64_t>(replayedTotalNow - replay.replayedBaseline, 0, std::max<std::int64_t>(0, replay.chunksBuffered));
    body.replayDurationMs = wholeMilliseconds(replayStartedAt, replayEndedAt);
    // Any replayed chunk gives "replayed", so 1 of 10 is enough; 0 of 10 gives
    // "stopped_preserved". Known losses are applied separately by withLoss().
    body.outcome = OfflineSpanOutcome::forSpan(replay.chunksBuffered, body.chunksReplayed);
    return body;
}

OfflineSpanBody OfflineSpanLedger::withLoss(OfflineSpanBody body, std::int64_t chunksLost)
{
    if (chunksLost < 1)
        return body;
    // Only the claim of a full replay is withdrawn; the chunk counts stay as reported.
    if (body.outcome == QStringLiteral("replayed"))
        body.outcome = QStringLiteral("stopped_preserved");
    return body;
}

QString OfflineSpanLedger::durabilityOffLine()
{
    return QStringLiteral("⚠ offline window ended with durability off — 0 chunks buffered; audio in the gap is unrecoverable");
}

QString OfflineSpanLedger::stillDrainingLine(std::int64_t pending)
{
    return QStringLiteral("offline span reported with the queue still draining — ") + QString::number(pending) +
           QStringLiteral(" chunk(s) pending; they retry on the next verdict or connect");
}

} // namespace orvane
