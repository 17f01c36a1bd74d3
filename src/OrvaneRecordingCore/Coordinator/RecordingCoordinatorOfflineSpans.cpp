/*
 * Closes the span for which the running recording was offline, and squares local state with the
 * server's after a reconnect. closeOfflineSpan asks the ledger what the span amounts to, then
 * either reports it at once or hands it to a coroutine that drains the chunk queue first and
 * reports afterwards. Reconciliation fetches the input's status, and applyServerState either
 * adopts it or asks its caller for a teardown. Both paths carry the input ID and the recording
 * generation across their suspension, because the recording may have ended or been replaced by the
 * time they resume.
 */
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvaneClient/Realtime/SegmentPump.h"
#include "OrvaneRecordingCore/Coordinator/DescribeError.h"
#include "OrvaneRecordingCore/Coordinator/StreamWorkerEnsureDecision.h"

#include <exception>

namespace orvane {

void RecordingCoordinator::closeOfflineSpan(std::int64_t replayedBaseline)
{
    // Left empty when there is no sender, so the ledger can tell a missing queue from a queue that
    // holds zero chunks.
    std::optional<std::int64_t> queued;
    if (m_chunkSender)
        queued = m_chunkSender->queuedChunkCount();
    OfflineSpanLedger::Closing closing =
        m_offlineSpans.close(now(), m_activeInputID.has_value(), queued, replayedBaseline);
    switch (closing.kind) {
    case OfflineSpanLedger::Closing::Kind::nothing:
    case OfflineSpanLedger::Closing::Kind::heldForReplay:
    case OfflineSpanLedger::Closing::Kind::noInput:
        return;
    case OfflineSpanLedger::Closing::Kind::reportNow: {
        log(OfflineSpanLedger::durabilityOffLine());
        // The input ID is dereferenced unchecked here and in the replay case, so the ledger must
        // answer noInput or nothing whenever it was told that no input is active.
        reportOfflineSpan(*m_activeInputID, *closing.body);
        return;
    }
    case OfflineSpanLedger::Closing::Kind::replay:
        // The task is not awaited. The shared pointer keeps the sender alive through the drain
        // even if the coordinator drops its own, and the generation marks which recording the span
        // came from.
        drainAndReportOfflineSpan(QPointer<RecordingCoordinator>(this), m_chunkSender, offlineSpanDrainTimeout,
                                  *closing.replay, *m_activeInputID, m_recordingGeneration);
        return;
    }
}

// Takes its arguments by value because the coroutine frame outlives the caller's locals, among
// them the closing that holds the replay.
QCoro::Task<void> RecordingCoordinator::drainAndReportOfflineSpan(QPointer<RecordingCoordinator> self,
                                                                  std::shared_ptr<DurableChunkSender> sender,
                                                                  double timeout, OfflineSpanLedger::Replay replay,
                                                                  QString inputID, std::uint64_t generation)
{
    if (!self)
        co_return;
    // Read before the drain, so that the reported replay times cover the whole wait.
    const QDateTime replayStartedAt = self->now();
    const DrainReport report = co_await sender->drain(timeout);
    // The drain can outlast the coordinator, and without it nobody is left to report through.
    if (!self)
        co_return;
    self->finishOfflineSpanReplay(*sender, replay, inputID, generation, replayStartedAt, report.drained);
}

void RecordingCoordinator::finishOfflineSpanReplay(const DurableChunkSender& sender,
                                                   const OfflineSpanLedger::Replay& replay, const QString& inputID,
                                                   std::uint64_t generation, const QDateTime& replayStartedAt,
                                                   bool drained)
{
    const QDateTime replayEndedAt = now();
    // The span belongs to its own input whatever happened meanwhile, so it
    // is still reported; the ledger and the queue notice are the live
    // recording's, and a teardown or a new recording has replaced them.
    if (!isSameRecording(generation, inputID)) {
        // Builds the body without touching m_offlineSpans, which by now may describe another
        // recording.
        reportOfflineSpan(inputID, OfflineSpanLedger::replayedBody(replay, sender.replayedChunkTotal(),
                                                                   replayStartedAt, replayEndedAt));
        return;
    }
    // The connection state is read now rather than before the drain, since the link may have
    // dropped again during the replay.
    OfflineSpanLedger::ReplayEnd end = m_offlineSpans.replayEnded(replay, sender.replayedChunkTotal(), replayStartedAt,
                                                                  replayEndedAt, connectionUp());
    // The report goes out even when the drain timed out; the line logged below then tells how many
    // chunks still wait.
    reportOfflineSpan(inputID, end.body);
    if (!drained)
        log(OfflineSpanLedger::stillDrainingLine(sender.queuedChunkCount()));
    // Comes after the report, because closing again can start a further drain. The sender's total
    // so far becomes the new baseline: after 40 replayed chunks, the next closing is given 40.
    if (end.closeAgain)
        closeOfflineSpan(sender.replayedChunkTotal());
}

void RecordingCoordinator::startReconciliation()
{
    // Runs on its own; the event loop goes on to the next event meanwhile.
    reconcileServerState();
}

QCoro::Task<void> RecordingCoordinator::reconcileServerState()
{
    const QPointer<RecordingCoordinator> self(this);
    // While a local stop or cancel is under way the server's answer must not change the state, so
    // nothing is fetched.
    if (m_localTerminalInProgress || !m_activeInputID || !m_client)
        co_return;
    // Copied before the request, because a teardown can reset the member while the answer is on
    // its way.
    const QString inputID = *m_activeInputID;
    const std::uint64_t generation = m_recordingGeneration;
    InputState state;
    // The outcome is only noted inside the try block and acted on after the staleness check, so a
    // failed request for a recording that has since ended is not logged either.
    bool fetched = false;
    QString failure;
    try {
        state = co_await m_client->fetchInputState(inputID);
        fetched = true;
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    // The answer is about one recording: a stop, teardown or new recording
    // while it was on its way makes it stale.
    if (!self || !self->isSameRecording(generation, inputID) || self->m_localTerminalInProgress)
        co_return;
    if (!fetched) {
        self->log(QStringLiteral("reconcileServerState failed: ") + failure);
        co_return;
    }
    const InputStatus status = InputStatus::fromRawValue(state.status);
    // False means the status was handled in place, or called for nothing, and the recording goes
    // on.
    if (!self->applyServerState(inputID, status))
        co_return;
    self->log(QStringLiteral("server moved ahead while we were offline — tearing down"));
    co_await self->teardownLocally(status.rawValue());
}

// Returns true only when the server has left the recording phase, which tells the caller to tear
// down. In the other cases it changes the local pause state where that differs and returns false.
bool RecordingCoordinator::applyServerState(const QString& inputID, const InputStatus& status)
{
    log(QStringLiteral("socket reconnected — REST says input ") + inputID + QStringLiteral(" status=") +
        status.rawValue() + QStringLiteral("; local isPaused=") +
        (m_isPaused ? QStringLiteral("true") : QStringLiteral("false")));
    switch (status.kind()) {
    case InputStatus::processing:
    case InputStatus::transcribed:
    case InputStatus::failed:
    case InputStatus::cancelled:
        return true;
    case InputStatus::paused:
        // The server still says paused because the user resumed while offline and that resume was
        // never delivered. Local state wins: with m_isPaused false and m_resumeEmitPending true,
        // the resume is sent and the recording keeps running.
        if (!m_isPaused && m_resumeEmitPending) {
            log(QStringLiteral("undelivered offline resume — pushing it instead of adopting the stale pause"));
            if (m_socket)
                m_socket->resume(inputID);
            // In memory only: the queue keeps its resume marker for recovery.
            setResumeEmitPending(false, false);
            // The pushed resume makes the input active again on the server.
            if (StreamWorkerEnsureDecision::shouldEnsure(InputStatus(InputStatus::active)))
                ensureStreamWorker(inputID);
        } else if (!m_isPaused) {
            // Here no local resume is owed, so the pause came from elsewhere and is adopted. The
            // pump is paused as well as the flag, as in a local pause, but no pause is sent back.
            log(QStringLiteral("remote pause reconciled on reconnect"));
            if (m_segmentPump)
                m_segmentPump->pause();
            setIsPaused(true);
        }
        // Kept for waitForVerdict, which polls this member during a stop.
        m_latestServerStatus = status;
        return false;
    case InputStatus::active:
        // An active input means no resume is owed any more, so the marker is cleared in the queue
        // too, not just in memory.
        setResumeEmitPending(false, true);
        if (m_isPaused) {
            log(QStringLiteral("remote resume reconciled on reconnect"));
            // Clears the pump's pause as the cancelled-pause path in togglePause does. The server
            // is already active, so no resume is sent.
            if (m_segmentPump)
                m_segmentPump->clearPause();
            setIsPaused(false);
        }
        m_latestServerStatus = status;
        if (StreamWorkerEnsureDecision::shouldEnsure(status))
            ensureStreamWorker(inputID);
        return false;
    case InputStatus::completed:
    case InputStatus::purged:
    case InputStatus::unrecoverable:
    case InputStatus::unknown:
        return false;
    }
    return false;
}

void RecordingCoordinator::ensureStreamWorker(const QString& inputID)
{
    // When an override is set it replaces the request entirely, and the client is not used.
    if (ensureStreamWorkerOverride) {
        ensureStreamWorkerOverride(inputID);
        return;
    }
    if (m_client)
        ensureStreamWorkerTask(m_client, inputID);
}

QCoro::Task<void> RecordingCoordinator::ensureStreamWorkerTask(DravikClient* client, QString inputID)
{
    try {
        co_await client->ensureStreamWorker(std::move(inputID));
    } catch (const std::exception&) {
        // Only informs the server; the next reconnect asks again.
    }
}

} // namespace orvane
