/*
 * A small state machine for title saves that sends nothing itself. request() either hands out a
 * submission or parks the title, and the caller reports the result through succeeded() or
 * failed(). Both end in finish(), which may hand out the parked title as the next submission. The
 * caller must report each result, because until then every new title is only queued.
 */
#include "OrvaneAppCore/Stores/SessionTitleSaveQueue.h"

#include "OrvaneClient/Wire/WireText.h"

namespace orvane {

namespace {

bool sameText(const QString& a, const QString& b)
{
    return WireText::canonicallyEqual(a, b);
}

// Equal when both are absent, or both are present with equivalent text. The optional's own
// comparison would tell apart titles that differ only in composition.
bool sameText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
}

} // namespace

bool operator==(const SessionTitleSaveQueue::Submission& a, const SessionTitleSaveQueue::Submission& b)
{
    return sameText(a.sessionID, b.sessionID) && sameText(a.title, b.title) && a.generation == b.generation;
}

bool operator==(const SessionTitleSaveQueue& a, const SessionTitleSaveQueue& b)
{
    return sameText(a.persistedTitle, b.persistedTitle) && sameText(a.sessionID, b.sessionID) && a.generation == b.generation &&
           a.inFlight == b.inFlight && sameText(a.queuedTitle, b.queuedTitle);
}

SessionTitleSaveQueue::SessionTitleSaveQueue(QString sessionID, QString persistedTitle)
    : persistedTitle(std::move(persistedTitle)),
      sessionID(std::move(sessionID))
{
}

std::optional<SessionTitleSaveQueue::Submission> SessionTitleSaveQueue::request(const QString& title)
{
    if (inFlight) {
        // While B is being saved, typing C and then B again clears C, because the running save
        // already ends at the wanted title.
        if (sameText(title, inFlight->title))
            queuedTitle.reset();
        else
            queuedTitle = title;
        return std::nullopt;
    }
    if (sameText(title, persistedTitle)) {
        queuedTitle.reset();
        return std::nullopt;
    }
    inFlight = Submission{sessionID, title, generation};
    return inFlight;
}

// The generation tells apart two saves with the same text: after a reset, an answer from
// generation 0 does not match the same title sent in generation 1.
bool SessionTitleSaveQueue::awaits(const Submission& submission) const
{
    return inFlight && *inFlight == submission && submission.generation == generation;
}

SessionTitleSaveQueue::Completion SessionTitleSaveQueue::succeeded(const Submission& submission)
{
    if (!awaits(submission))
        return Completion::ignored();
    // Must precede finish(), which compares the queued title with this one. With A stored, B in
    // flight and A queued, success makes B the stored title, so A is sent; failure leaves A
    // stored, so nothing is.
    persistedTitle = submission.title;
    return finish(submission);
}

SessionTitleSaveQueue::Completion SessionTitleSaveQueue::failed(const Submission& submission)
{
    if (!awaits(submission))
        return Completion::ignored();
    return finish(submission);
}

SessionTitleSaveQueue::Completion SessionTitleSaveQueue::finish(const Submission& submission)
{
    inFlight.reset();
    if (!queuedTitle)
        return Completion::settled();
    const QString queued = *std::exchange(queuedTitle, std::nullopt);
    // After a success the server holds the saved title, after a failure
    // still the one it had: either way it is persistedTitle now.
    if (sameText(queued, persistedTitle))
        return Completion::settled();
    inFlight = Submission{sessionID, queued, submission.generation};
    return Completion::next(*inFlight);
}

void SessionTitleSaveQueue::reset(QString sessionID, QString persistedTitle)
{
    this->sessionID = std::move(sessionID);
    this->persistedTitle = std::move(persistedTitle);
    // Without this, a late answer could match a new save of the same title in the same session.
    ++generation;
    inFlight.reset();
    queuedTitle.reset();
}

} // namespace orvane
