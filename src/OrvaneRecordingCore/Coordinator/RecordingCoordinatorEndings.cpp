/*
 * Ends a recording on the client when it is discarded, parked for later, paused before quitting,
 * halted by the storage limit or stopped remotely. These endings copy the id they need, await
 * stopCapture, and then settle the server side or the kept audio. The coordinator can be destroyed
 * during a suspension, so a QPointer is tested before members are used again. Cancel, the storage
 * backstop and the remote stop call claimCompletion and then clearRecordingState, while parking
 * finishes in teardownSteps without calling onCompleted.
 */
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvaneClient/Realtime/SegmentPump.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvaneRecordingCore/Capture/RecordingCapturing.h"
#include "OrvaneRecordingCore/Coordinator/RecordingJoinGate.h"
#include "OrvaneRecordingCore/Coordinator/RecordingOperationBusy.h"
#include "OrvaneRecordingCore/Coordinator/RecordingTask.h"

#include <exception>

namespace orvane {

// The local recording ends even when the server refuses the delete: that failure is only logged
// and shown in the status, not thrown to the caller.
QCoro::Task<void> RecordingCoordinator::cancel()
{
    if (!m_activeSessionID)
        co_return;
    const QString sessionID = *m_activeSessionID;
    if (beginOperation(QStringLiteral("cancel"))) {
        log(QStringLiteral("cancel ignored — ") + m_operationInFlight.value_or(QStringLiteral("an operation")) +
            QStringLiteral(" is already in flight"));
        co_return;
    }
    const QPointer<RecordingCoordinator> self(this);
    log(QStringLiteral("cancel recording — will delete session=") + sessionID);
    setIsPaused(false);
    // Must be set before the first suspension. While it is true, handleStorageBackstop backs off
    // and finishIfProcessingSettled leaves the ending to this coroutine.
    setLocalTerminalInProgress(true);
    if (onFinishing)
        onFinishing();
    co_await stopCapture();
    if (!self)
        co_return;
    // Discarded audio must not come back: the launch recovery and the
    // recovery after a reconnect would otherwise send what stayed queued.
    if (m_chunkSender)
        m_chunkSender->discardRecording();
    // Claim and reset come before the network request, so a slow or failing delete does not hold
    // up the local release. sessionID is a copy and stays usable after the reset; completes
    // carries the claim over to the callback below.
    const bool completes = claimCompletion();
    clearRecordingState();
    QString failure;
    bool failed = false;
    try {
        co_await m_client->deleteSession(sessionID);
    } catch (const std::exception& error) {
        failed = true;
        failure = describeError(error);
    }
    if (!self)
        co_return;
    if (failed) {
        log(QStringLiteral("deleteSession failed: ") + failure + QStringLiteral(" — session ") + sessionID +
            QStringLiteral(" may linger server-side"));
        setLastStatus(QStringLiteral("forkasting feilet — sesjonen kan ligge igjen"));
    } else {
        log(QStringLiteral("session ") + sessionID + QStringLiteral(" deleted"));
        setLastStatus(QStringLiteral("opptak forkastet"));
    }
    if (completes && onCompleted)
        co_await onCompleted();
    // onCompleted can suspend too, so the pointer is tested again before the operation slot is
    // freed.
    if (self)
        self->endOperation();
}

// Returns quietly without an active input, but throws RecordingOperationBusy when another
// operation holds the slot, and rethrows the pause error when the server does not confirm the
// pause.
QCoro::Task<void> RecordingCoordinator::releaseForLater()
{
    if (!m_activeInputID)
        co_return;
    const QString inputID = *m_activeInputID;
    if (m_operationInFlight)
        throw RecordingOperationBusy(*m_operationInFlight);
    setOperationInFlight(QStringLiteral("release-for-later"));
    const QPointer<RecordingCoordinator> self(this);
    log(QStringLiteral("parking recording ") + inputID + QStringLiteral(" for later"));
    co_await stopCapture();
    if (!self)
        co_return;

    // C++ forbids co_await inside a catch handler, so the error is kept here and the server is
    // asked for its state after the handler has ended.
    std::exception_ptr pauseError;
    QString pauseText;
    try {
        co_await m_client->pauseInput(inputID);
    } catch (const std::exception& error) {
        pauseError = std::current_exception();
        pauseText = describeError(error);
    }
    if (!self)
        co_return;
    if (pauseError) {
        // A refused pause still counts as success if the input is already paused. If this request
        // fails as well, the value stays empty, the log says "unreachable" and the caller gets the
        // original pause error, not the second one.
        std::optional<QString> serverStatus;
        try {
            const InputState state = co_await m_client->fetchInputState(inputID);
            serverStatus = state.status;
        } catch (const std::exception&) {
        }
        if (!self)
            co_return;
        if (serverStatus && *serverStatus == QStringLiteral("paused")) {
            log(QStringLiteral("park: pause refused but server already reports paused — proceeding"));
        } else {
            log(QStringLiteral("park refused — server says ") + serverStatus.value_or(QStringLiteral("unreachable")) +
                QStringLiteral(", not paused: ") + pauseText);
            // The failure path skips teardownSteps, which would otherwise clear the slot, so it
            // has to be freed before the throw. The active input and session are not reset here,
            // although capture has already been stopped.
            endOperation();
            std::rethrow_exception(pauseError);
        }
    }
    log(QStringLiteral("input ") + inputID + QStringLiteral(" parked — paused server-side, released locally"));
    co_await teardownSteps();
}

// Does not consult the operation slot, tear anything down or rethrow: a failed pause is logged and
// the coroutine ends normally.
QCoro::Task<void> RecordingCoordinator::pauseForTermination()
{
    if (!m_activeInputID)
        co_return;
    const QString inputID = *m_activeInputID;
    const QPointer<RecordingCoordinator> self(this);
    log(QStringLiteral("app will terminate — pausing input ") + inputID + QStringLiteral(" via REST"));
    co_await stopCapture();
    if (!self)
        co_return;
    QString failure;
    bool failed = false;
    try {
        co_await m_client->pauseInput(inputID);
    } catch (const std::exception& error) {
        failed = true;
        failure = describeError(error);
    }
    if (!self)
        co_return;
    if (failed)
        log(QStringLiteral("pause on quit failed: ") + failure);
    else
        log(QStringLiteral("input ") + inputID + QStringLiteral(" paused for quit"));
}

QCoro::Task<void> RecordingCoordinator::teardown()
{
    return teardownSteps();
}

// Releases what the recording holds, in order: cancel the tasks, stop the capture, disconnect the
// socket, drop the objects, then reset the state. Cancelling comes first because the capture stop
// can suspend, and the tasks could otherwise go on working with objects about to be dropped.
QCoro::Task<void> RecordingCoordinator::teardownSteps()
{
    const QPointer<RecordingCoordinator> self(this);
    for (auto* task : {&m_segmentPumpTask, &m_socketEventsTask, &m_levelsTask, &m_diagnosticsTask})
        if (*task)
            (*task)->cancel();
    cancelTask(m_captureHealthTask);
    // The local shared_ptr keeps the capture alive across the suspension even if the member
    // changes. A stop that throws is swallowed so that the remaining steps still run.
    if (const std::shared_ptr<RecordingCapturing> capture = m_capture) {
        try {
            co_await capture->stop();
        } catch (const std::exception&) {
        }
        if (!self)
            co_return;
    }
    if (m_socket)
        m_socket->disconnect();
    setCapture(nullptr);
    m_socket.reset();
    m_joinGate.reset();
    m_chunkSender.reset();
    m_segmentPumpTask.reset();
    m_segmentPump.reset();
    m_socketEventsTask.reset();
    m_levelsTask.reset();
    m_diagnosticsTask.reset();
    assign(m_activeSessionID, std::optional<QString>(), &RecordingCoordinator::activeSessionIDChanged);
    setActiveInputID(std::nullopt);
    setLocalTerminalInProgress(false);
    setPauseEmitPending(false);
    setResumeEmitPending(false, false);
    setLiveStorage(false, false);
    // Also frees the slot taken by releaseForLater, which does not call endOperation when parking
    // succeeds.
    setOperationInFlight(std::nullopt);
    m_offlineSpans->end();
}

// Stops capturing but keeps the undelivered audio and records that the server is still owed a
// stop. It yields to a local ending that is already running.
QCoro::Task<void> RecordingCoordinator::handleStorageBackstop()
{
    if (!m_activeInputID)
        co_return;
    const QString inputID = *m_activeInputID;
    if (m_localTerminalInProgress) {
        log(QStringLiteral("storage backstop reached, but a terminal transition is already in flight — ignoring"));
        co_return;
    }
    const QPointer<RecordingCoordinator> self(this);
    // Held locally so that the same sender can be marked and counted after stopCapture has
    // suspended.
    const std::shared_ptr<DurableChunkSender> sender = m_chunkSender;
    setIsPaused(false);
    setLocalTerminalInProgress(true);
    log(QStringLiteral("⚠ storage backstop reached for ") + inputID + QStringLiteral(" — stopping capture and preserving ") +
        QString::number(sender ? sender->queuedChunkCount() : 0) +
        QStringLiteral(" queued chunk(s) locally; recovery delivers them and the stop (queued pending_finalize)"));
    if (onFinishing)
        onFinishing();
    co_await stopCapture();
    if (!self)
        co_return;
    std::int64_t buffered = 0;
    if (sender) {
        // The input stays open on the server, which still takes the kept
        // audio: the stop is owed, as after a stop that gave up waiting.
        sender->markPendingFinalize(std::nullopt);
        // Counted after the capture has stopped, so it can differ from the number logged above,
        // which covers queued chunks alone. With 3 queued and 2 stranded chunks, the offline span
        // gets 5.
        buffered = sender->queuedChunkCount() + sender->strandedChunkCount();
    }
    preservedTailOfflineSpan(inputID, buffered);
    setLastStatus(QStringLiteral("opptak stoppet — lagringsgrense nådd"));
    const bool completes = claimCompletion();
    clearRecordingState();
    if (completes && onCompleted)
        co_await onCompleted();
}

QCoro::Task<void> RecordingCoordinator::teardownLocally(QString status)
{
    if (!m_activeInputID)
        co_return;
    // A second verdict (a later push, a reconnect's state answer) while the
    // first one still stops the capture changes nothing.
    if (m_remoteStopGeneration == m_recordingGeneration)
        co_return;
    // Set before the first suspension so that a second call for the same recording returns early.
    // Storing the generation instead of a flag means a recording with another generation is not
    // blocked by it.
    m_remoteStopGeneration = m_recordingGeneration;
    const QPointer<RecordingCoordinator> self(this);
    setIsPaused(false);
    if (onFinishing)
        onFinishing();
    co_await stopCapture();
    if (!self)
        co_return;
    setLastStatus(QStringLiteral("opptak stoppet fra web (") + status + QStringLiteral(")"));
    const bool completes = claimCompletion();
    clearRecordingState();
    if (completes && onCompleted)
        co_await onCompleted();
}

// Lets one ending per recording generation call onCompleted. With generation 7 and 6 last
// completed, the first caller stores 7 and gets true; a second caller finds 7 equal to 7 and gets
// false. Callers claim before clearRecordingState and keep the result across later suspensions.
bool RecordingCoordinator::claimCompletion()
{
    if (m_completedGeneration == m_recordingGeneration)
        return false;
    m_completedGeneration = m_recordingGeneration;
    return true;
}

QCoro::Task<void> RecordingCoordinator::completeRecording()
{
    const bool completes = claimCompletion();
    clearRecordingState();
    if (completes && onCompleted)
        co_await onCompleted();
}

} // namespace orvane
