/*
 * Ends a recording from the local side: it stops the capture, gives the queued chunks a bounded
 * time to be delivered, and then chooses how the stop reaches the server. Depending on the drain
 * and the connection, the stop is sent now or left in the queue for recovery. Lost audio is
 * reported next, before the shared state is cleared and the completion handler runs. That order
 * matters, since each step uses what the next one removes. The capture teardown and the clearing
 * of state also serve the other ways a recording can end.
 */
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvaneClient/Realtime/SegmentPump.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/LogText.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvanePlatform/Sleep.h"
#include "OrvaneRecordingCore/Capture/RecordingCapturing.h"
#include "OrvaneRecordingCore/Coordinator/RecordingJoinGate.h"
#include "OrvaneRecordingCore/Coordinator/RecordingTask.h"
#include "OrvaneRecordingCore/Status/PostStopProcessingTracker.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orvane {

namespace {
using namespace std::chrono_literals;

// Pause between two looks at the server status in waitForVerdict; it bounds how late a verdict is
// noticed.
constexpr auto verdictPoll = 100ms;

// Owns copies of the ID and the body, because reportOfflineSpan returns without awaiting it and
// its caller's values may be gone before the request ends.
QCoro::Task<void> reportInBackground(DravikClient* client, QString inputID, OfflineSpanBody body)
{
    try {
        co_await client->reportOfflineSpan(std::move(inputID), std::move(body));
    } catch (const std::exception&) {
        // The client logs its own failures; the report never holds a stop up.
    }
}
} // namespace

QCoro::Task<void> RecordingCoordinator::stop()
{
    if (!m_activeInputID)
        co_return;
    // A value here is a refusal. The gate belongs to the other operation, so this path leaves
    // without calling endOperation.
    if (beginOperation(QStringLiteral("stop"))) {
        log(QStringLiteral("stop ignored — ") + m_operationInFlight.value_or(QStringLiteral("an operation")) +
            QStringLiteral(" is already in flight"));
        co_return;
    }
    const QPointer<RecordingCoordinator> self(this);
    const QString inputID = *m_activeInputID;
    // Keeps the sender alive through the drain and the choice of ending, whatever happens to the
    // member meanwhile.
    const std::shared_ptr<DurableChunkSender> sender = m_chunkSender;
    setIsPaused(false);
    // From here reconcileServerState and handleMemoryHoldFull return early, so neither can change
    // the pause state during the stop.
    setLocalTerminalInProgress(true);
    m_processingTracker->begin();
    logStopCounts(sender.get());
    if (onFinishing)
        onFinishing();

    // Must finish before the drain starts: stopping the capture still produces the last segments,
    // which would otherwise miss it.
    co_await stopCapture();
    if (!self)
        co_return;

    // Stays empty when there is no sender, which decideStopTail receives as a case of its own.
    std::optional<DrainReport> report;
    if (sender) {
        report = co_await sender->drain(stopDrainTimeout);
        if (!self)
            co_return;
    }
    // The connection is judged after the drain, so a link lost during the wait counts as lost.
    switch (decideStopTail(report, connectionUp())) {
    case StopTailDecision::finalize:
        co_await finalizeStop(inputID, sender);
        if (!self)
            co_return;
        break;
    case StopTailDecision::deferFinalize:
        deferStopFinalize(sender.get());
        break;
    case StopTailDecision::stopAndPreserveTail:
        preserveStopTail(inputID, sender.get());
        break;
    }
    // Placed after the chosen ending, because it appends to the status text set there, and before
    // the clearing, which drops the coordinator's sender.
    if (sender)
        reportLostAudio(*sender);
    // Claimed before the handler runs, so that another ending of the same recording does not call
    // it a second time.
    const bool completes = claimCompletion();
    clearRecordingState();
    if (completes && onCompleted)
        co_await onCompleted();
    // The gate opens last, so no other gated operation starts while the completion handler is
    // still at work.
    if (self)
        self->endOperation();
}

void RecordingCoordinator::logStopCounts(const DurableChunkSender* sender)
{
    log(QStringLiteral("stop recording: chunks=") + QString::number(m_chunkCount) + QStringLiteral(" acks=") +
        QString::number(m_ackCount) + QStringLiteral(" bytes=") + QString::number(m_totalBytesSent) + QStringLiteral(" queued=") +
        QString::number(sender ? sender->queuedChunkCount() : 0) + QStringLiteral(" stranded=") +
        QString::number(sender ? sender->strandedChunkCount() : 0));
}

