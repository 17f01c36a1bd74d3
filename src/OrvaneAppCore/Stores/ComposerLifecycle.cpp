/*
 * Works out what a composer pane shows by comparing the session phase with two ids: the one this
 * pane started and the one the caller passes. The functions only read, so they need no order of
 * calls.
 */
#include "OrvaneAppCore/Stores/ComposerLifecycle.h"

namespace orvane {

namespace {

// Two absent ids do not match; otherwise a pane that started nothing would show done in the ready
// phase when there is no composer session.
bool sameSession(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a && b && *a == *b;
}

} // namespace

bool ComposerLifecycle::isOwnRecording(const SessionPhase& phase) const
{
    const auto* recording = phase.as<SessionPhase::Recording>();
    return recording && startedSessionID && *startedSessionID == recording->sessionID;
}

bool ComposerLifecycle::isFinishingOrDone(const SessionPhase& phase, const std::optional<QString>& composerSessionID) const
{
    if (!composerSessionID)
        return false;
    switch (phase.kind()) {
    // Finishing does not look at startedSessionID: a composer session id is enough here, while
    // ready needs both ids to be equal.
    case SessionPhase::Kind::finishing:
        return true;
    case SessionPhase::Kind::ready:
        return sameSession(startedSessionID, composerSessionID);
    default:
        return false;
    }
}

ComposerFooter ComposerLifecycle::footer(const SessionPhase& phase, const std::optional<QString>& composerSessionID) const
{
    switch (phase.kind()) {
    case SessionPhase::Kind::recording:
        return composerSessionID && *composerSessionID == phase.as<SessionPhase::Recording>()->sessionID
                   ? ComposerFooter::recording
                   : ComposerFooter::idle;
    case SessionPhase::Kind::startingRecording:
        return ComposerFooter::starting;
    case SessionPhase::Kind::finishing:
        return composerSessionID ? ComposerFooter::done : ComposerFooter::idle;
    case SessionPhase::Kind::ready:
        return sameSession(startedSessionID, composerSessionID) ? ComposerFooter::done : ComposerFooter::idle;
    case SessionPhase::Kind::signedOut:
    case SessionPhase::Kind::noAccess:
    case SessionPhase::Kind::orgPicking:
    case SessionPhase::Kind::signingIn:
        return ComposerFooter::idle;
    }
    return ComposerFooter::idle;
}

// During finishing the id has to stay, because footer shows done there only while a composer
// session id is present.
bool ComposerLifecycle::shouldClearPointerOnTeardown(const SessionPhase& phase) const
{
    return startedSessionID && phase.kind() == SessionPhase::Kind::ready;
}

} // namespace orvane
