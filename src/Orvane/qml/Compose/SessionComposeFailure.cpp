/*
 * Explains why a session failed and starts a new attempt at the failed input. load fetches the
 * session's inputs, hands them to the transcript and keeps the ID and reason of the one that
 * failed. message and retry then work from those kept values, so load has to finish before they
 * can name a particular input.
 */
#include "Compose/SessionComposeFailure.h"

#include "Compose/SessionComposeModel.h"

#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneClient/Presentation/VocabularyEntry.h"
#include "OrvaneClient/Wire/WireText.h"

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

std::optional<QString> idOf(const std::optional<SessionInput>& input)
{
    if (!input)
        return std::nullopt;
    return input->id;
}

std::optional<QString> errorOf(const std::optional<SessionInput>& input)
{
    if (!input)
        return std::nullopt;
    return input->error;
}

} // namespace

SessionComposeFailure::SessionComposeFailure(SessionComposeModel& compose) : QObject(&compose), m_compose(compose) {}

QString SessionComposeFailure::title() const
{
    return describe(m_compose.session().presentation.state).label;
}

// The server's reason wins once trimmed; one that is missing or only whitespace gives way to a
// general sentence, chosen by whether a retry is possible.
QString SessionComposeFailure::inputFailureText(const std::optional<QString>& reason, bool retryable)
{
    const QString trimmed = reason ? WireText::trimmedWhitespaceAndNewlines(*reason) : QString();
    if (!trimmed.isEmpty())
        return trimmed;
    return retryable ? tr("Kilden kunne ikke behandles. Du kan prøve på nytt, eller slette den.")
                     : tr("Kilden kunne ikke behandles, og kan ikke prøves på nytt. Du kan slette den.");
}

// The failed input decides if it states a value, even false. If it is silent, the primary input is
// asked, and if that is silent too, no retry is offered: unset and then true gives true.
bool SessionComposeFailure::offersRetry() const
{
    if (const std::optional<SessionInput> failed = m_compose.transcript()->failedInput(); failed && failed->retryable)
        return *failed->retryable;
    const std::optional<SessionPrimaryInput>& primary = m_compose.session().primaryInput;
    if (primary && primary->retryable)
        return *primary->retryable;
    return false;
}

QString SessionComposeFailure::message() const
{
    return inputFailureText(m_failureReason, offersRetry());
}

QString SessionComposeFailure::emptyTitle()
{
    return describe(PresentationState::empty).label;
}

QString SessionComposeFailure::emptyMessage()
{
    return tr("Det kom ingen lyd med i dette opptaket, så det er ingenting å lage notat fra.");
}

void SessionComposeFailure::load()
{
    loadFailure(QPointer(this), m_compose.app(), m_compose.sessionID());
}

QCoro::Task<void> SessionComposeFailure::loadFailure(QPointer<SessionComposeFailure> self, QPointer<AppViewModel> model,
                                                     QString sessionID)
{
    if (!model)
        co_return;
    QList<SessionInput> inputs;
    try {
        inputs = co_await model->notesStore().sessionInputs(sessionID);
    } catch (...) {
        // A failed call counts as a session without inputs.
    }
    if (!self)
        co_return;
    // The transcript receives the inputs before it is asked for the failed one, so the answer can
    // take this load into account.
    self->m_compose.transcript()->keepInputs(inputs);
    const std::optional<SessionInput> failed = self->m_compose.transcript()->failedInput();
    // Both values are replaced on each load, so an earlier failure does not linger when none is
    // found now.
    self->m_failedInputID = idOf(failed);
    self->m_failureReason = errorOf(failed);
    Q_EMIT self->changed();
    // The receivers of changed may have destroyed the pane, so the log line uses only the local
    // copy and the checked model.
    if (failed && model)
        model->logger().log(u"input %1 failed: %2"_s.arg(failed->id, failed->error.value_or(u"no reason returned by server"_s)));
}

void SessionComposeFailure::retry()
{
    SessionComposeActions& actions = *m_compose.actions();
    if (actions.busy())
        return;
    // No ID is held before load has finished, or when it found no failed input; the press then
    // gives an error instead of a request.
    if (!m_failedInputID) {
        actions.setError(tr("Fant ikke opptaket å prøve på nytt."));
        return;
    }
    retryInput(*m_failedInputID);
}

void SessionComposeFailure::retryInput(const QString& inputID)
{
    SessionComposeActions& actions = *m_compose.actions();
    const QPointer<AppViewModel> model = m_compose.app();
    if (actions.busy() || !model)
        return;
    actions.begin();
    const QPointer<SessionComposeTranscript> transcript = m_compose.transcript();
    SessionComposeActions::run(&actions, model->notesStore().retryInput(inputID), [transcript, model] {
        // The transcript forgets its old inputs and segments before the revision advances, so that
        // code reacting to the new revision does not meet them.
        if (transcript)
            transcript->forgetInputsAndSegments();
        if (model)
            model->setSessionsRevision(model->sessionsRevision() + 1);
    });
}

} // namespace orvane
