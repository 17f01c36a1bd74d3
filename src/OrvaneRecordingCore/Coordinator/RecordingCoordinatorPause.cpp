/*
 * Handles pause and resume of the running recording, the full-memory fallback that forces a pause,
 * and the change of microphone. A pause takes effect locally at once, but the server hears of it
 * only after a queued task has given the sender time to deliver what was recorded before it. Until
 * then the pause counts as pending and a resume can cancel it without any message. A resume
 * decided offline is remembered, also in the sender's queue, and pushed after the reconnect.
 */
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvaneClient/Realtime/SegmentPump.h"
#include "OrvanePlatform/LogText.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvaneRecordingCore/Capture/RecordingCaptureProviding.h"
#include "OrvaneRecordingCore/Capture/RecordingCapturing.h"
#include "OrvaneRecordingCore/Coordinator/PauseTransition.h"

#include <QMetaObject>

namespace orvane {

RecordingActionOutcome RecordingCoordinator::setPaused(bool paused)
{
    if (!m_activeInputID)
        return RecordingActionOutcome::refused(QStringLiteral("not-recording"));
    // A returned refusal means another operation holds the gate. Nothing was claimed then, so this
    // path must not call endOperation, while the paths below must.
    if (auto refusal = beginOperation(paused ? QStringLiteral("pause") : QStringLiteral("resume")))
        return *refusal;
    RecordingActionOutcome result;
    if (m_isPaused == paused) {
        result = RecordingActionOutcome::noop(paused ? QStringLiteral("already-paused") : QStringLiteral("not-paused"));
    } else {
        // The toggle lands on the requested state only because the check above has ruled out that
        // it already holds.
        togglePause();
        // The flags are read after the toggle. A fresh pause therefore reports pauseEmitPending as
        // true, since its task has not run yet.
        result = RecordingActionOutcome::ok({{QStringLiteral("isPaused"), boolText(m_isPaused)},
                                             {QStringLiteral("pauseEmitPending"), boolText(m_pauseEmitPending)},
                                             {QStringLiteral("resumeEmitPending"), boolText(m_resumeEmitPending)}});
    }
    endOperation();
    return result;
}

void RecordingCoordinator::togglePause()
{
    if (!m_activeInputID)
        return;
    m_lastLocalPauseChangeAt = now();
    if (!m_isPaused) {
        if (m_segmentPump)
            m_segmentPump->pause();
        setIsPaused(true);
        // A new pause overrides a resume that is still owed, and clears its marker in the queue so
        // that recovery does not find it.
        setResumeEmitPending(false, true);
        setLastStatus(QStringLiteral("paused"));
        if (m_pauseEmitPending)
            return;
        setPauseEmitPending(true);
        // A task of its own that starts after this command has returned, so
        // the caller sees the pause as pending even when the drain has
        // nothing to wait for.
        const QPointer<RecordingCoordinator> self(this);
        // With this object as context, Qt drops the queued call if the coordinator is destroyed
        // first. The input ID is copied because the active one may have changed when the task
        // runs.
        QMetaObject::invokeMethod(
            this, [self, inputID = *m_activeInputID] { emitPendingPauseTask(self, inputID); }, Qt::QueuedConnection);
        return;
    }
    switch (PauseTransition::resumeDecision(m_pauseEmitPending)) {
    case PauseTransition::ResumeDecision::emitResume:
        if (m_socket)
            m_socket->resume(*m_activeInputID);
        // The call above cannot be counted on without a connection, so the resume is marked as
        // owed, in the queue as well. applyServerState pushes it when the server still reports
        // paused.
        if (!connectionUp()) {
            setResumeEmitPending(true, true);
            log(QStringLiteral("resume decided offline — will push it on reconnect"));
        }
        if (m_segmentPump)
            m_segmentPump->resume();
        break;
    case PauseTransition::ResumeDecision::cancelPendingPause:
        // Clearing the flag withdraws the pause: emitPendingPauseTask reads it again after its
        // drain. The server was never told, so no resume is sent.
        setPauseEmitPending(false);
        if (m_segmentPump)
            m_segmentPump->clearPause();
        log(QStringLiteral("resume inside the pause window — pause never reached the server; staying on this segment"));
        break;
    }
    setIsPaused(false);
    // Keeps the failing flag and ends only the forced pause: true and true become true and false.
    setLiveStorage(m_storageFailing, false);
    setLastStatus(QStringLiteral("resumed"));
}

QCoro::Task<void> RecordingCoordinator::emitPendingPauseTask(QPointer<RecordingCoordinator> self, QString inputID)
{
    if (!self)
        co_return;
    // Held as its own shared pointer, since a teardown can reset the member during the drain.
    const std::shared_ptr<DurableChunkSender> sender = self->m_chunkSender;
    // With no queue there is nothing to wait for. The pause goes out at once if it is still
    // pending, still in force and still about this input.
    if (!sender) {
        if (self->m_pauseEmitPending && self->m_isPaused && self->m_activeInputID == inputID) {
            self->setPauseEmitPending(false);
            if (self->m_socket)
                self->m_socket->pause(inputID);
        }
        co_return;
    }
    // Waits at most pauseDrainTimeout, so that chunks recorded before the pause can reach the
    // server ahead of it.
    const DrainReport report = co_await sender->drain(self->pauseDrainTimeout);
    if (!self)
        co_return;
    const bool sameInput = self->m_activeInputID && *self->m_activeInputID == inputID;
    // All of these are read after the wait, because the user may have resumed or the recording may
    // have changed in the meantime.
    const auto decision = PauseTransition::emitDecision(self->m_pauseEmitPending, self->m_isPaused, sameInput,
                                                        self->connectionUp(), report.drained);
    if (decision != PauseTransition::EmitDecision::emitPause)
        co_return;
    // Cleared as the pause is sent, so that a later resume no longer takes it for one the server
    // has not heard of.
    self->setPauseEmitPending(false);
    if (self->m_socket)
        self->m_socket->pause(inputID);
}

void RecordingCoordinator::handleMemoryHoldFull()
{
    if (!m_activeInputID || m_localTerminalInProgress)
        return;
    if (!m_isPaused) {
        const RecordingActionOutcome outcome = setPaused(true);
        // Tests the state rather than the outcome: the pause can be refused when another operation
        // is in flight, and then capture is still running.
        if (!m_isPaused) {
            log(QStringLiteral("⚠ memory hold full, but the pause was refused (") + outcome.reason +
                QStringLiteral(") — further audio is lost until the disk or the network takes it"));
            return;
        }
    }
    log(QStringLiteral("⚠ paused: the chunk queue cannot store and the server cannot take the audio; ") +
        QString::number(m_chunkSender ? m_chunkSender->heldChunkCount() : 0) +
        QStringLiteral(" chunk(s) wait in memory"));
    setLiveStorage(true, true);
    // Set after setPaused, whose toggle writes the plain paused status that this text has to
    // replace.
    setLastStatus(QStringLiteral("opptaket er satt på pause — disken er full og nettet er borte"));
}

void RecordingCoordinator::setLiveStorage(bool failing, bool pausedFull)
{
    // One signal serves both flags and fires only when at least one of them changes.
    if (m_storageFailing == failing && m_storagePausedFull == pausedFull)
        return;
    m_storageFailing = failing;
    m_storagePausedFull = pausedFull;
    Q_EMIT storageFailingChanged();
}

// With persist false only the flag in memory changes, and the marker in the sender's queue stays
// for recovery.
void RecordingCoordinator::setResumeEmitPending(bool pending, bool persist)
{
    assign(m_resumeEmitPending, pending, &RecordingCoordinator::resumeEmitPendingChanged);
    if (persist && m_chunkSender)
        m_chunkSender->setResumePending(pending);
}

void RecordingCoordinator::switchMicrophone(const std::optional<QString>& uid)
{
    if (!m_activeInputID || !m_capture)
        return;
    if (!includesMicrophone(m_captureMode)) {
        log(QStringLiteral("mic switch ignored — mode ") + label(m_captureMode) + QStringLiteral(" has no microphone source"));
        return;
    }
    // An empty uid asks for the system default, and the same fallback name is shown when the
    // provider returns none.
    const QString name = m_captureProvider->selectMicrophone(uid).value_or(QStringLiteral("systemets standard"));
    log(QStringLiteral("switching mic device → ") + name + QStringLiteral(" (uid=") + uid.value_or(QStringLiteral("default")) +
        QStringLiteral(", mode=") + label(m_captureMode) + QStringLiteral(")"));
    try {
        m_captureProvider->switchMicrophone(*m_capture);
    } catch (const std::exception& error) {
        log(QStringLiteral("⚠ mic device switch failed: ") + describeError(error) +
            QStringLiteral(" — recording continues; mic may be silent until you pick another device or stop/start"));
        setLastStatus(QStringLiteral("mikrofonbytte feilet — sjekk mikrofon"));
        // The recording stays active after a failed switch, and the heartbeat is left alone
        // because no new device has started.
        return;
    }
    // Restarts the count from now, so that the gap during the switch is not measured from the old
    // device's last frame.
    if (m_captureHeartbeat)
        m_captureHeartbeat->lastFrameAt = now();
    setLastStatus(QStringLiteral("mikrofon byttet til ") + name);
    log(QStringLiteral("mic device switch complete → ") + name);
}

} // namespace orvane
