/*
 * Applies the events of the live recording's socket to the coordinator: its connection state,
 * chunk sender, segment pump, pause state and processing tracker. Every event enters through
 * handle(), which drops those of another socket and passes the rest to one handler. A connect
 * joins the room, replays the backlog, closes the offline span and then asks the server over REST
 * for the input's state. Pushed statuses and that answer can each pause, resume or tear down the
 * local recording, and a settled tracker completes it. Longer work runs in coroutines that hold a
 * guarded pointer to the coordinator, since it may be gone when they resume.
 */
#include "OrvaneRecordingCore/Running/RecordingSocketEvents.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvaneClient/Realtime/SegmentPump.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneRecordingCore/Coordinator/RecordingEndings.h"
#include "OrvaneRecordingCore/Coordinator/RecordingJoinGate.h"
#include "OrvaneRecordingCore/Coordinator/RecordingProgressLog.h"
#include "OrvaneRecordingCore/Coordinator/StreamWorkerEnsureDecision.h"
#include "OrvaneRecordingCore/Running/RecordingOfflineSpans.h"
#include "OrvaneRecordingCore/Running/RemoteStatusAction.h"
#include "OrvaneRecordingCore/Running/SocketEventFilter.h"
#include "OrvaneRecordingCore/Status/PostStopProcessingTracker.h"

#include <exception>