QCoro::Task<void> RecordingCoordinator::finalizeStop(QString inputID, std::shared_ptr<DurableChunkSender> sender)
{
    const QPointer<RecordingCoordinator> self(this);
    log(QStringLiteral("emitting stop event for ") + inputID);
    // Only a stop that a connected socket took counts as delivered; a
    // dropped one would leave the input open on the server while the
    // user is told it is done.
    const bool delivered = m_socket && m_socket->isConnected() && (!m_joinGate || m_joinGate->joined());
    // The stop is handed to the socket even when delivered is false. The flag was taken
    // beforehand, so a connection that drops during the wait below does not change what the user
    // is told.
    if (m_socket)
        m_socket->stop(inputID, std::nullopt);
    // Returns on a verdict or at the deadline without saying which; what follows is the same for
    // both.
    co_await waitForVerdict();
    if (!self)
        co_return;
    if (sender) {
        if (sender->strandedChunkCount() >= 1)
            log(QStringLiteral("⚠ ") + QString::number(sender->strandedChunkCount()) +
                QStringLiteral(" chunk(s) stranded — the server never stored them (salvage)"));
        // The recording leaves local storage only when nothing is queued, so undelivered chunks
        // survive.
        sender->removeRecordingIfEmpty();
    }
    if (delivered) {
        setLastStatus(QStringLiteral("opptak ferdig — fortsett i webappen"));
    } else {
        log(QStringLiteral("⚠ stop not delivered — no connected socket; the input stays open on the server"));
        setLastStatus(QStringLiteral("opptaket ble ikke avsluttet — fullfør det i webappen"));
    }
}

void RecordingCoordinator::deferStopFinalize(DurableChunkSender* sender)
{
    // Records in the queue that the stop is owed. Without this mark recovery could send the chunks
    // but would not know to end the input.
    if (sender)
        sender->markPendingFinalize(std::nullopt);
    log(QStringLiteral("stop deferred — ") + QString::number(sender ? sender->queuedChunkCount() : 0) +
        QStringLiteral(" chunk(s) still unacked, socketConnected=") + boolText(m_socketConnected) +
        QStringLiteral("; queued pending_finalize"));
    setLastStatus(QStringLiteral("opptaket fullføres når nettet er tilbake"));
}

// A connected server that took nothing may be stalled rather than refusing:
// a stop sent now could close the input before the tail reaches it. The tail
// stays queued with the stop owed, and recovery delivers both once the server
// answers, or stops without the tail and keeps it if the server still takes
// nothing then.
void RecordingCoordinator::preserveStopTail(const QString& inputID, DurableChunkSender* sender)
{
    // The timeout is logged in whole seconds with the fraction cut off: 12.9 would appear as 12.
    log(QStringLiteral("⚠ stop give-up for ") + inputID + QStringLiteral(" — ") +
        QString::number(sender ? sender->queuedChunkCount() : 0) + QStringLiteral(" chunk(s) unacked after ") +
        QString::number(qint64(std::trunc(stopDrainTimeout))) +
        QStringLiteral(" s with the socket up and nothing delivered; keeping the tail locally and leaving the stop to "
                       "recovery (queued pending_finalize)"));
    m_processingTracker->notePreservedTail();
    if (sender)
        sender->markPendingFinalize(std::nullopt);
    setLastStatus(QStringLiteral("opptak stoppet — noe lyd ble bevart lokalt"));
}

void RecordingCoordinator::reportLostAudio(DurableChunkSender& sender)
{
    // What is still held in memory dies with the sender at the teardown.
    sender.storeHeld();
    // Counted after storeHeld has had its chance, so held chunks here are those the disk did not
    // take. With 3 lost and 2 still held, the sum is 5.
    const std::int64_t lost = sender.lostChunkCount() + sender.heldChunkCount();
    if (lost < 1)
        return;
    log(QStringLiteral("⚠ audio lost: ") + QString::number(lost) +
        QStringLiteral(" chunk(s) of this recording were neither stored nor delivered"));
    // The text shows the chunk count as seconds, so 5 lost chunks read as 5 s. It extends the
    // status already set, so that one must be in place first.
    setLastStatus(m_lastStatus + QStringLiteral(" — %1 s lyd gikk tapt").arg(lost));
    assign(m_lastLostAudioChunks, qint64(lost), &RecordingCoordinator::lastLostAudioChunksChanged);
}

