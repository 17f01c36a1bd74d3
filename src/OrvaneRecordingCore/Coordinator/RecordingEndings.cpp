/*
 * Holds the endings other than an ordinary stop: discarding, parking for later, pausing at quit,
 * reaching the storage limit and being stopped by the server. Each works on the coordinator's
 * state through a reference, stops the capture first and then settles what happens to the input
 * and the queued audio. After each wait a guarded pointer shows whether the coordinator still
 * exists, and nothing may touch the reference if it does not. Two generation marks keep a
 * recording from completing twice or being stopped remotely twice.
 */
#include "OrvaneRecordingCore/Coordinator/RecordingEndings.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvaneRecordingCore/Capture/RecordingCapturing.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneRecordingCore/Coordinator/RecordingOperationBusy.h"
#include "OrvaneRecordingCore/Running/OfflineSpanLedger.h"

#include <exception>

namespace orvane {

QCoro::Task<void> RecordingEndings::cancel()
{
    RecordingCoordinator& r = m_recording;
    if (!r.m_activeSessionID)
        co_return;
    // Copied, because clearRecordingState empties the member before the delete request needs it.
    const QString sessionID = *r.m_activeSessionID;
    if (r.beginOperation(QStringLiteral("cancel"))) {
        r.log(QStringLiteral("cancel ignored — ") + r.m_operationInFlight.value_or(QStringLiteral("an operation")) +
              QStringLiteral(" is already in flight"));
        co_return;
    }
    const QPointer<RecordingCoordinator> self(&r);
    r.log(QStringLiteral("cancel recording — will delete session=") + sessionID);
    r.m_pause->setIsPaused(false);
    // Blocks reconciliation and the storage backstop, both of which return early on this flag,
    // while the recording is being discarded.
    r.setLocalTerminalInProgress(true);
    if (r.onFinishing)
        r.onFinishing();
    co_await r.stopCapture();
    if (!self)
        co_return;
    // Discarded audio must not come back: the launch recovery and the
    // recovery after a reconnect would otherwise send what stayed queued.
    if (r.m_chunkSender)
        r.m_chunkSender->discardRecording();
    const bool completes = claimCompletion();
    // The local state is cleared before the request, so a slow or failing delete does not keep the
    // recording active here.
    r.clearRecordingState();
    QString failure;
    bool failed = false;
    try {
        co_await r.m_client->deleteSession(sessionID);
    } catch (const std::exception& error) {
        // Only noted here. The coordinator may be gone after the await, so logging waits for the
        // check below.
        failed = true;
        failure = describeError(error);
    }
    if (!self)
        co_return;
    if (failed) {
        r.log(QStringLiteral("deleteSession failed: ") + failure + QStringLiteral(" — session ") + sessionID +
              QStringLiteral(" may linger server-side"));
        r.setLastStatus(QStringLiteral("forkasting feilet — sesjonen kan ligge igjen"));
    } else {
        r.log(QStringLiteral("session ") + sessionID + QStringLiteral(" deleted"));
        r.setLastStatus(QStringLiteral("opptak forkastet"));
    }
    if (completes && r.onCompleted)
        co_await r.onCompleted();
    // The gate stays closed through the delete request and the completion handler, so no other
    // gated operation overlaps them.
    if (self)
        self->endOperation();
}

QCoro::Task<void> RecordingEndings::releaseForLater()
{
    RecordingCoordinator& r = m_recording;
    if (!r.m_activeInputID)
        co_return;
    const QString inputID = *r.m_activeInputID;
    // A busy gate is thrown to the awaiting caller, unlike in cancel, where it is only logged. The
    // check comes before anything has changed, so the other operation goes on undisturbed.
    if (r.m_operationInFlight)
        throw RecordingOperationBusy(*r.m_operationInFlight);
    r.setOperationInFlight(QStringLiteral("release-for-later"));
    const QPointer<RecordingCoordinator> self(&r);
    r.log(QStringLiteral("parking recording ") + inputID + QStringLiteral(" for later"));
    // Capture ends before the server is asked to pause, so no new audio is recorded for an input
    // that is being parked.
    co_await r.stopCapture();
    if (!self)
        co_return;

    std::exception_ptr pauseError;
    QString pauseText;
    try {
        co_await r.m_client->pauseInput(inputID);
    } catch (const std::exception& error) {
        // Keeps the original exception for the rethrow below. A second request is needed first,
        // and C++ does not allow co_await inside a catch handler.
        pauseError = std::current_exception();
        pauseText = describeError(error);
    }
    if (!self)
        co_return;
    if (pauseError) {
        // A refused pause may only mean that the input is paused already, so the server is asked
        // for its view. If that request fails too, the value stays empty and is logged as
        // unreachable.
        std::optional<QString> serverStatus;
        try {
            const InputState state = co_await r.m_client->fetchInputState(inputID);
            serverStatus = state.status;
        } catch (const std::exception&) {
        }
        if (!self)
            co_return;
        // The wanted state has been reached, whoever brought it about, so the refusal is ignored
        // and the release goes on.
        if (serverStatus && *serverStatus == QStringLiteral("paused")) {
            r.log(QStringLiteral("park: pause refused but server already reports paused — proceeding"));
        } else {
            r.log(QStringLiteral("park refused — server says ") + serverStatus.value_or(QStringLiteral("unreachable")) +
                  QStringLiteral(", not paused: ") + pauseText);
            // The gate must be opened before the rethrow, since this path does not reach teardown.
            // The input ID, the sender and the socket stay in place.
            r.endOperation();
            std::rethrow_exception(pauseError);
        }
    }
    r.log(QStringLiteral("input ") + inputID + QStringLiteral(" parked — paused server-side, released locally"));
    // Also clears the operation in flight, so endOperation is not called here. The completion
    // handler does not run, as the recording is parked rather than finished.
    co_await teardown();
}

// Takes no gate, so it runs even if another operation is in flight, and leaves the coordinator's
// state uncleared. A failed pause is only logged.
QCoro::Task<void> RecordingEndings::pauseForTermination()
{
    RecordingCoordinator& r = m_recording;
    if (!r.m_activeInputID)
        co_return;
    const QString inputID = *r.m_activeInputID;
    const QPointer<RecordingCoordinator> self(&r);
    r.log(QStringLiteral("app will terminate — pausing input ") + inputID + QStringLiteral(" via REST"));
    co_await r.stopCapture();
    if (!self)
        co_return;
    QString failure;
    bool failed = false;
    try {
        co_await r.m_client->pauseInput(inputID);
    } catch (const std::exception& error) {
        failed = true;
        failure = describeError(error);
    }
    if (!self)
        co_return;
    if (failed)
        r.log(QStringLiteral("pause on quit failed: ") + failure);
    else
        r.log(QStringLiteral("input ") + inputID + QStringLiteral(" paused for quit"));
}

// Drops the local side of a recording without sending a stop, marking one as owed or claiming
// completion. The queue is neither drained nor discarded here.
QCoro::Task<void> RecordingEndings::teardown()
{
    RecordingCoordinator& r = m_recording;
    const QPointer<RecordingCoordinator> self(&r);
    // Cancelled before the capture stops, so the loops do not react to the capture going away.
    r.m_loops->cancelForTeardown();
    // The local pointer keeps the capture alive until its stop has returned. An error from it is
    // ignored, because the release has to go on either way.
    if (const std::shared_ptr<RecordingCapturing> capture = r.m_capture) {
        try {
            co_await capture->stop();
        } catch (const std::exception&) {
        }
        if (!self)
            co_return;
    }
    if (r.m_socket)
        r.m_socket->disconnect();
    r.setCapture(nullptr);
    r.m_socket.reset();
    r.m_joinGate.reset();
    r.m_chunkSender.reset();
    r.m_loops->releaseAfterTeardown();
    r.setActiveSessionID(std::nullopt);
    r.setActiveInputID(std::nullopt);
    r.setLocalTerminalInProgress(false);
    r.m_pause->setPauseEmitPending(false);
    // Leaves the resume marker in the queue, as clearRecordingState does.
    r.m_pause->setResumeEmitPending(false, false);
    r.m_pause->setLiveStorage(false, false);
    // Opens the gate for whichever operation led here, releaseForLater among them.
    r.setOperationInFlight(std::nullopt);
    r.m_offlineSpans->end();
}

QCoro::Task<void> RecordingEndings::handleStorageBackstop()
{
    RecordingCoordinator& r = m_recording;
    if (!r.m_activeInputID)
        co_return;
    const QString inputID = *r.m_activeInputID;
    // A stop or cancel that has already begun settles the queue itself, and a second ending would
    // interfere with it.
    if (r.m_localTerminalInProgress) {
        r.log(QStringLiteral("storage backstop reached, but a terminal transition is already in flight — ignoring"));
        co_return;
    }
    const QPointer<RecordingCoordinator> self(&r);
    const std::shared_ptr<DurableChunkSender> sender = r.m_chunkSender;
    r.m_pause->setIsPaused(false);
    // Set before the first wait, so a second backstop call in the meantime returns at the check
    // above.
    r.setLocalTerminalInProgress(true);
    r.log(QStringLiteral("⚠ storage backstop reached for ") + inputID + QStringLiteral(" — stopping capture and preserving ") +
          QString::number(sender ? sender->queuedChunkCount() : 0) +
          QStringLiteral(" queued chunk(s) locally; recovery delivers them and the stop (queued pending_finalize)"));
    if (r.onFinishing)
        r.onFinishing();
    co_await r.stopCapture();
    if (!self)
        co_return;
    std::int64_t buffered = 0;
    if (sender) {
        // The input stays open on the server, which still takes the kept
        // audio: the stop is owed, as after a stop that gave up waiting.
        sender->markPendingFinalize(std::nullopt);
        // Counts both the chunks still waiting and those the server never stored: 12 queued and 3
        // stranded give 15. It is read after the capture has stopped, so the last segments are
        // included.
        buffered = sender->queuedChunkCount() + sender->strandedChunkCount();
    }
    // Has to run before the clearing below, which ends the ledger that supplies the start of the
    // span.
    preservedTailOfflineSpan(inputID, buffered);
    r.setLastStatus(QStringLiteral("opptak stoppet — lagringsgrense nådd"));
    const bool completes = claimCompletion();
    r.clearRecordingState();
    if (completes && r.onCompleted)
        co_await r.onCompleted();
}

void RecordingEndings::preservedTailOfflineSpan(const QString& inputID, std::int64_t buffered)
{
    const QDateTime ended = m_recording.now();
    // With no open span the current time serves as both start and end.
    const QDateTime started = m_recording.m_offlineSpans->startedAt().value_or(ended);
    m_recording.reportOfflineSpan(inputID, OfflineSpanLedger::preservedBody(started, ended, buffered));
}

QCoro::Task<void> RecordingEndings::teardownLocally(QString status)
{
    RecordingCoordinator& r = m_recording;
    if (!r.m_activeInputID)
        co_return;
    // A second verdict (a later push, a reconnect's state answer) while the
    // first one still stops the capture changes nothing.
    if (m_remoteStopGeneration == r.m_recordingGeneration)
        co_return;
    // Marked before the first wait, so that a verdict arriving during the capture stop is already
    // turned away.
    m_remoteStopGeneration = r.m_recordingGeneration;
    const QPointer<RecordingCoordinator> self(&r);
    r.m_pause->setIsPaused(false);
    if (r.onFinishing)
        r.onFinishing();
    co_await r.stopCapture();
    if (!self)
        co_return;
    // The server has ended the input itself, so no drain is awaited and no stop is sent or marked
    // as owed.
    r.setLastStatus(QStringLiteral("opptak stoppet fra web (") + status + QStringLiteral(")"));
    const bool completes = claimCompletion();
    r.clearRecordingState();
    if (completes && r.onCompleted)
        co_await r.onCompleted();
}

// Lets just one ending of a recording run the completion handler. If a stop and a remote verdict
// both finish generation 7, the first stores 7 and gets true, and the second finds 7 and gets
// false.
bool RecordingEndings::claimCompletion()
{
    if (m_completedGeneration == m_recording.m_recordingGeneration)
        return false;
    m_completedGeneration = m_recording.m_recordingGeneration;
    return true;
}

QCoro::Task<void> RecordingEndings::completeRecording()
{
    // The state is cleared whether or not the claim succeeds; only the handler depends on it.
    const bool completes = claimCompletion();
    m_recording.clearRecordingState();
    if (completes && m_recording.onCompleted)
        co_await m_recording.onCompleted();
}

} // namespace orvane
