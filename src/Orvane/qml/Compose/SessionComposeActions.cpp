/*
 * Lets one request at a time run for the compose pane, using a busy flag that begin takes and run
 * gives back. Callers check the flag, call begin and pass the request to run, which either sets
 * the error line or calls the success callback before it ends busy.
 */
#include "Compose/SessionComposeActions.h"

#include "Compose/SessionComposeModel.h"

#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Presentation/TrashResidencyCopy.h"

using namespace Qt::StringLiterals;

namespace orvane {

SessionComposeActions::SessionComposeActions(SessionComposeModel& compose) : QObject(&compose), m_compose(compose) {}

void SessionComposeActions::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

void SessionComposeActions::setError(const QString& text)
{
    if (text == m_error)
        return;
    m_error = text;
    Q_EMIT changed();
}

bool SessionComposeActions::begin()
{
    if (m_busy)
        return false;
    setBusy(true);
    setError({});
    return true;
}

void SessionComposeActions::setShowDiscardConfirm(bool shown)
{
    if (shown == m_showDiscardConfirm)
        return;
    m_showDiscardConfirm = shown;
    Q_EMIT changed();
}

QString SessionComposeActions::discardMessage()
{
    return tr("Opptaket forsvinner fra Notater med en gang. %1").arg(TrashResidencyCopy::sentence());
}

void SessionComposeActions::confirmDiscard()
{
    // The confirmation closes first, so it goes away even when a running action or a missing model
    // stops the deletion.
    setShowDiscardConfirm(false);
    AppViewModel* model = m_compose.app();
    if (m_busy || !model)
        return;
    begin();
    const QPointer<SessionComposeActions> self(this);
    run(self, model->notesStore().deleteSession(m_compose.sessionID()), [self] {
        if (self)
            Q_EMIT self->discarded();
    });
}

QCoro::Task<void> SessionComposeActions::run(QPointer<SessionComposeActions> self, QCoro::Task<void> request,
                                             std::function<void()> succeeded)
{
    std::exception_ptr failure;
    try {
        co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    // Once the pane is gone, neither the error nor the success callback is delivered.
    if (!self)
        co_return;
    if (failure)
        self->setError(ErrorPresentation::message(failure));
    else
        succeeded();
    // The callback may have destroyed this object, for example through a receiver of discarded, so
    // the pointer is tested again.
    if (self)
        self->setBusy(false);
}

} // namespace orvane
