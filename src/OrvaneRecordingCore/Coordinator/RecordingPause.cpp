/*
 * Pauses and resumes the live recording in two steps. The local side changes at once: the pump
 * stops and m_isPaused is set. The server is told later, by a queued task that first lets the
 * chunk sender drain, and m_pauseEmitPending marks the time between. A resume within that time
 * withdraws the pause; after it, the resume goes to the socket, or is noted as pending while
 * offline. A full memory hold pauses through the same path.
 */
#include "OrvaneRecordingCore/Coordinator/RecordingPause.h"

#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvaneClient/Realtime/SegmentPump.h"
#include "OrvanePlatform/LogText.h"
#include "OrvanePlatform/NotifyingAssign.h"
#include "OrvaneRecordingCore/Coordinator/PauseTransition.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include <QMetaObject>

namespace orvane {

RecordingPause::RecordingPause(RecordingCoordinator& recording) : QObject(&recording), m_recording(recording) {}

RecordingActionOutcome RecordingPause::setPaused(bool paused)
{
    RecordingCoordinator& r = m_recording;
    if (!r.m_activeInputID)
        return RecordingActionOutcome::refused(QStringLiteral("not-recording"));
    // A refusal means the operation never began, so this return must skip endOperation. Once it
    // has begun, both branches below run on to endOperation.
    if (auto refusal = r.beginOperation(paused ? QStringLiteral("pause") : QStringLiteral("resume")))
        return *refusal;
    RecordingActionOutcome result;
    // Asking for the current state changes nothing: setPaused(true) while paused gives
    // already-paused and leaves m_lastLocalChangeAt alone.
    if (m_isPaused == paused) {
        result = RecordingActionOutcome::noop(paused ? QStringLiteral("already-paused") : QStringLiteral("not-paused"));
    } else {
        toggle();
        result = RecordingActionOutcome::ok({{QStringLiteral("isPaused"), boolText(m_isPaused)},
                                             {QStringLiteral("pauseEmitPending"), boolText(m_pauseEmitPending)},
                                             {QStringLiteral("resumeEmitPending"), boolText(m_resumeEmitPending)}});
    }
    r.endOperation();
    return result;
}

void RecordingPause::toggle()
{
    RecordingCoordinator& r = m_recording;
    if (!r.m_activeInputID)
        return;
    m_lastLocalChangeAt = r.now();
    if (!m_isPaused) {
        // The pump stops before isPausedChanged goes out, so listeners never see a paused
        // recording whose pump is still sending.
        if (r.m_segmentPump)
            r.m_segmentPump->pause();
        setIsPaused(true);
        // A new pause overrides a resume still waiting for a connection, including the copy kept
        // by the sender.
        setResumeEmitPending(false, true);
        r.setLastStatus(QStringLiteral("paused"));
        if (m_pauseEmitPending)
            return;
        setPauseEmitPending(true);
        // A task of its own that starts after this command has returned, so
        // the caller sees the pause as pending even when the drain has
        // nothing to wait for.
        const QPointer<RecordingCoordinator> self(&r);
        // The input ID is copied now, because another recording may be active when the task runs.
        // With r as context, Qt drops the call if the coordinator is destroyed first.
        QMetaObject::invokeMethod(
            &r, [self, inputID = *r.m_activeInputID] { emitPendingPauseTask(self, inputID); }, Qt::QueuedConnection);
        return;
    }
    switch (PauseTransition::resumeDecision(m_pauseEmitPending)) {
    case PauseTransition::ResumeDecision::emitResume:
        if (r.m_socket)
            r.m_socket->resume(*r.m_activeInputID);
        // Offline, the resume is noted here and in the sender, if there is one.
        if (!r.connectionUp()) {
            setResumeEmitPending(true, true);
            r.log(QStringLiteral("resume decided offline — will push it on reconnect"));
        }
        if (r.m_segmentPump)
            r.m_segmentPump->resume();
        break;
    case PauseTransition::ResumeDecision::cancelPendingPause:
        // Nothing goes to the socket, since the server never heard of this pause. Clearing the
        // flag also tells the task already queued or draining that its pause was withdrawn.
        setPauseEmitPending(false);
        if (r.m_segmentPump)
            r.m_segmentPump->clearPause();
        r.log(QStringLiteral("resume inside the pause window — pause never reached the server; staying on this segment"));
        break;
    }
    setIsPaused(false);
    // Only the paused-because-full mark is lifted; resuming does not prove that storage works
    // again, so the failing mark stays as it was.
    setLiveStorage(m_storageFailing, false);
    r.setLastStatus(QStringLiteral("resumed"));
}

QCoro::Task<void> RecordingPause::emitPendingPauseTask(QPointer<RecordingCoordinator> self, QString inputID)
{
    if (!self)
        co_return;
    // The local copy keeps the sender alive through the drain, even if the coordinator lets go of
    // its own.
    const std::shared_ptr<DurableChunkSender> sender = self->m_chunkSender;
    if (!sender) {
        RecordingPause& pause = *self->m_pause;
        // Pause, resume, pause in quick succession queues two tasks. The first clears the flag and
        // sends; the second finds it cleared and sends nothing.
        if (pause.m_pauseEmitPending && pause.m_isPaused && self->m_activeInputID == inputID) {
            pause.setPauseEmitPending(false);
            if (self->m_socket)
                self->m_socket->pause(inputID);
        }
        co_return;
    }
    // Draining first lets chunks recorded before the pause go out ahead of it; the timeout bounds
    // the wait.
    const DrainReport report = co_await sender->drain(self->pauseDrainTimeout);
    if (!self)
        co_return;
    RecordingPause& pause = *self->m_pause;
    // Everything is read again after the wait, as the user may have resumed or the recording may
    // have ended. A decision not to emit leaves the pending flag untouched.
    const bool sameInput = self->m_activeInputID && *self->m_activeInputID == inputID;
    const auto decision = PauseTransition::emitDecision(pause.m_pauseEmitPending, pause.m_isPaused, sameInput,
                                                        self->connectionUp(), report.drained);
    if (decision != PauseTransition::EmitDecision::emitPause)
        co_return;
    pause.setPauseEmitPending(false);
    if (self->m_socket)
        self->m_socket->pause(inputID);
}

void RecordingPause::handleMemoryHoldFull()
{
    RecordingCoordinator& r = m_recording;
    if (!r.m_activeInputID || r.m_localTerminalInProgress)
        return;
    if (!m_isPaused) {
        const RecordingActionOutcome outcome = setPaused(true);
        // Judged by the state, not the outcome: setPaused is refused while another operation runs,
        // and then the recording is still live.
        if (!m_isPaused) {
            r.log(QStringLiteral("⚠ memory hold full, but the pause was refused (") + outcome.reason +
                  QStringLiteral(") — further audio is lost until the disk or the network takes it"));
            return;
        }
    }
    r.log(QStringLiteral("⚠ paused: the chunk queue cannot store and the server cannot take the audio; ") +
          QString::number(r.m_chunkSender ? r.m_chunkSender->heldChunkCount() : 0) + QStringLiteral(" chunk(s) wait in memory"));
    // Also reached when the recording was already paused, so an earlier pause gets the same marks.
    setLiveStorage(true, true);
    r.setLastStatus(QStringLiteral("opptaket er satt på pause — disken er full og nettet er borte"));
}

void RecordingPause::setIsPaused(bool paused)
{
    // Worked out before the assignment overwrites the old state. Without the fresh heartbeat, the
    // silence of the pause would count against the capture: after ten minutes paused, the last
    // chunk is ten minutes old.
    const bool resumed = m_isPaused && !paused;
    assignNotifying(*this, m_isPaused, paused, &RecordingPause::isPausedChanged);
    if (resumed)
        m_recording.m_captureHealth->refreshHeartbeat(m_recording.now());
}

void RecordingPause::setPauseEmitPending(bool value)
{
    assignNotifying(*this, m_pauseEmitPending, value, &RecordingPause::pauseEmitPendingChanged);
}

void RecordingPause::setResumeEmitPending(bool pending, bool persist)
{
    assignNotifying(*this, m_resumeEmitPending, pending, &RecordingPause::resumeEmitPendingChanged);
    // Without persist, or without a sender, only the flag and its signal change.
    if (persist && m_recording.m_chunkSender)
        m_recording.m_chunkSender->setResumePending(pending);
}

void RecordingPause::setLiveStorage(bool failing, bool pausedFull)
{
    if (m_storageFailing == failing && m_storagePausedFull == pausedFull)
        return;
    // Both marks share one signal, so both are set before it goes out and a listener never reads a
    // half-updated pair.
    m_storageFailing = failing;
    m_storagePausedFull = pausedFull;
    Q_EMIT storageFailingChanged();
}

} // namespace orvane
