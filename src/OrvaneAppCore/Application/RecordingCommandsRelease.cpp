/*
 * Ends a live recording by releasing it for later or by cancelling it. Both commands first check
 * that a recording is live and update the model's fields, then hand over to a coroutine that waits
 * on the coordinator. After a wait, the coroutine checks that the commands object still exists
 * before it uses the members again.
 */
#include "OrvaneAppCore/Application/RecordingCommands.h"

#include "OrvaneAppCore/Application/RecordingCommandsSupport.h"
#include "OrvaneAppCore/Session/SessionCoordinator.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

using namespace Qt::StringLiterals;

namespace orvane {

using RecordingCommandsSupport::finished;

namespace {

std::optional<QString> unlessEmpty(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QCoro::Task<RecordingActionOutcome> RecordingCommands::parkRecordingForLater()
{
    if (!m_services.recording->hasActiveRecording())
        return finished(RecordingActionOutcome::refused(u"not-recording"_s));
    // Read before the release and passed by value, so the ID lives in park's coroutine frame and
    // can still be reported afterwards.
    const QString sessionID = m_services.recording->activeSessionIDText();
    m_state.startError.set(std::nullopt);
    return park(sessionID);
}

QCoro::Task<RecordingActionOutcome> RecordingCommands::park(QString sessionID)
{
    const QPointer<RecordingCommands> self(this);
    std::exception_ptr failure;
    try {
        co_await m_services.recording->releaseForLater();
    } catch (...) {
        failure = std::current_exception();
    }
    // Stays the answer when the commands object went away during the release, even if the release
    // itself succeeded.
    RecordingActionOutcome outcome = RecordingActionOutcome::failed(ErrorPresentation::genericMessage);
    if (self && failure) {
        log(u"parkRecordingForLater failed: "_s + describeError(failure));
        outcome = RecordingActionOutcome::failed(ErrorPresentation::message(failure));
        m_state.startError.set(outcome.reason);
    } else if (self) {
        co_await m_services.session->handleAuthenticatedSession();
        // The object may also go away during this second wait; the outcome is ok regardless, since
        // the recording is already released.
        if (self && m_hooks.showParkedRecording)
            m_hooks.showParkedRecording(unlessEmpty(sessionID));
        outcome = RecordingActionOutcome::ok({{u"sessionID"_s, sessionID}});
    }
    co_return outcome;
}

QCoro::Task<RecordingActionOutcome> RecordingCommands::discardRecording()
{
    if (!m_services.recording->hasActiveRecording())
        return finished(RecordingActionOutcome::noop(u"not-recording"_s));
    // Only the recording phase carries a session ID to untrack; in other phases this step is
    // skipped.
    if (const auto* live = m_services.session->phase().as<SessionPhase::Recording>(); live && m_hooks.untrack)
        m_hooks.untrack(live->sessionID);
    m_state.composerSessionID.set(std::nullopt);
    return discard();
}

QCoro::Task<RecordingActionOutcome> RecordingCommands::discard()
{
    const QPointer<RecordingCommands> self(this);
    co_await m_services.recording->cancel();
    if (self && m_hooks.forgetLastFinished)
        m_hooks.forgetLastFinished();
    co_return RecordingActionOutcome::ok();
}

} // namespace orvane
