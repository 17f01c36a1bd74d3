/*
 * Keeps a mark of the live recording in the preferences and, at the next start, decides what to do
 * with one left behind. The constructor reads the old mark before it follows the coordinator,
 * whose signals then write and remove this process's own. Each finished recovery run calls
 * recoveryFinished, which asks the server and the queue and waits, forgets or tells. A told mark
 * stays until resume or finish goes through, or until its input goes live by another route. The
 * work outside, such as server calls and logging, goes through hooks that may be unset.
 */
#include "OrvaneAppCore/Application/InterruptedRecording.h"

#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvanePlatform/UserDefaults.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <exception>

namespace orvane {

using namespace Qt::StringLiterals;

namespace {
// storedMark reads with the same keys that followLiveRecording writes; a changed key makes marks
// already stored unreadable.
const QString sessionKey = u"sessionID"_s;
const QString inputKey = u"inputID"_s;

// Outside the coroutines: g++ 12 destroys optional values held across their
// early returns twice.
QString refusalText(const RecordingActionOutcome& outcome)
{
    // Only a refusal is wrapped in a sentence: the reason "not-ready" shows as "Kunne ikke
    // fortsette opptaket (not-ready)." A failure's reason is shown as it stands.
    if (outcome.kind == RecordingActionOutcome::Kind::refused)
        return QCoreApplication::translate("InterruptedRecording", "Kunne ikke fortsette opptaket (%1).").arg(outcome.reason);
    return outcome.reason;
}
} // namespace

std::optional<InterruptedRecording::Mark> InterruptedRecording::storedMark(const UserDefaults& defaults)
{
    const std::optional<QVariantMap> stored = defaults.objectValue(markKey);
    if (!stored)
        return std::nullopt;
    // A missing key reads as an empty string. Without an input there is nothing to ask the server
    // about, so that counts as no mark; an empty session is let through.
    Mark mark{stored->value(sessionKey).toString(), stored->value(inputKey).toString()};
    if (mark.inputID.isEmpty())
        return std::nullopt;
    return mark;
}

InterruptedRecording::Decision InterruptedRecording::decide(const std::optional<InputStatus>& serverStatus,
                                                            const std::optional<QString>& liveInputID, const QString& inputID,
                                                            bool queuedHere)
{
    // Continued already, from the notes list or the compose pane.
    if (liveInputID && *liveInputID == inputID)
        return Decision::forget;
    // This comes after the live check, so an input already recording here is forgotten even when
    // the server could not be asked.
    if (!serverStatus)
        return Decision::wait;
    switch (serverStatus->kind()) {
    case InputStatus::active:
    case InputStatus::paused:
        // Continued now, the server would move on to a new segment before
        // the recovery has put the queued audio into the one it fills, or,
        // the input not yet paused, take the continuation for copies of
        // the chunks that segment holds.
        return queuedHere ? Decision::wait : Decision::tell;
    // Nothing is left to continue in these states. The unknown kind belongs here too: the status
    // hook reports an input the server no longer has that way, and waiting on it would never end.
    case InputStatus::processing:
    case InputStatus::transcribed:
    case InputStatus::completed:
    case InputStatus::failed:
    case InputStatus::cancelled:
    case InputStatus::purged:
    case InputStatus::unrecoverable:
    case InputStatus::unknown:
        break;
    }
    return Decision::forget;
}

bool InterruptedRecording::unsettledIn(ChunkQueueDatabase& queue, const QString& inputID)
{
    try {
        // Undelivered chunks settle the question by themselves. The recording rows are read only
        // when none wait, to catch a recording that has no pending audio but is not yet
        // stoppedPreserved.
        if (queue.pendingChunkCount(inputID) > 0)
            return true;
        const QList<QueuedRecordingRow> rows = queue.recordings();
        return std::any_of(rows.cbegin(), rows.cend(), [&](const QueuedRecordingRow& row) {
            return row.recordingID == inputID && row.status != QueuedRecordingStatus::stoppedPreserved;
        });
    } catch (const std::exception&) {
        return false;
    }
}

QString InterruptedRecording::title()
{
    return QCoreApplication::translate("InterruptedRecording", "Opptaket ble avbrutt");
}

QString InterruptedRecording::text()
{
    return QCoreApplication::translate("InterruptedRecording",
                                       "Orvane ble avsluttet uventet mens du tok opp. Fortsett opptaket, eller avslutt "
                                       "det så lages notatet.");
}

SessionListItem InterruptedRecording::pausedRow(const Mark& mark, std::optional<qint64> recordedMs)
{
    // Only what the mark and the caller know is filled in; the other fields keep their defaults.
    // The paused state is set on the input and on the presentation, both as state and as raw text,
    // so that the row agrees with itself.
    SessionPrimaryInput input;
    input.id = mark.inputID;
    input.status = InputStatus(InputStatus::paused);
    input.totalDurationMs = recordedMs;
    SessionListItem row;
    row.id = mark.sessionID;
    row.presentation.state = PresentationState::paused;
    row.presentation.rawState = u"paused"_s;
    row.primaryInput = input;
    return row;
}

InterruptedRecording::InterruptedRecording(UserDefaults& defaults, RecordingCoordinator& recording, Hooks hooks,
                                           Announcing* announcer, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_recording(recording),
      m_hooks(std::move(hooks)),
      m_announcer(announcer),
      m_pending(storedMark(defaults))
{
    // The mark was read in the initializer list, before the signals below are connected, so it
    // cannot be one that this process wrote.
    if (m_pending)
        log(u"interrupted recording found at the start: session=%1 input=%2"_s.arg(m_pending->sessionID, m_pending->inputID));
    // Both signals are followed because the two IDs may change one after the other. If input "i1"
    // goes live first, the mark is written with an empty session and written again once "s1" is
    // known.
    connect(&m_recording, &RecordingCoordinator::activeInputIDChanged, this, &InterruptedRecording::followLiveRecording);
    connect(&m_recording, &RecordingCoordinator::activeSessionIDChanged, this, &InterruptedRecording::followLiveRecording);
}

InterruptedRecording::~InterruptedRecording() = default;

void InterruptedRecording::log(const QString& line) const
{
    if (m_hooks.log)
        m_hooks.log(line);
}

// Brings the stored mark in line with the coordinator: a live input writes it, no live input
// removes it. Repeated signals change nothing, since a mark equal to m_written is not written
// again.
void InterruptedRecording::followLiveRecording()
{
    const std::optional<QString>& input = m_recording.activeInputID();
    if (input) {
        const Mark live{m_recording.activeSessionID().value_or(QString()), *input};
        // The told input records again, perhaps started from the notes list, so the question has
        // been answered and the prompt goes.
        if (m_told && m_told->inputID == live.inputID)
            dismiss();
        if (m_written == live)
            return;
        m_written = live;
        m_defaults.setValue(markKey, QVariantMap{{sessionKey, live.sessionID}, {inputKey, live.inputID}});
        return;
    }
    if (!m_written)
        return;
    forgetStored(*m_written);
    m_written.reset();
}

// Only the mark that was read or written here: another one stands for a
// recording this process did not end.
void InterruptedRecording::forgetStored(const Mark& mark)
{
    if (storedMark(m_defaults) == mark)
        m_defaults.remove(markKey);
}

// Removes only the live recording's mark. A pending one that is still undecided stays in the
// preferences, so the next start can take it up again.
void InterruptedRecording::processEnding()
{
    if (!m_written)
        return;
    forgetStored(*m_written);
    m_written.reset();
}

QCoro::Task<void> InterruptedRecording::recoveryFinished()
{
    // Runs can finish while the server is still being asked; m_deciding keeps a second one from
    // deciding and telling the same mark twice.
    if (!m_pending || m_deciding)
        co_return;
    m_deciding = true;
    // The object may be destroyed during the await. The weak pointer and the copied mark live in
    // the coroutine's frame, so they can still be read afterwards.
    const QPointer<InterruptedRecording> self(this);
    const Mark mark = *m_pending;
    std::optional<InputStatus> status;
    if (m_hooks.serverStatus)
        status = co_await m_hooks.serverStatus(mark.inputID);
    // Must come before any member is touched, m_deciding included.
    if (!self)
        co_return;
    m_deciding = false;
    if (!m_pending || *m_pending != mark)
        co_return;
    // Asked after the server has answered, so that it reflects the queue at the moment of the
    // decision. Without the hook, nothing counts as queued.
    const bool queued = m_hooks.queuedHere && m_hooks.queuedHere(mark.inputID);
    const Decision decision = decide(status, m_recording.activeInputID(), mark.inputID, queued);
    if (decision == Decision::wait) {
        if (status)
            log(u"interrupted recording input=%1: the recovery has not settled it here yet — deciding after the "
                "next recovery run"_s.arg(mark.inputID));
        else
            log(u"interrupted recording input=%1: the server could not be asked — deciding after the next recovery run"_s.arg(
                mark.inputID));
        // m_pending is still set, so the next finished recovery run asks again.
        co_return;
    }
    m_pending.reset();
    // The live recording's own mark, if one was written meanwhile, stays.
    if (m_written != mark)
        forgetStored(mark);
    if (decision == Decision::forget) {
        // A missing status can only reach this point through the live check in decide, hence the
        // text "live here".
        log(u"interrupted recording input=%1 not told: status=%2"_s.arg(mark.inputID,
                                                                         status ? status->rawValue() : u"live here"_s));
        co_return;
    }
    // decide tells only for an active or paused status, so status holds a value from here on.
    log(u"interrupted recording input=%1 told (server status=%2)"_s.arg(mark.inputID, status->rawValue()));
    // Set before the signal and the announcement, because shown() and an answer through choose
    // both depend on it.
    m_told = mark;
    m_error.clear();
    Q_EMIT changed();
    if (m_announcer) {
        m_announcer->announceInterrupted(title(), text(), [self](Choice choice) {
            if (self)
                self->choose(choice);
        });
    }
}

void InterruptedRecording::choose(Choice choice)
{
    switch (choice) {
    case Choice::resume:
        resume();
        return;
    case Choice::finish:
        finish();
        return;
    }
}

// Does nothing when no recording is told. A resume that goes through may get here twice, first
// when the input goes live and then from resumeTask, and the second call must not withdraw or
// signal again.
void InterruptedRecording::dismiss()
{
    if (!m_told)
        return;
    m_told.reset();
    m_busy = false;
    m_error.clear();
    if (m_announcer)
        m_announcer->withdrawInterrupted();
    Q_EMIT changed();
}

// Signals only on a real change. Starting an action passes an empty error, which clears the one
// left by the attempt before.
void InterruptedRecording::setBusy(bool busy, const QString& error)
{
    if (m_busy == busy && m_error == error)
        return;
    m_busy = busy;
    m_error = error;
    Q_EMIT changed();
}

// The busy check lets one action run at a time, whether it came from the window or from the
// notification, so a resume and a finish cannot overlap.
void InterruptedRecording::resume()
{
    if (!m_told || m_busy || !m_hooks.resume)
        return;
    setBusy(true, QString());
    // The task gets its own copy of the mark, since dismiss may reset m_told while the hook is
    // still running.
    resumeTask(QPointer<InterruptedRecording>(this), *m_told);
}

void InterruptedRecording::finish()
{
    if (!m_told || m_busy || !m_hooks.finish)
        return;
    setBusy(true, QString());
    finishTask(QPointer<InterruptedRecording>(this), *m_told);
}

// Static, with a weak self, because the object may go while the hook runs. The task starts at once
// and runs to its first co_await, so self still exists when the hook is called.
QCoro::Task<void> InterruptedRecording::resumeTask(QPointer<InterruptedRecording> self, Mark mark)
{
    const RecordingActionOutcome outcome = co_await self->m_hooks.resume(mark);
    if (!self)
        co_return;
    self->log(u"interrupted recording input=%1: resume → %2"_s.arg(mark.inputID, outcome.reason.isEmpty() ? u"ok"_s
                                                                                                         : outcome.reason));
    switch (outcome.kind) {
    case RecordingActionOutcome::Kind::ok:
        self->dismiss();
        co_return;
    case RecordingActionOutcome::Kind::noop:
        // Nothing happened, so the prompt stays without an error and both actions can be chosen
        // again.
        self->setBusy(false, QString());
        co_return;
    case RecordingActionOutcome::Kind::refused:
    case RecordingActionOutcome::Kind::failed:
        self->setBusy(false, refusalText(outcome));
        co_return;
    }
}

QCoro::Task<void> InterruptedRecording::finishTask(QPointer<InterruptedRecording> self, Mark mark)
{
    // The exception is carried out of the handler so that success and failure pass the same check
    // that the object still exists.
    std::exception_ptr failure;
    try {
        co_await self->m_hooks.finish(mark.inputID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        self->log(u"interrupted recording input=%1: finalize failed"_s.arg(mark.inputID));
        // The prompt stays up with the message and is no longer busy, so the user can try again.
        self->setBusy(false, ErrorPresentation::message(failure));
        co_return;
    }
    self->log(u"interrupted recording input=%1 finalized"_s.arg(mark.inputID));
    self->dismiss();
}

} // namespace orvane
