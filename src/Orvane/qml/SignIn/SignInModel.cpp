/*
 * Drives the sign-in surfaces from an application model that can be set, swapped or absent.
 * Signals from the session and the waiting browser lead to refresh(), which works out a whole new
 * state from the current phase and announces it only if it differs. User actions go the other way:
 * they call the session or the browser session, and the surface changes once a signal comes back.
 * A retry spans both directions, with a flag set by the action and consumed in refresh().
 */
#include "SignIn/SignInModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Session/SessionCoordinator.h"
#include "OrvaneClient/Auth/DefaultAuthWebSession.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "SignIn/SignInRules.h"

#include <QDesktopServices>
#include <QTimer>

namespace orvane {

SignInModel::SignInModel(QObject* parent) : QObject(parent), m_urlOpener([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    refresh();
}

SignInModel::SignInModel(AppViewModel& app, QObject* parent) : SignInModel(parent)
{
    setApp(&app);
}

SignInModel::~SignInModel() = default;

QObject* SignInModel::app() const
{
    return m_app.data();
}

void SignInModel::setApp(QObject* app)
{
    // An object of another type casts to null and so detaches the current model, just as passing
    // null does.
    auto* model = qobject_cast<AppViewModel*>(app);
    if (model == m_app)
        return;
    disconnect(m_phaseConnection);
    disconnect(m_organisationsConnection);
    disconnect(m_environmentConnection);
    disconnect(m_browserConnection);
    // A retry still pending on the old model must not start a sign-in on the new one.
    m_retryAfterCancel = false;
    m_app = model;
    if (model) {
        m_phaseConnection = connect(&model->session(), &SessionCoordinator::phaseChanged, this, &SignInModel::refresh);
        m_organisationsConnection =
            connect(&model->session(), &SessionCoordinator::organisationsChanged, this, &SignInModel::refresh);
        m_environmentConnection = connect(model, &AppViewModel::environmentChanged, this, &SignInModel::gateMessageChanged);
        if (DefaultAuthWebSession* browser = browserSession())
            m_browserConnection = connect(browser, &DefaultAuthWebSession::waitingChanged, this, &SignInModel::refresh);
    }
    setSignOutConfirmation({});
    refresh();
    Q_EMIT appChanged();
    Q_EMIT gateMessageChanged();
}

SessionPhase SignInModel::phase() const
{
    return m_app ? m_app->session().phase() : SessionPhase::signedOut();
}

DefaultAuthWebSession* SignInModel::browserSession() const
{
    // Null both without an application and when the platform uses another kind of web session;
    // cancelling and retrying then do nothing to a browser.
    return m_app ? dynamic_cast<DefaultAuthWebSession*>(m_app->platform().webSession) : nullptr;
}

void SignInModel::refresh()
{
    const SessionPhase current = phase();
    const QString brand = OrvaneBrand::displayName();
    const DefaultAuthWebSession* browser = browserSession();
    const bool signingIn = current.kind() == SessionPhase::Kind::signingIn;
    // The browser's waiting counts only during signingIn, so a wait that outlasts that phase is
    // not shown.
    const State next{Surface(AuthGate::surface(current)), SignInRules::signInError(current).value_or(QString()),
                     SignInRules::noAccessMessage(current, brand), signingIn && browser && browser->isWaiting()};
    if (m_retryAfterCancel && !signingIn) {
        // Cleared before the timer is set, so a further refresh() cannot queue a second sign-in.
        // Ending in a phase other than signedOut drops the retry.
        m_retryAfterCancel = false;
        // The cancelled sign-in has ended; a new one starts after every
        // listener has seen the phase it ended in.
        if (current.kind() == SessionPhase::Kind::signedOut)
            QTimer::singleShot(0, this, &SignInModel::signIn);
    }
    // Replaced ahead of the comparison below, because the organisations can change while the rest
    // of the state stays equal.
    m_organisations.replace(
        SignInRules::offeredOrganisations(current, m_app ? m_app->session().organisations() : QList<Organisation>()));
    // A pending confirmation belongs to the no-access surface it was asked on.
    if (next.surface != Surface::NoAccess)
        setSignOutConfirmation({});
    if (next == m_state)
        return;
    m_state = next;
    Q_EMIT stateChanged();
}

QString SignInModel::gateMessage() const
{
    return SignInRules::gateMessage(m_app ? m_app->environment() : OrvaneEnvironment::production);
}

QString SignInModel::signedOutHeadline()
{
    return SignInRules::signedOutHeadline(OrvaneBrand::displayName());
}

QString SignInModel::welcomeTitle()
{
    return SignInRules::welcomeTitle(OrvaneBrand::displayName());
}

QString SignInModel::welcomeSubtitle() const
{
    return SignInRules::welcomeSignInSubtitle(m_app ? m_app->environment() : OrvaneEnvironment::production);
}

void SignInModel::signIn()
{
    if (m_app)
        (void)m_app->session().signIn();
}

void SignInModel::cancelSignIn()
{
    // Cleared first, since cancelling can lead back into refresh(), and a plain cancel must not
    // start a new sign-in.
    m_retryAfterCancel = false;
    if (DefaultAuthWebSession* browser = browserSession())
        browser->cancel();
}

void SignInModel::retrySignIn()
{
    DefaultAuthWebSession* browser = browserSession();
    if (!browser || !browser->isWaiting())
        return;
    // Set before cancel(), whose signals may reach refresh() before the call returns. The flag
    // then waits there until the phase has left signingIn.
    m_retryAfterCancel = true;
    browser->cancel();
}

void SignInModel::signOut()
{
    if (!m_app)
        return;
    setSignOutConfirmation({});
    (void)runSignOut(QPointer<SignInModel>(this), m_app);
}

// Takes a guarded pointer instead of using this, so the code after co_await can tell whether the
// object is gone.
QCoro::Task<void> SignInModel::runSignOut(QPointer<SignInModel> self, QPointer<AppViewModel> app)
{
    const AppViewModel::SignOutOutcome outcome = co_await app->signOut();
    // Without this, a sign-out held back for unsent audio would look like a
    // button that does nothing.
    if (self && !outcome.signedOut && !outcome.unsent.isEmpty())
        self->setSignOutConfirmation(outcome.unsent.confirmationText());
}

void SignInModel::confirmSignOut()
{
    if (!m_app)
        return;
    // Takes down the question that runSignOut() put up before the confirmed sign-out starts.
    setSignOutConfirmation({});
    (void)m_app->confirmSignOut();
}

void SignInModel::openInBrowser()
{
    if (m_app && m_urlOpener)
        m_urlOpener(m_app->platform().configuration(m_app->environment()).frontendURL);
}

void SignInModel::chooseOrganisation(int row)
{
    // The row may be stale once refresh() has replaced the list. With three organisations, 0 to 2
    // pass, while -1 and 3 are ignored.
    if (row >= 0 && row < m_organisations.items().size())
        choose(m_organisations.items().at(row));
}

void SignInModel::choose(const Organisation& organisation)
{
    if (!m_app)
        return;
    // The phase is read at the moment of choosing; when the rules give no choice for it, the
    // session is not called.
    if (std::optional<SignInRules::Choice> choice = SignInRules::choice(m_app->session().phase(), organisation))
        (void)m_app->session().finishSignIn(std::move(choice->user), std::move(choice->organisation));
}

void SignInModel::setSignOutConfirmation(const QString& text)
{
    // refresh() clears the text on each pass outside the no-access surface, and this check keeps
    // those passes from emitting when it is already empty.
    if (text == m_signOutConfirmation)
        return;
    m_signOutConfirmation = text;
    Q_EMIT signOutConfirmationChanged();
}

} // namespace orvane
