/*
 * Applies socket events to the live recording. handleSocketEvent hands each recognised event to
 * its handler, and acks, segment rejections, statuses and job updates must first match the active
 * recording or session. Statuses may pause, resume or stop the recording through
 * RemoteStatusAction, and together with job updates they feed the processing tracker. Once the
 * tracker is finished, the recording is completed unless a local ending is still running. Both
 * that completion and a remote stop run as coroutines that the handlers start without awaiting.
 */
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvaneClient/Realtime/SegmentPump.h"
#include "OrvaneRecordingCore/Status/PostStopProcessingTracker.h"
#include "OrvaneRecordingCore/Coordinator/RecordingJoinGate.h"
#include "OrvaneRecordingCore/Coordinator/RecordingProgressLog.h"
#include "OrvaneRecordingCore/Running/RemoteStatusAction.h"
#include "OrvaneRecordingCore/Running/SocketEventFilter.h"

namespace orvane {

namespace {

// Log text only: a missing status becomes "-", so the line keeps its shape.
QString jobStatusWord(const std::optional<JobStatus>& status)
{
    if (!status)
        return QStringLiteral("-");
    return status->rawValue();
}

} // namespace

void RecordingCoordinator::handleSocketEvent(const OrvaneSocket::Event& event,
                                             const std::shared_ptr<OrvaneSocket>& socket)
{
    // A socket of an earlier recording may still deliver what it had queued.
    if (socket != m_socket)
        return;
    // Each as call yields null unless the event holds that type, so the first match wins and an
    // event of no listed type is dropped without a log line.
    if (event.as<OrvaneSocket::Event::Connected>())
        handleConnected();
    else if (const auto* disconnected = event.as<OrvaneSocket::Event::Disconnected>())
        handleDisconnected(disconnected->reason);
    else if (const auto* ack = event.as<OrvaneSocket::Event::Ack>())
        handleAck(ack->delivery);
    else if (const auto* mismatch = event.as<OrvaneSocket::Event::SegmentMismatch>())
        handleSegmentMismatch(mismatch->rejection);
    else if (const auto* clientError = event.as<OrvaneSocket::Event::ClientError>())
        log(QStringLiteral("socket: ") + clientError->message);
    else if (const auto* serverError = event.as<OrvaneSocket::Event::ServerError>())
        handleServerError(serverError->message, serverError->code);
    else if (const auto* status = event.as<OrvaneSocket::Event::Status>())
        handleStatus(status->status, status->inputID);
    else if (const auto* update = event.as<OrvaneSocket::Event::JobUpdate>())
        handleJobUpdate(*update);
}

// The connected flag is set before the join gate is asked to join. Without a successful join
// nothing is replayed, but the offline span is closed and reconciliation started regardless.
void RecordingCoordinator::handleConnected()
{
    setSocketConnected(true);
    setLastStatus(QStringLiteral("socket connected"));
    // Read before the replay starts, so that closeOfflineSpan receives the total as it stood
    // before this connection resent anything.
    const std::int64_t replayedBaseline = m_chunkSender ? m_chunkSender->replayedChunkTotal() : 0;
    // "join" first, on every connection: the server files chunks only for a
    // joined room, and a reconnect is a new room membership. The replay
    // follows the join.
    if (m_joinGate)
        m_joinGate->connectionLost();
    // The gate was reset just above even though the socket is up: a join remembered from the
    // previous connection does not count for this one.
    if (m_joinGate && m_joinGate->joinIfConnected() && m_chunkSender)
        m_chunkSender->replayAfterConnect();
    closeOfflineSpan(replayedBaseline);
    startReconciliation();
}

void RecordingCoordinator::handleDisconnected(const QString& reason)
{
    setSocketConnected(false);
    setLastStatus(QStringLiteral("socket disconnected: ") + reason);
    // Withdraws the join at once, so the gate does not treat the room as joined while the socket
    // is down.
    if (m_joinGate)
        m_joinGate->connectionLost();
    m_offlineSpans.disconnected(now(), m_activeInputID.has_value());
}

// An ack for another recording is logged and dropped before it reaches the sender or the counter,
// so m_ackCount reflects this recording's acks.
void RecordingCoordinator::handleAck(const AckDelivery& delivery)
{
    if (!SocketEventFilter::belongsToRecording(delivery.recordingID, m_activeInputID)) {
        log(SocketEventFilter::ignoredAckLine(delivery.recordingID.value_or(QString())));
        return;
    }
    if (m_chunkSender)
        m_chunkSender->handleAck(delivery);
    assign(m_ackCount, m_ackCount + 1, &RecordingCoordinator::ackCountChanged);
    // ackLine may return nothing, in which case the ack is counted without being logged.
    if (const auto line = RecordingProgressLog::ackLine(m_ackCount, delivery.segmentNumber, delivery.chunkNumber))
        log(*line);
}

// Brings sender and pump back in line with the server after a refused chunk. The sender hears of
// the rejection even when the server did not name its current segment; the pump is then left where
// it is.
void RecordingCoordinator::handleSegmentMismatch(const SegmentRejection& rejection)
{
    if (!SocketEventFilter::belongsToRecording(rejection.recordingID, m_activeInputID)) {
        log(SocketEventFilter::ignoredRejectionLine(rejection.recordingID.value_or(QString())));
        return;
    }
    log(RecordingProgressLog::segmentMismatchLine(rejection.serverCurrentSegment, rejection.chunkNumber,
                                                  rejection.segmentFinalized, rejection.segmentNumber));
    if (m_chunkSender)
        m_chunkSender->handleRejection(rejection);
    // Without the server's segment there is nothing to move to.
    if (m_segmentPump && rejection.hasServerCurrentSegment) {
        // The direction depends on the refused chunk's segment. For a chunk of segment 4, a server
        // at 6 advances the pump to 6 and a server at 2 rewinds it to 2; a server also at 4 takes
        // the advance branch.
        if (rejection.serverCurrentSegment >= rejection.segmentNumber)
            m_segmentPump->advanceSegment(rejection.serverCurrentSegment);
        else
            m_segmentPump->rewindSegment(rejection.serverCurrentSegment);
    }
    setLastStatus(QStringLiteral("resynkroniserer segment"));
}

void RecordingCoordinator::handleServerError(const QString& message, const std::optional<QString>& code)
{
    QString line = QStringLiteral("server error: ") + message;
    if (code)
        line += QStringLiteral(" [code=") + *code + QStringLiteral("]");
    log(line);
    setLastStatus(QStringLiteral("error: ") + message);
    // Done for any server error, whatever its code, while reconciliation below needs the code
    // "state_conflict". An error without a code therefore does not start it.
    if (m_chunkSender)
        m_chunkSender->noteReplayRefused();
    if (code && *code == QStringLiteral("state_conflict"))
        startReconciliation();
}

void RecordingCoordinator::handleStatus(const InputStatus& status, const QString& inputID)
{
    // The socket has joined only the live recording's room, but a push that
    // names another input must never pause, end or settle this recording.
    if (!RemoteStatusAction::concernsLiveRecording(inputID, m_activeInputID)) {
        log(SocketEventFilter::ignoredStatusLine(inputID));
        return;
    }
    setLastStatus(QStringLiteral("server status: ") + status.rawValue());
    if (status.kind() == InputStatus::unknown)
        log(QStringLiteral("unmodelled input status from server: ") + status.rawValue() +
            QStringLiteral(" — no local action"));
    // The old status is passed in for comparison before it is replaced. A stale echo returns false
    // and is not stored, so the next push is still compared with the last accepted status.
    if (handleRemoteStatus(status, m_latestServerStatus))
        m_latestServerStatus = status;
    // Once the tracker has finished, later statuses can still pause or stop the recording above,
    // but they do not trigger completion again.
    if (m_processingTracker->isFinished())
        return;
    m_processingTracker->applyInputStatus(status);
    finishIfProcessingSettled(QStringLiteral("input_status=") + status.rawValue());
}

void RecordingCoordinator::handleJobUpdate(const OrvaneSocket::Event::JobUpdate& update)
{
    // An update without a session id cannot be told apart from another
    // recording's, and it could settle the tracker of this one.
    if (!SocketEventFilter::jobUpdateBelongsToRecording(update.sessionID, m_activeSessionID)) {
        log(SocketEventFilter::ignoredJobUpdateLine(update.sessionID));
        return;
    }
    // The tracker gets the update even if the note id or status is missing; the logging and
    // callback below need both.
    m_processingTracker->applyJobUpdate(update.noteID, update.processingStep, update.status);
    if (update.noteID && update.status) {
        const QString jobType = update.jobType.value_or(QStringLiteral("note"));
        if (update.status->kind() == JobStatus::completed) {
            log(QStringLiteral("note ") + *update.noteID + QStringLiteral(" completed (") + jobType +
                QStringLiteral(")"));
            // Called before finishIfProcessingSettled, which may start the completion and reset
            // the recording whose session id is passed here.
            if (m_activeSessionID && onNoteCompleted)
                onNoteCompleted(*m_activeSessionID, *update.noteID);
        } else if (update.status->kind() == JobStatus::failed) {
            log(QStringLiteral("note ") + *update.noteID + QStringLiteral(" failed: ") +
                update.error.value_or(QStringLiteral("unknown")) + QStringLiteral(" (") + jobType +
                QStringLiteral(")"));
        }
    }
    finishIfProcessingSettled(QStringLiteral("job_update note=") + update.noteID.value_or(QStringLiteral("-")) +
                              QStringLiteral(" status=") + jobStatusWord(update.status));
}

// Called after each change to the tracker; cause is used for the log line alone.
void RecordingCoordinator::finishIfProcessingSettled(const QString& cause)
{
    if (!m_processingTracker->isFinished())
        return;
    log(QStringLiteral("processing finished (") + cause + QStringLiteral(")"));
    // A stop that is still running ends the recording itself, once its tail
    // is delivered or kept; resetting under it would drop its "stop".
    if (m_localTerminalInProgress)
        return;
    // The returned task is dropped on purpose: a QCoro task runs on without its handle, and this
    // handler cannot await. The coordinator is passed as a QPointer because it may be destroyed
    // before the coroutine ends.
    processingFinishedTask(QPointer<RecordingCoordinator>(this));
}

QCoro::Task<void> RecordingCoordinator::processingFinishedTask(QPointer<RecordingCoordinator> self)
{
    if (!self)
        co_return;
    co_await self->completeRecording();
}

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

// The input id alone is not enough: the same input recorded under a new generation gives false, as
// does having no active input.
bool RecordingCoordinator::isSameRecording(std::uint64_t generation, const QString& inputID) const
{
    return m_recordingGeneration == generation && m_activeInputID && *m_activeInputID == inputID;
}

// The result tells handleStatus whether to remember the status, not whether anything was done: a
// status that needs no action returns true, and a dropped echo is the case that returns false.
bool RecordingCoordinator::handleRemoteStatus(const InputStatus& status, const std::optional<InputStatus>& previous)
{
    // The decision also weighs the local pause state, a running local ending and the time of the
    // last local pause change, so the same status can lead to different actions.
    const RemoteStatusAction action =
        RemoteStatusAction::from(status, previous, m_activeInputID.has_value(), m_isPaused,
                                 m_localTerminalInProgress, m_lastLocalPauseChangeAt, now());
    switch (action.kind) {
    case RemoteStatusAction::Kind::none:
        return true;
    case RemoteStatusAction::Kind::ignoreStaleEcho:
        log(QStringLiteral("stale pause/resume echo from server (status=") + status.rawValue() +
            QStringLiteral(") — dropped, the local action is newer"));
        return false;
    case RemoteStatusAction::Kind::mirrorPause:
        log(QStringLiteral("remote pause from server — mirroring in app"));
        if (m_segmentPump)
            m_segmentPump->pause();
        // The pump is paused before the flag changes, and a resume still waiting to be emitted is
        // withdrawn so that it does not undo the pause just mirrored.
        setIsPaused(true);
        setResumeEmitPending(false, true);
        return true;
    case RemoteStatusAction::Kind::mirrorResume:
        log(QStringLiteral("remote resume from server — mirroring in app"));
        if (m_segmentPump)
            m_segmentPump->resume();
        setIsPaused(false);
        return true;
    case RemoteStatusAction::Kind::teardownLocally:
        log(QStringLiteral("remote stop from server (status=") + action.reason +
            QStringLiteral(") — tearing down capture for ") + m_activeInputID.value_or(QString()));
        // Started without awaiting, so the status is stored and passed to the tracker while the
        // capture may still be stopping. Repeated stop verdicts are absorbed by the generation
        // check in teardownLocally.
        remoteStopTask(QPointer<RecordingCoordinator>(this), action.reason);
        return true;
    }
    return true;
}

// Takes both arguments by value so that they live in the coroutine frame; a reference to the
// action's reason could dangle once handleRemoteStatus has returned.
QCoro::Task<void> RecordingCoordinator::remoteStopTask(QPointer<RecordingCoordinator> self, QString reason)
{
    if (!self)
        co_return;
    co_await self->teardownLocally(reason);
}

} // namespace orvane
