/*
 * Ends a live recording as one coroutine, stop, which claims the operation slot, ends the capture
 * and then gives the chunk sender a limited time to deliver its queue. The drain report and the
 * state of the connection decide the tail: the stop is sent now, deferred until the network is
 * back, or left to recovery with the audio kept locally. Each outcome sets a status text for the
 * user, to which lost audio is added before the recording's state is cleared. The coordinator may
 * vanish during a wait, so a QPointer is tested before it is used again.
 */
#include "OrvaneRecordingCore/Coordinator/RecordingStop.h"

#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/LogText.h"
#include "OrvanePlatform/Sleep.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneRecordingCore/Coordinator/RecordingJoinGate.h"
#include "OrvaneRecordingCore/Status/PostStopProcessingTracker.h"

#include <chrono>
#include <cmath>

namespace orvane {

namespace {
using namespace std::chrono_literals;

// The interval at which waitForVerdict looks at the latest server status.
constexpr auto verdictPoll = 100ms;
} // namespace

QCoro::Task<void> RecordingStop::stop()
{
    RecordingCoordinator& r = m_recording;
    if (!r.m_activeInputID)
        co_return;
    // A true result here means the slot was refused because another operation holds it, not that
    // the stop has begun.
    if (r.beginOperation(QStringLiteral("stop"))) {
        r.log(QStringLiteral("stop ignored — ") + r.m_operationInFlight.value_or(QStringLiteral("an operation")) +
              QStringLiteral(" is already in flight"));
        co_return;
    }
    const QPointer<RecordingCoordinator> self(&r);
    const QString inputID = *r.m_activeInputID;
    // Local copies of the ID and the sender stay usable across the waits, whatever happens to the
    // coordinator's members meanwhile.
    const std::shared_ptr<DurableChunkSender> sender = r.m_chunkSender;
    r.m_pause->setIsPaused(false);
    r.setLocalTerminalInProgress(true);
    r.m_processingTracker->begin();
    logStopCounts(sender.get());
    if (r.onFinishing)
        r.onFinishing();

    // The capture ends before the drain, so that the drain does not chase a queue still being
    // filled.
    co_await r.stopCapture();
    if (!self)
        co_return;

    // Stays empty when the recording had no chunk sender, and decideStopTail receives it that way.
    std::optional<DrainReport> report;
    if (sender) {
        report = co_await sender->drain(r.stopDrainTimeout);
        if (!self)
            co_return;
    }
    switch (decideStopTail(report, r.connectionUp())) {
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
    // This comes after the switch because it appends to the status text the chosen branch has just
    // set.
    if (sender)
        reportLostAudio(*sender);
    // The claim decides whether this path runs onCompleted; it is made before the state is
    // cleared.
    const bool completes = r.m_endings->claimCompletion();
    r.clearRecordingState();
    if (completes && r.onCompleted)
        co_await r.onCompleted();
    // onCompleted is awaited, so the coordinator may be gone by now; self is tested rather than r
    // used.
    if (self)
        self->endOperation();
}

void RecordingStop::logStopCounts(const DurableChunkSender* sender)
{
    const RecordingCoordinator& r = m_recording;
    r.log(QStringLiteral("stop recording: chunks=") + QString::number(r.m_chunkCount) + QStringLiteral(" acks=") +
          QString::number(r.m_ackCount) + QStringLiteral(" bytes=") + QString::number(r.m_totalBytesSent) +
          QStringLiteral(" queued=") + QString::number(sender ? sender->queuedChunkCount() : 0) + QStringLiteral(" stranded=") +
          QString::number(sender ? sender->strandedChunkCount() : 0));
}

// The sender is taken as a shared_ptr by value so that it lives through the wait for the verdict,
// and the ID is copied for the same reason.
QCoro::Task<void> RecordingStop::finalizeStop(QString inputID, std::shared_ptr<DurableChunkSender> sender)
{
    RecordingCoordinator& r = m_recording;
    const QPointer<RecordingCoordinator> self(&r);
    r.log(QStringLiteral("emitting stop event for ") + inputID);
    // Only a stop that a connected socket took counts as delivered; a
    // dropped one would leave the input open on the server while the
    // user is told it is done.
    const bool delivered = r.m_socket && r.m_socket->isConnected() && (!r.m_joinGate || r.m_joinGate->joined());
    // The stop is handed to any existing socket, even when delivered is false. delivered keeps the
    // reading from before the send, so a connection that changes during the wait below does not
    // alter the message to the user.
    if (r.m_socket)
        r.m_socket->stop(inputID, std::nullopt);
    co_await waitForVerdict();
    if (!self)
        co_return;
    bool diskFull = false;
    if (sender) {
        if (sender->strandedChunkCount() >= 1)
            r.log(QStringLiteral("⚠ ") + QString::number(sender->strandedChunkCount()) +
                  QStringLiteral(" chunk(s) stranded — the server never stored them (salvage)"));
        sender->removeRecordingIfEmpty();
        // The server has every chunk, but the queue can neither store nor
        // delete for want of space: what the user can mend is the disk.
        diskFull = sender->diskFull();
    }
    // A full disk is mentioned only when the stop was delivered; otherwise the unfinished input is
    // the more pressing message.
    if (delivered && diskFull) {
        r.log(QStringLiteral("⚠ stop delivered with the chunk queue unwritable — acked chunks are deleted once the disk "
                             "takes writes again"));
        r.setLastStatus(QStringLiteral("opptak ferdig — fortsett i webappen. Disken er full: frigjør plass før neste opptak"));
    } else if (delivered) {
        r.setLastStatus(QStringLiteral("opptak ferdig — fortsett i webappen"));
    } else {
        r.log(QStringLiteral("⚠ stop not delivered — no connected socket; the input stays open on the server"));
        r.setLastStatus(QStringLiteral("opptaket ble ikke avsluttet — fullfør det i webappen"));
    }
}

void RecordingStop::deferStopFinalize(DurableChunkSender* sender)
{
    RecordingCoordinator& r = m_recording;
    // The mark is what leaves the stop owed. Without a sender there is nothing to mark, and only
    // the log line and the status remain.
    if (sender)
        sender->markPendingFinalize(std::nullopt);
    r.log(QStringLiteral("stop deferred — ") + QString::number(sender ? sender->queuedChunkCount() : 0) +
          QStringLiteral(" chunk(s) still unacked, socketConnected=") + boolText(r.m_socketConnected) +
          QStringLiteral("; queued pending_finalize"));
    r.setLastStatus(QStringLiteral("opptaket fullføres når nettet er tilbake"));
}

// A connected server that took nothing may be stalled rather than refusing:
// a stop sent now could close the input before the tail reaches it. The tail
// stays queued with the stop owed, and recovery delivers both once the server
// answers, or stops without the tail and keeps it if the server still takes
// nothing then.
void RecordingStop::preserveStopTail(const QString& inputID, DurableChunkSender* sender)
{
    RecordingCoordinator& r = m_recording;
    // The timeout is logged in whole seconds with the fraction cut off: 12.9 would read as 12.
    r.log(QStringLiteral("⚠ stop give-up for ") + inputID + QStringLiteral(" — ") +
          QString::number(sender ? sender->queuedChunkCount() : 0) + QStringLiteral(" chunk(s) unacked after ") +
          QString::number(qint64(std::trunc(r.stopDrainTimeout))) +
          QStringLiteral(" s with the socket up and nothing delivered; keeping the tail locally and leaving the stop to "
                         "recovery (queued pending_finalize)"));
    r.m_processingTracker->notePreservedTail();
    if (sender)
        sender->markPendingFinalize(std::nullopt);
    r.setLastStatus(QStringLiteral("opptak stoppet — noe lyd ble bevart lokalt"));
}

void RecordingStop::reportLostAudio(DurableChunkSender& sender)
{
    RecordingCoordinator& r = m_recording;
    // What is still held in memory dies with the sender at the teardown.
    sender.storeHeld();
    // Adds the chunks already lost to those still in memory after the last attempt to store them:
    // 2 lost and 3 held give 5.
    const std::int64_t lost = sender.lostChunkCount() + sender.heldChunkCount();
    if (lost < 1)
        return;
    r.log(QStringLiteral("⚠ audio lost: ") + QString::number(lost) +
          QStringLiteral(" chunk(s) of this recording were neither stored nor delivered"));
    // The chunk count doubles as seconds because each chunk carries one second of audio, so 5
    // chunks read as 5 s.
    r.setLastStatus(r.m_lastStatus + QStringLiteral(" — %1 s lyd gikk tapt").arg(lost));
    r.assign(r.m_lastLostAudioChunks, qint64(lost), &RecordingCoordinator::lastLostAudioChunksChanged);
}

// Returns on the first status that shows the server has moved past the recording (processing,
// transcribed or failed), or at the deadline, or once the coordinator is gone. It does not say
// which, so the caller tests its own QPointer afterwards.
QCoro::Task<void> RecordingStop::waitForVerdict()
{
    const QPointer<RecordingCoordinator> self(&m_recording);
    Clock* monotonic = m_recording.m_platform.monotonicClock;
    // verdictWait is in seconds and addMSecs wants milliseconds: 2.5 would become 2500.
    const QDateTime deadline = m_recording.now().addMSecs(qint64(RecordingCoordinator::verdictWait * 1000));
    while (self && self->now() < deadline) {
        if (const auto& status = self->m_latestServerStatus) {
            const auto kind = status->kind();
            if (kind == InputStatus::processing || kind == InputStatus::transcribed || kind == InputStatus::failed)
                co_return;
        }
        // A cancelled sleep does not abort the stop halfway; the loop condition decides whether to
        // go on waiting.
        try {
            co_await sleep(*monotonic, verdictPoll);
        } catch (const CancelledError&) {
        }
    }
}

} // namespace orvane
