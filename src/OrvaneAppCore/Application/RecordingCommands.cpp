/*
 * Starts recordings (plain, from a routine or composed) and resumes paused ones. The public
 * methods here are plain functions that run their checks first, then leave the ready phase through
 * beginStarting and hand over to a private coroutine. That coroutine keeps the starter on its own
 * frame and passes the outcome, or the exception it caught, to concludeStart. The ready phase read
 * at the beginning travels along so that it can be put back. The object may be destroyed during a
 * wait, so callbacks and later steps reach it through a QPointer.
 */
#include "OrvaneAppCore/Application/RecordingCommands.h"

#include "OrvaneAppCore/Application/RecordingCommandsSupport.h"
#include "OrvaneAppCore/Session/SessionCoordinator.h"
#include "OrvaneAudioCore/CaptureSourceMode.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Presentation/ResumeAffordance.h"
#include "OrvaneDesktopPermissions/ScreenCaptureAPI.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneRecordingCore/Starters/ComposedRecordingStarter.h"
#include "OrvaneRecordingCore/Starters/QuickRecordingStarter.h"
#include "OrvaneRecordingCore/Starters/ResumedRecordingStarter.h"
#include "OrvaneRecordingCore/Starters/RoutineRecordingStarter.h"

#include <QCoreApplication>
#include <QPointer>

#include <chrono>

using namespace Qt::StringLiterals;