namespace orvane {

namespace {

// Gives log lines a dash when the update carried no status.
QString jobStatusWord(const std::optional<JobStatus>& status)
{
    if (!status)
        return QStringLiteral("-");
    return status->rawValue();
}

} // namespace

void RecordingSocketEvents::handle(const OrvaneSocket::Event& event, const std::shared_ptr<OrvaneSocket>& socket)
{
    // A socket of an earlier recording may still deliver what it had queued.
    if (socket != m_recording.m_socket)
        return;
    // The types are tried in turn and at most one handler runs; an event that matches none is
    // ignored.
    if (event.as<OrvaneSocket::Event::Connected>())
        connected();
    else if (const auto* lost = event.as<OrvaneSocket::Event::Disconnected>())
        disconnected(lost->reason);
    else if (const auto* delivery = event.as<OrvaneSocket::Event::Ack>())
        ack(delivery->delivery);
    else if (const auto* mismatch = event.as<OrvaneSocket::Event::SegmentMismatch>())
        segmentMismatch(mismatch->rejection);
    else if (const auto* clientError = event.as<OrvaneSocket::Event::ClientError>())
        m_recording.log(QStringLiteral("socket: ") + clientError->message);
    else if (const auto* error = event.as<OrvaneSocket::Event::ServerError>())
        serverError(error->message, error->code);
    else if (const auto* pushed = event.as<OrvaneSocket::Event::Status>())
        status(pushed->status, pushed->inputID);
    else if (const auto* update = event.as<OrvaneSocket::Event::JobUpdate>())
        jobUpdate(*update);
}

void RecordingSocketEvents::connected()
{
    RecordingCoordinator& r = m_recording;
    r.setSocketConnected(true);
    r.setLastStatus(QStringLiteral("socket connected"));
    // Read before the replay is started below. Taken later, the baseline could already include
    // chunks of this replay, and the span's report would count too few.
    const std::int64_t replayedBaseline = r.m_chunkSender ? r.m_chunkSender->replayedChunkTotal() : 0;
    // "join" first, on every connection: the server files chunks only for a
    // joined room, and a reconnect is a new room membership. The replay
    // follows the join.
    if (r.m_joinGate)
        r.m_joinGate->connectionLost();
    // The order of the conditions matters: the replay starts only once the gate reports that the
    // join went out. If it did not, the chunks are not replayed here.
    if (r.m_joinGate && r.m_joinGate->joinIfConnected() && r.m_chunkSender)
        r.m_chunkSender->replayAfterConnect();
    // Called whether or not a join or replay happened, and the sender may be null; the span is
    // closed in either case.
    r.m_offlineSpans->connected(r.m_chunkSender, replayedBaseline, r.offlineSpanDrainTimeout);
    startReconciliation();
}

// The join gate is told as well, because the membership ended with the connection; the next
// connect has to join again before chunks are replayed. The reason only goes into the last status.
void RecordingSocketEvents::disconnected(const QString& reason)
{
    RecordingCoordinator& r = m_recording;
    r.setSocketConnected(false);
    r.setLastStatus(QStringLiteral("socket disconnected: ") + reason);
    if (r.m_joinGate)
        r.m_joinGate->connectionLost();
    r.m_offlineSpans->disconnected();
}

// An ack for another recording is logged and goes no further, so neither the sender nor the count
// sees it. An ack of this recording is counted even when there is no sender to handle it.
void RecordingSocketEvents::ack(const AckDelivery& delivery)
{
    RecordingCoordinator& r = m_recording;
    if (!SocketEventFilter::belongsToRecording(delivery.recordingID, r.m_activeInputID)) {
        r.log(SocketEventFilter::ignoredAckLine(delivery.recordingID.value_or(QString())));
        return;
    }
    if (r.m_chunkSender)
        r.m_chunkSender->handleAck(delivery);
    r.assign(r.m_ackCount, r.m_ackCount + 1, &RecordingCoordinator::ackCountChanged);
    // The count already includes this ack; the progress log decides from it whether the ack gets a
    // line, so not every one need be logged.
    if (const auto line = RecordingProgressLog::ackLine(r.m_ackCount, delivery.segmentNumber, delivery.chunkNumber))
        r.log(*line);
}

void RecordingSocketEvents::segmentMismatch(const SegmentRejection& rejection)
{
    RecordingCoordinator& r = m_recording;
    if (!SocketEventFilter::belongsToRecording(rejection.recordingID, r.m_activeInputID)) {
        r.log(SocketEventFilter::ignoredRejectionLine(rejection.recordingID.value_or(QString())));
        return;
    }
    r.log(RecordingProgressLog::segmentMismatchLine(rejection.serverCurrentSegment, rejection.chunkNumber,
                                                    rejection.segmentFinalized, rejection.segmentNumber));
    // Asked before handleRejection(), so the answer describes the sender as it was when the
    // rejection came. It is needed further down to tell the pump about the moved chunk.
    const bool resent = r.m_chunkSender && r.m_chunkSender->resendsInServerSegment(rejection);
    if (r.m_chunkSender)
        r.m_chunkSender->handleRejection(rejection);
    // Without the server's segment there is nothing to move to.
    if (r.m_segmentPump && rejection.hasServerCurrentSegment) {
        // The pump follows the server in either direction. A chunk rejected in segment 3 while the
        // server is at 5 advances the pump to 5; with the server at 2 it rewinds to 2. Equal
        // numbers take the advance branch.
        if (rejection.serverCurrentSegment >= rejection.segmentNumber)
            r.m_segmentPump->advanceSegment(rejection.serverCurrentSegment);
        else
            r.m_segmentPump->rewindSegment(rejection.serverCurrentSegment);
        // Comes after the pump has changed segment, and only for a chunk that the sender resends
        // there: the pump learns the chunk's old and new segment.
        if (resent)
            r.m_segmentPump->chunkMoved(rejection.chunkNumber, rejection.segmentNumber, rejection.serverCurrentSegment);
    }
    r.setLastStatus(QStringLiteral("resynkroniserer segment"));
}

// The sender is told of every server error, whatever its code. Only the code state_conflict also
// starts a reconciliation, because local and server state may then differ and the REST answer
// settles which side moves.
void RecordingSocketEvents::serverError(const QString& message, const std::optional<QString>& code)
{
    RecordingCoordinator& r = m_recording;
    QString line = QStringLiteral("server error: ") + message;
    if (code)
        line += QStringLiteral(" [code=") + *code + QStringLiteral("]");
    r.log(line);
    r.setLastStatus(QStringLiteral("error: ") + message);
    if (r.m_chunkSender)
        r.m_chunkSender->noteReplayRefused();
    if (code && *code == QStringLiteral("state_conflict"))
        startReconciliation();
}

void RecordingSocketEvents::status(const InputStatus& status, const QString& inputID)
{
    RecordingCoordinator& r = m_recording;
    // The socket has joined only the live recording's room.
    Q_UNUSED(inputID);
    r.setLastStatus(QStringLiteral("server status: ") + status.rawValue());
    if (status.kind() == InputStatus::unknown)
        r.log(QStringLiteral("unmodelled input status from server: ") + status.rawValue() + QStringLiteral(" — no local action"));
    // The new status is compared with the previous one, so it is stored only afterwards. A stale
    // echo returns false and leaves the stored status untouched.
    if (applyRemoteStatus(status, r.m_latestServerStatus))
        r.m_latestServerStatus = status;
    // Once processing has finished, later statuses stop here and do not start the completion
    // again.
    if (r.m_processingTracker->isFinished())
        return;
    r.m_processingTracker->applyInputStatus(status);
    finishIfProcessingSettled(QStringLiteral("input_status=") + status.rawValue());
}

void RecordingSocketEvents::jobUpdate(const OrvaneSocket::Event::JobUpdate& update)
{
    RecordingCoordinator& r = m_recording;
    if (!SocketEventFilter::jobUpdateBelongsToRecording(update.sessionID, r.m_activeSessionID)) {
        // The session ID is read without a check, so this relies on the filter to refuse only
        // updates that carry one.
        r.log(SocketEventFilter::ignoredJobUpdateLine(*update.sessionID));
        return;
    }
    r.m_processingTracker->applyJobUpdate(update.noteID, update.processingStep, update.status);
    // Only an update with both a note and a status is logged as a result, and only when it
    // completed or failed. The tracker above has been given the update in any case.
    if (update.noteID && update.status) {
        const QString jobType = update.jobType.value_or(QStringLiteral("note"));
        if (update.status->kind() == JobStatus::completed) {
            r.log(QStringLiteral("note ") + *update.noteID + QStringLiteral(" completed (") + jobType + QStringLiteral(")"));
            // Needs an active session to name and a callback that is set; the completion is logged
            // even without them.
            if (r.m_activeSessionID && r.onNoteCompleted)
                r.onNoteCompleted(*r.m_activeSessionID, *update.noteID);
        } else if (update.status->kind() == JobStatus::failed) {
            r.log(QStringLiteral("note ") + *update.noteID + QStringLiteral(" failed: ") +
                  update.error.value_or(QStringLiteral("unknown")) + QStringLiteral(" (") + jobType + QStringLiteral(")"));
        }
    }
    // Absent parts show as dashes: an update with neither note nor status gives "job_update note=-
    // status=-".
    finishIfProcessingSettled(QStringLiteral("job_update note=") + update.noteID.value_or(QStringLiteral("-")) +
                              QStringLiteral(" status=") + jobStatusWord(update.status));
}

// Called after each change to the tracker and does nothing until that reports finished. The cause
// is only for the log, which is written before the check for a running stop, so the line appears
// in both cases.
void RecordingSocketEvents::finishIfProcessingSettled(const QString& cause)
{
    RecordingCoordinator& r = m_recording;
    if (!r.m_processingTracker->isFinished())
        return;
    r.log(QStringLiteral("processing finished (") + cause + QStringLiteral(")"));
    // A stop that is still running ends the recording itself, once its tail
    // is delivered or kept; resetting under it would drop its "stop".
    if (r.m_localTerminalInProgress)
        return;
    processingFinishedTask(QPointer<RecordingCoordinator>(&r));
}

// The task is started and not awaited by its caller. It works through the guarded pointer alone
// and does not touch this object.
QCoro::Task<void> RecordingSocketEvents::processingFinishedTask(QPointer<RecordingCoordinator> recording)
{
    if (!recording)
        co_return;
    co_await recording->m_endings->completeRecording();
}

// Carries out what RemoteStatusAction decides from the status, the previous one and the local
// pause state. The result says whether the caller may store the status as the latest from the
// server; it is false only for a stale echo.
bool RecordingSocketEvents::applyRemoteStatus(const InputStatus& status, const std::optional<InputStatus>& previous)
{
    RecordingCoordinator& r = m_recording;
    const RemoteStatusAction action = RemoteStatusAction::from(
        status, previous, r.m_activeInputID.has_value(), r.m_pause->isPaused(), r.m_localTerminalInProgress,
        r.m_pause->lastLocalChangeAt(), r.now(), r.m_pause->pauseEmitPending());
    switch (action.kind) {
    case RemoteStatusAction::Kind::none:
        return true;
    // A pause or resume made here can be crossed by a status the server sent before it heard of
    // it. Mirroring that would undo the user's newer action.
    case RemoteStatusAction::Kind::ignoreStaleEcho:
        r.log(QStringLiteral("stale pause/resume echo from server (status=") + status.rawValue() +
              QStringLiteral(") — dropped, the local action is newer"));
        return false;
    case RemoteStatusAction::Kind::mirrorPause:
        r.log(QStringLiteral("remote pause from server — mirroring in app"));
        if (r.m_segmentPump)
            r.m_segmentPump->pause();
        r.m_pause->setIsPaused(true);
        // A resume still waiting to be sent is outdated by the server's pause. The second argument
        // is true here, unlike the memory-only call in applyServerState(), so the queue's marker
        // goes too.
        r.setResumeEmitPending(false, true);
        return true;
    case RemoteStatusAction::Kind::mirrorResume:
        r.log(QStringLiteral("remote resume from server — mirroring in app"));
        if (r.m_segmentPump)
            r.m_segmentPump->resume();
        r.m_pause->setIsPaused(false);
        return true;
    case RemoteStatusAction::Kind::teardownLocally:
        r.log(QStringLiteral("remote stop from server (status=") + action.reason +
              QStringLiteral(") — tearing down capture for ") + r.m_activeInputID.value_or(QString()));
        // The teardown runs as its own task, so this returns without waiting for its end and the
        // caller goes on to store the status.
        remoteStopTask(QPointer<RecordingCoordinator>(&r), action.reason);
        return true;
    }
    return true;
}

// The reason is taken by value because the task can outlive the action it came from.
QCoro::Task<void> RecordingSocketEvents::remoteStopTask(QPointer<RecordingCoordinator> recording, QString reason)
{
    if (!recording)
        co_return;
    co_await recording->teardownLocally(reason);
}

void RecordingSocketEvents::startReconciliation()
{
    // Runs on its own; the event loop goes on to the next event meanwhile.
    reconcileServerState(QPointer<RecordingCoordinator>(&m_recording));
}

// Asks the server for the input's state and tears the recording down if the server has moved on.
// Nothing is asked without an input and a client, or while a local stop is running, since that
// stop settles the ending itself.
QCoro::Task<void> RecordingSocketEvents::reconcileServerState(QPointer<RecordingCoordinator> self)
{
    if (!self || self->m_localTerminalInProgress || !self->m_activeInputID || !self->m_client)
        co_return;
    // Input ID and generation are copied before the wait, to be compared with the coordinator's
    // values after it. The generation tells apart two recordings of the same input.
    const QString inputID = *self->m_activeInputID;
    const std::uint64_t generation = self->m_recordingGeneration;
    DravikClient* const client = self->m_client;
    InputState state;
    bool fetched = false;
    QString failure;
    try {
        state = co_await client->fetchInputState(inputID);
        fetched = true;
    } catch (const std::exception& error) {
        // Kept rather than logged at once, so the check for a stale answer comes first and a
        // recording that is over logs no failure.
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
    // Reached through the coordinator, as this function is given no other object. False means that
    // everything needed was done in the call and the recording goes on.
    if (!self->m_socketEvents->applyServerState(inputID, status))
        co_return;
    self->log(QStringLiteral("server moved ahead while we were offline — tearing down"));
    co_await self->teardownLocally(status.rawValue());
}

// Brings the local pause state in line with the server's answer, or pushes the local one when it
// is newer and was never delivered. Returns true when the recording must be torn down, which the
// caller then does; for those statuses nothing is changed here.
bool RecordingSocketEvents::applyServerState(const QString& inputID, const InputStatus& status)
{
    RecordingCoordinator& r = m_recording;
    r.log(QStringLiteral("socket reconnected — REST says input ") + inputID + QStringLiteral(" status=") + status.rawValue() +
          QStringLiteral("; local isPaused=") + (r.m_pause->isPaused() ? QStringLiteral("true") : QStringLiteral("false")));
    switch (status.kind()) {
    case InputStatus::processing:
    case InputStatus::transcribed:
    case InputStatus::failed:
    case InputStatus::cancelled:
        return true;
    // Three cases: recording here with a resume still undelivered, the resume is sent; recording
    // here without one, the pause is adopted; already paused here, only the status is stored.
    case InputStatus::paused:
        if (!r.m_pause->isPaused() && r.m_pause->resumeEmitPending()) {
            r.log(QStringLiteral("undelivered offline resume — pushing it instead of adopting the stale pause"));
            if (r.m_socket)
                r.m_socket->resume(inputID);
            // In memory only: the queue keeps its resume marker for recovery.
            r.setResumeEmitPending(false, false);
            // The pushed resume makes the input active again on the server.
            if (StreamWorkerEnsureDecision::shouldEnsure(InputStatus(InputStatus::active)))
                ensureStreamWorker(inputID);
        } else if (!r.m_pause->isPaused()) {
            r.log(QStringLiteral("remote pause reconciled on reconnect"));
            if (r.m_segmentPump)
                r.m_segmentPump->pause();
            r.m_pause->setIsPaused(true);
        }
        r.m_latestServerStatus = status;
        return false;
    case InputStatus::active:
        // The server is already active, so no resume needs sending any more, and both the flag and
        // the queue's marker are dropped.
        r.setResumeEmitPending(false, true);
        if (r.m_pause->isPaused() && r.m_pause->pauseEmitPending()) {
            // The pause was decided while the socket was down (a full store
            // offline pauses so): the server has simply not heard of it, and
            // only the user continues the recording.
            r.log(QStringLiteral("undelivered offline pause — pushing it instead of adopting the stale resume"));
            // Cleared as the pause is pushed, so the next reconnect does not take it for
            // undelivered again.
            r.m_pause->setPauseEmitPending(false);
            if (r.m_socket)
                r.m_socket->pause(inputID);
            // The server's "active" pushes until the pause lands are echoes.
            r.m_pause->setLastLocalChangeAt(r.now());
            r.m_latestServerStatus = status;
            // Leaves before the worker check below, as a recording about to be paused needs no
            // stream worker.
            return false;
        }
        if (r.m_pause->isPaused()) {
            r.log(QStringLiteral("remote resume reconciled on reconnect"));
            if (r.m_segmentPump)
                r.m_segmentPump->clearPause();
            r.m_pause->setIsPaused(false);
        }
        r.m_latestServerStatus = status;
        // Asked for whether or not a local pause was lifted just above.
        if (StreamWorkerEnsureDecision::shouldEnsure(status))
            ensureStreamWorker(inputID);
        return false;
    // These neither tear down nor change the pause state, and the stored server status stays the
    // earlier one.
    case InputStatus::completed:
    case InputStatus::purged:
    case InputStatus::unrecoverable:
    case InputStatus::unknown:
        return false;
    }
    // Reached only by a kind that no case above lists; the recording is then left running.
    return false;
}

// An override, when set, takes the place of the client call entirely. With neither an override nor
// a client, nothing is asked.
void RecordingSocketEvents::ensureStreamWorker(const QString& inputID)
{
    RecordingCoordinator& r = m_recording;
    if (r.ensureStreamWorkerOverride) {
        r.ensureStreamWorkerOverride(inputID);
        return;
    }
    if (r.m_client)
        ensureStreamWorkerTask(r.m_client, inputID);
}

// Nobody awaits this task, so a failure ends here instead of reaching a caller. The input ID is
// its own copy, which lets it be moved into the call.
QCoro::Task<void> RecordingSocketEvents::ensureStreamWorkerTask(DravikClient* client, QString inputID)
{
    try {
        co_await client->ensureStreamWorker(std::move(inputID));
    } catch (const std::exception&) {
        // Only informs the server; the next reconnect asks again.
    }
}

} // namespace orvane