QCoro::Task<void> RecordingCoordinator::waitForVerdict()
{
    const QPointer<RecordingCoordinator> self(this);
    Clock* monotonic = m_platform.monotonicClock;
    // verdictWait is in seconds, and fractions survive down to the millisecond: 2.5 gives 2500.
    const QDateTime deadline = now().addMSecs(qint64(verdictWait * 1000));
    // The coordinator is checked in every round, because it can be destroyed during the sleep.
    while (self && self->now() < deadline) {
        // The status is written elsewhere while this loop sleeps. Only processing, transcribed and
        // failed end the wait; a paused or active status lets it go on.
        if (const auto& status = self->m_latestServerStatus) {
            const auto kind = status->kind();
            if (kind == InputStatus::processing || kind == InputStatus::transcribed || kind == InputStatus::failed)
                co_return;
        }
        // A cancelled sleep is swallowed and the loop tests the deadline again, so cancelling does
        // not cut the wait short.
        try {
            co_await sleep(*monotonic, verdictPoll);
        } catch (const CancelledError&) {
        }
    }
}

void RecordingCoordinator::preservedTailOfflineSpan(const QString& inputID, std::int64_t buffered)
{
    const QDateTime ended = now();
    // If the ledger has no open span, start and end are the same and the span has zero length.
    const QDateTime started = m_offlineSpans->startedAt().value_or(ended);
    reportOfflineSpan(inputID, OfflineSpanLedger::preservedBody(started, ended, buffered));
}

QCoro::Task<void> RecordingCoordinator::stopCapture()
{
    const QPointer<RecordingCoordinator> self(this);
    // The pump keeps running while the capture stops: the capture's stop
    // flushes the mixer and finishes the encoder, and those last segments are
    // the end of the recording. The pump's loop ends with the stream.
    const std::shared_ptr<RecordingTask> pumpTask = m_segmentPumpTask;
    // Local copies keep both objects alive across the awaits, and allow the comparison with the
    // members further down.
    const std::shared_ptr<RecordingCapturing> capture = m_capture;
    bool stopped = true;
    if (capture) {
        try {
            co_await capture->stop();
        } catch (const std::exception& error) {
            stopped = false;
            if (self)
                self->log(QStringLiteral("capture stop failed: ") + describeError(error));
        }
    }
    if (!self)
        co_return;
    if (stopped)
        log(QStringLiteral("capture stopped"));
    if (pumpTask) {
        // A capture that failed to stop may never finish its stream.
        if (!stopped || !capture)
            pumpTask->cancel();
        // Waiting for the pump means that every segment it still handles has been passed on before
        // the caller turns to the queue.
        co_await pumpTask->finished();
        if (!self)
            co_return;
    }
    // Another ending may have replaced or reset the task during the wait. Only the pump that was
    // waited for is dropped.
    if (m_segmentPumpTask == pumpTask) {
        m_segmentPumpTask.reset();
        m_segmentPump.reset();
    }
    // These loops are cancelled before the values they feed are reset, so that a late round does
    // not fill them again.
    cancelTask(m_levelsTask);
    cancelTask(m_diagnosticsTask);
    cancelTask(m_captureHealthTask);
    setCaptureStalled(false);
    setCaptureSourceHealth({});
    m_lastStallLogAt.reset();
    clearMeters();
    resetActivityGates();
}

void RecordingCoordinator::clearRecordingState()
{
    // Disconnected while the object still exists; the pointer is reset a few lines below.
    if (m_socket)
        m_socket->disconnect();
    cancelTask(m_socketEventsTask);
    cancelTask(m_captureHealthTask);
    setCaptureStalled(false);
    setCaptureSourceHealth({});
    m_lastStallLogAt.reset();
    setCapturedElapsed(0);
    m_socket.reset();
    m_joinGate.reset();
    setCapture(nullptr);
    // Releases only the coordinator's hold. stop() has its own pointer, so the sender lives until
    // that coroutine ends.
    m_chunkSender.reset();
    m_processingTracker->reset();
    assign(m_activeSessionID, std::optional<QString>(), &RecordingCoordinator::activeSessionIDChanged);
    setActiveInputID(std::nullopt);
    // Lowered after the input ID is gone, so nothing that runs in between sees an active input
    // without the terminal flag.
    setLocalTerminalInProgress(false);
    setSocketConnected(false);
    setPauseEmitPending(false);
    // Not persisted: the resume marker in the queue belongs to recovery and must outlive this
    // recording's state.
    setResumeEmitPending(false, false);
    setLiveStorage(false, false);
    m_offlineSpans->end();
}

void RecordingCoordinator::reportOfflineSpan(const QString& inputID, const OfflineSpanBody& body)
{
    if (reportOfflineSpanOverride) {
        reportOfflineSpanOverride(inputID, body);
        return;
    }
    // Not awaited, so a slow server does not delay the caller. Without a client the span goes
    // unreported.
    if (m_client)
        reportInBackground(m_client, inputID, body);
}

} // namespace orvane
