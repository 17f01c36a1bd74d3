/*
 * Turns a change of the session lists into one delayed round of requests: two list queries for the
 * sidebar's totals, then the detail of the followed session, with the answers written into the
 * model's fields. Such a round carries a cancellation token, and m_pending holds the current one,
 * so a newer change or a reset stops the older round at its next check. Following begins in
 * beginFollowing and ends once an answer says ready. The object may be destroyed during a wait, so
 * the coroutines check a QPointer before going on.
 */
#include "OrvaneAppCore/Application/PostStopState.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Presentation/SessionScope.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/Sleep.h"

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// One item is enough: only the total is read.
SessionScope libraryScope(bool needsYou)
{
    SessionScope scope;
    scope.surface = SessionSurface::library;
    scope.folderScope = FolderScope::all();
    scope.needsYou = needsYou;
    return scope;
}

} // namespace

PostStopState::PostStopState(DravikClient& client, Clock& continuousClock, Log log, State state, QObject* parent)
    : QObject(parent),
      m_client(client),
      m_clock(continuousClock),
      m_log(std::move(log)),
      m_state(std::move(state))
{
}

PostStopState::~PostStopState()
{
    cancelPending();
}

void PostStopState::cancelPending()
{
    if (m_pending)
        m_pending->cancel();
    m_pending.reset();
}

void PostStopState::sessionsRevisionChanged()
{
    cancelPending();
    // Stored before the coroutine starts, because its last step compares m_pending with its own
    // token.
    const CancellationToken token;
    m_pending = token;
    delayedRefresh(QPointer<PostStopState>(this), &m_clock, token);
}

// Static, with the clock passed separately, so that the sleep needs nothing from an object that
// may go away meanwhile.
QCoro::Task<void> PostStopState::delayedRefresh(QPointer<PostStopState> self, Clock* clock, CancellationToken token)
{
    bool slept = true;
    try {
        co_await sleep(*clock, refreshDelay, token);
    } catch (const CancelledError&) {
        slept = false;
    }
    if (slept && self && !token.isCancelled() && self->m_client.activeOrganisationID())
        co_await self->refreshSidebarCounts(token);
    // A replaced round must leave m_pending alone: it holds the newer token by then, and clearing
    // it would leave that round impossible to cancel.
    if (self && self->m_pending && *self->m_pending == token)
        self->m_pending.reset();
}

QCoro::Task<void> PostStopState::refreshSidebarCounts(CancellationToken token)
{
    const QPointer<PostStopState> self(this);
    // -1 marks a failed request, so a real total of 0 is still written. A failure here does not
    // stop the second query.
    qint64 needsYou = -1;
    try {
        needsYou = (co_await m_client.listSessions(libraryScope(true), 0, 1)).total;
    } catch (const std::exception&) {
    }
    if (!self || token.isCancelled())
        co_return;
    if (needsYou >= 0)
        m_state.needsYouCount.set(int(needsYou));
    qint64 library = -1;
    try {
        library = (co_await m_client.listSessions(libraryScope(false), 0, 1)).total;
    } catch (const std::exception&) {
    }
    if (!self || token.isCancelled())
        co_return;
    if (library >= 0)
        m_state.libraryCount.set(int(library));
    co_await refreshLastFinishedPresentation(token);
}

QCoro::Task<void> PostStopState::refreshLastFinishedPresentation(CancellationToken token)
{
    const QString sessionID = m_state.lastFinishedSessionID.get().value_or(QString());
    if (sessionID.isEmpty())
        co_return;
    const QPointer<PostStopState> self(this);
    SessionPresentation presentation;
    bool fetched = false;
    try {
        presentation = (co_await m_client.fetchSessionDetail(sessionID)).presentation;
        fetched = true;
    } catch (const std::exception&) {
    }
    if (self && fetched && !token.isCancelled())
        self->applyPresentation(sessionID, presentation);
}

void PostStopState::applyPresentation(const QString& sessionID, const SessionPresentation& presentation)
{
    // A later recording may have finished while the request ran.
    if (m_state.lastFinishedSessionID.get() != sessionID)
        return;
    m_state.lastFinishedPresentation.set(presentation);
    // The first answer is logged even without a state: "unknown" says the
    // server gave none.
    if (!m_loggedFinishedState || m_state.lastLoggedFinishedState.get() != presentation.state) {
        m_loggedFinishedState = true;
        m_state.lastLoggedFinishedState.set(presentation.state);
        if (m_log)
            m_log(u"post_stop_state "_s +
                  (presentation.state ? PresentationStates::rawValue(*presentation.state) : u"unknown"_s));
    }
    // This also clears the presentation set above, and without an ID later rounds skip the detail
    // request.
    if (presentation.state == PresentationState::ready)
        forgetLastFinished();
}

void PostStopState::beginFollowing(std::optional<QString> sessionID)
{
    // Without this reset, a new session whose first answer has no state would not be logged, as it
    // equals the cleared last state.
    m_loggedFinishedState = false;
    m_state.lastFinishedSessionID.set(std::move(sessionID));
    m_state.lastFinishedPresentation.set(std::nullopt);
    m_state.lastLoggedFinishedState.set(std::nullopt);
}

void PostStopState::forgetLastFinished()
{
    beginFollowing(std::nullopt);
}

void PostStopState::resetCounts()
{
    // Cancelled first, or a round waiting for its answer could write over the zeros.
    cancelPending();
    m_state.needsYouCount.set(0);
    m_state.libraryCount.set(0);
}

} // namespace orvane