namespace orvane {

using RecordingCommandsSupport::finished;

namespace {

// startComposedRecording is no coroutine itself, so it needs a completed task to return when it
// refuses.
QCoro::Task<void> finishedVoid()
{
    co_return;
}

// Decided outside the coroutines: g++ 12 destroys a conditional expression
// of class type twice inside one.
QString trueOrFalse(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

RecordingActionOutcome started(const QString& sessionID, const QString& inputID)
{
    return RecordingActionOutcome::ok({{u"sessionID"_s, sessionID}, {u"inputID"_s, inputID}});
}

RecordingActionOutcome startedWithRoutine(const QString& sessionID, const QString& inputID, bool applied)
{
    RecordingActionOutcome outcome = started(sessionID, inputID);
    outcome.details.insert(u"routineApplied"_s, trueOrFalse(applied));
    return outcome;
}

// Cuts the time to whole milliseconds, so 1500.9 ms becomes 1500, and gives the date in UTC
// whatever the local zone.
QDateTime dateOf(const Clock& wallClock)
{
    return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(wallClock.now()).count(),
                                          Qt::UTC);
}

} // namespace

const QString RecordingCommands::clientOrigin = u"mac_app"_s;
// The desktop has no screen-recording permission to grant: system audio is
// missing when the sound server offers no output to record from, and the
// sound settings are where the user gets one back.
const QString RecordingCommands::permissionText =
    QCoreApplication::translate("RecordingCommands", "Systemlyden kan ikke tas opp: lydserveren har ingen lydutgang å ta "
                                                     "opp fra. Sjekk lydinnstillingene, og prøv igjen.");

RecordingCommands::RecordingCommands(Services services, Hooks hooks, State state, QObject* parent)
    : QObject(parent),
      m_services(services),
      m_hooks(std::move(hooks)),
      m_state(std::move(state))
{
}

RecordingCommands::~RecordingCommands() = default;

void RecordingCommands::log(const QString& line) const
{
    if (m_hooks.log)
        m_hooks.log(line);
}

// Null outside the ready phase. The phase is copied because beginStarting replaces the session's
// own, and the copy is what gets restored.
RecordingCommands::ReadyPhase RecordingCommands::readyPhase() const
{
    const SessionPhase& phase = m_services.session->phase();
    if (phase.kind() != SessionPhase::Kind::ready)
        return nullptr;
    return std::make_shared<const SessionPhase>(phase);
}

// The capture mode is asked first, so a mode without system audio never needs the access. Callers
// run this before beginStarting, which would clear the error text set here and leave a refused
// command in the starting phase.
bool RecordingCommands::missingScreenCapture()
{
    if (!includesSystemAudio(m_services.recording->captureMode()) || m_services.screenCapture->preflightAccess())
        return false;
    log(u"screen recording permission not granted \u2014 requesting"_s);
    // The answer comes too late for this start: the user starts again.
    m_services.screenCapture->requestAccess();
    m_state.startError.set(permissionText);
    return true;
}

// Leaving the ready phase also locks out a second command, as readyPhase then returns null. A path
// that ends without a recording therefore has to put the old phase back.
void RecordingCommands::beginStarting()
{
    m_state.startError.set(std::nullopt);
    m_services.session->setPhase(SessionPhase::startingRecording());
}

QCoro::Task<RecordingActionOutcome> RecordingCommands::startRecording(std::optional<QString> routineID)
{
    ReadyPhase before = readyPhase();
    if (!before)
        return finished(RecordingActionOutcome::refused(u"not-ready"_s));
    // The previous recording's banners go even if the capture check below refuses; a not-ready
    // refusal leaves them as they were.
    m_state.lastRecordingBanner.set(PostRecordingBanner::none());
    m_state.pendingRecordingBanner.set(std::nullopt);
    if (missingScreenCapture())
        return finished(RecordingActionOutcome::refused(u"permission-required"_s));
    beginStarting();
    log(u"start recording (mode=%1)"_s.arg(rawValue(m_services.recording->captureMode())));

    // Stays empty for an ID that is not in the list or when the hook is empty; the command then
    // falls back to a plain start, with a home outside any folder.
    std::optional<Routine> routine;
    if (routineID && m_hooks.routines) {
        for (const Routine& candidate : m_hooks.routines()) {
            if (candidate.id == *routineID) {
                routine = candidate;
                break;
            }
        }
    }
    m_state.activeRecordingHome.set(RecordingHome::notes(routine ? routine->folderID() : std::nullopt));
    if (routine)
        return routineStart(*routine, std::move(before));
    return plainStart(std::move(before));
}

QCoro::Task<RecordingActionOutcome> RecordingCommands::plainStart(ReadyPhase before)
{
    const QPointer<RecordingCommands> self(this);
    QuickRecordingStarter starter(*m_services.client, *m_services.recording, InputOrigin::macApp);
    StartedQuickRecording started;
    // C++ allows no co_await inside a catch handler, so the exception is kept here and handled
    // after the try block. The other starts do the same.
    std::exception_ptr failure;
    try {
        started = co_await starter.start();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && !failure)
        log(u"created session=%1 input=%2"_s.arg(started.sessionID, started.inputID));
    // Qualified because the local variable hides the helper of the same name. After a failure the
    // IDs are just the struct's defaults, and concludeStart gets the exception alongside.
    const RecordingActionOutcome success = orvane::started(started.sessionID, started.inputID);
    co_return co_await concludeStart(self, Command::start, failure, before, success);
}

QCoro::Task<RecordingActionOutcome> RecordingCommands::routineStart(Routine routine, ReadyPhase before)
{
    const QPointer<RecordingCommands> self(this);
    RoutineRecordingStarter::Hooks hooks;
    // Holds its own copy of the routine and a QPointer, since the starter can call it after a
    // suspension.
    hooks.applied = [self, routine](const QString& sessionID, const QList<RoutineApplyResult>& results) {
        if (self)
            self->routineApplied(routine, sessionID, results);
    };
    hooks.orphanDeleted = [self](const QString& sessionID) {
        if (self)
            self->orphanDeleted(sessionID);
    };
    const auto logLine = [self](const QString& line) {
        if (self)
            self->log(line);
    };
    RoutineRecordingStarter starter(*m_services.client, *m_services.recording, InputOrigin::macApp, logLine, std::move(hooks));
    StartedRoutineRecording started;
    std::exception_ptr failure;
    try {
        started = co_await starter.start(routine.id);
    } catch (...) {
        failure = std::current_exception();
    }
    const RecordingActionOutcome success =
        startedWithRoutine(started.sessionID, started.inputID, started.applyResults.has_value());
    co_return co_await concludeStart(self, Command::start, failure, before, success);
}

void RecordingCommands::routineApplied(const Routine& routine, const QString& sessionID, const QList<RoutineApplyResult>& results)
{
    // Only results of type generate count as notes to expect: three results, two of them generate,
    // give 2.
    qint64 expectedNotes = 0;
    for (const RoutineApplyResult& result : results) {
        if (result.type == u"generate")
            ++expectedNotes;
    }
    const std::optional<QString> folderID = routine.folderID();
    if (m_hooks.track)
        m_hooks.track(sessionID, std::nullopt, dateOf(*m_services.wallClock), expectedNotes, folderID);
    // Stays empty for a routine without a folder and for a folder that is not in the list; the
    // banner is set either way.
    std::optional<QString> folderName;
    if (folderID && m_hooks.folders) {
        for (const Folder& folder : m_hooks.folders()) {
            if (folder.id == *folderID) {
                folderName = folder.name;
                break;
            }
        }
    }
    // startRecording emptied this field, so a routine start has a pending banner only once the
    // starter reports the routine's results.
    m_state.pendingRecordingBanner.set(PostRecordingBanner::routineDelivered(folderName));
}

// Takes back the tracking from routineApplied, or the deleted session would stay tracked.
void RecordingCommands::orphanDeleted(const QString& sessionID)
{
    if (m_hooks.untrack)
        m_hooks.untrack(sessionID);
    log(u"deleted orphaned session=%1 after start failure"_s.arg(sessionID));
}

// The checks before the screen-capture one change nothing, so their refusals leave phase, banners
// and error text alone. The first check that fails names the reason: a session that is neither
// paused nor has an input is refused as not-paused.
QCoro::Task<RecordingActionOutcome> RecordingCommands::resumeRecording(SessionListItem session)
{
    ReadyPhase before = readyPhase();
    if (!before)
        return finished(RecordingActionOutcome::refused(u"not-ready"_s));
    if (m_services.recording->hasActiveRecording())
        return finished(RecordingActionOutcome::refused(u"already-recording"_s));
    if (session.presentation.state != PresentationState::paused)
        return finished(RecordingActionOutcome::refused(u"not-paused"_s));
    if (!session.primaryInput)
        return finished(RecordingActionOutcome::refused(u"no-input"_s));
    // Refers into the session parameter, which does not outlive this call; the resume coroutine
    // therefore takes its IDs by value.
    const SessionPrimaryInput& input = *session.primaryInput;
    // An input that names no origin was made before origins existed, by
    // one of the apps: it is continued here.
    if (input.origin && !ResumeAffordance::forPaused(input.origin, clientOrigin).canPerformHere())
        return finished(RecordingActionOutcome::refused(u"not-resumable-here"_s));
    if (missingScreenCapture())
        return finished(RecordingActionOutcome::refused(u"permission-required"_s));
    beginStarting();
    log(u"resume recording session=%1 input=%2"_s.arg(session.id, input.id));
    return resume(session.id, input.id, input.totalDurationMs.value_or(0), std::move(before));
}

QCoro::Task<RecordingActionOutcome> RecordingCommands::resume(QString sessionID, QString inputID, qint64 recordedMs,
                                                              ReadyPhase before)
{
    const QPointer<RecordingCommands> self(this);
    // The phase is already starting during this wait, so no other start gets in. With an empty
    // hook the resume goes straight to the starter.
    if (m_hooks.deliverQueued) {
        const bool delivered = co_await m_hooks.deliverQueued(inputID);
        // Comes before any use of members, which are gone together with the object.
        if (!self)
            co_return RecordingActionOutcome::failed(ErrorPresentation::genericMessage);
        if (!delivered)
            co_return self->heldBack(inputID, before);
    }
    ResumedRecordingStarter starter(*m_services.client, *m_services.recording);
    ResumedRecording resumed;
    std::exception_ptr failure;
    try {
        resumed = co_await starter.resume(sessionID, inputID, recordedMs);
    } catch (...) {
        failure = std::current_exception();
    }
    const RecordingActionOutcome success = started(resumed.sessionID, resumed.inputID);
    co_return co_await concludeStart(self, Command::resume, failure, before, success);
}

// No starter has run yet, so restoring the phase is all there is to undo. No error text is set:
// the caller learns the reason from the outcome.
RecordingActionOutcome RecordingCommands::heldBack(const QString& inputID, const ReadyPhase& before)
{
    log(u"resume recording input=%1 held back: audio of it is still queued here"_s.arg(inputID));
    m_services.session->setPhase(*before);
    return RecordingActionOutcome::refused(u"queued-audio-undelivered"_s);
}

// Returns no outcome: missing capture access shows in startError, while a call outside the ready
// phase changes nothing.
QCoro::Task<void> RecordingCommands::startComposedRecording(std::optional<QString> title, QList<UserTemplate> templates,
                                                            QMap<QString, FieldValue> fieldValues)
{
    ReadyPhase before = readyPhase();
    if (!before)
        return finishedVoid();
    m_state.lastRecordingBanner.set(PostRecordingBanner::none());
    m_state.pendingRecordingBanner.set(std::nullopt);
    if (missingScreenCapture())
        return finishedVoid();
    beginStarting();
    log(u"start composed recording (mode=%1, templates=%2)"_s.arg(rawValue(m_services.recording->captureMode()),
                                                                  QString::number(templates.size())));
    m_state.activeRecordingHome.set(RecordingHome::notes());
    // Set before the starter runs, unlike a routine's banner, which waits for the starter's
    // report.
    m_state.pendingRecordingBanner.set(PostRecordingBanner::notes());
    return composedStart(std::move(title), std::move(templates), std::move(fieldValues), std::move(before));
}

QCoro::Task<void> RecordingCommands::composedStart(std::optional<QString> title, QList<UserTemplate> templates,
                                                   QMap<QString, FieldValue> fieldValues, ReadyPhase before)
{
    const QPointer<RecordingCommands> self(this);
    // The title itself is moved into the starter below, so the tracking callback needs a copy that
    // stays intact.
    const std::shared_ptr<const std::optional<QString>> trackedTitle = std::make_shared<const std::optional<QString>>(title);
    ComposedRecordingStarter starter(
        *m_services.client, *m_services.recording, InputOrigin::macApp,
        [self](const std::optional<QString>& sessionID) {
            if (self)
                self->m_state.composerSessionID.set(sessionID);
        },
        [self, trackedTitle](const QString& sessionID, const QList<UserTemplate>& attached) {
            if (!self)
                return;
            // Keyed by template ID: a template attached twice gives one name here but still counts
            // as 2 in the expected notes below.
            QMap<QString, QString> names;
            for (const UserTemplate& chosen : attached)
                names.insert(chosen.id, chosen.name);
            if (self->m_hooks.mergeTemplateNames)
                self->m_hooks.mergeTemplateNames(names);
            if (self->m_hooks.track)
                self->m_hooks.track(sessionID, *trackedTitle, dateOf(*self->m_services.wallClock), attached.size(), std::nullopt);
        },
        [self](const QString& sessionID) {
            if (self && self->m_hooks.untrack)
                self->m_hooks.untrack(sessionID);
        },
        [self](const QString& line) {
            if (self)
                self->log(line);
        });
    std::exception_ptr failure;
    try {
        co_await starter.start(std::move(title), std::move(templates), std::move(fieldValues));
    } catch (...) {
        failure = std::current_exception();
    }
    // Carries no details because the outcome is dropped; concludeStart is awaited for its handling
    // of a failure.
    const RecordingActionOutcome success = RecordingActionOutcome::ok();
    co_await concludeStart(self, Command::composed, failure, before, success);
}

} // namespace orvane
