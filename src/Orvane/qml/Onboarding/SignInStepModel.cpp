/*
 * Turns the session phase into a layout and the few texts that go with it, and passes the user's
 * actions on to a SignInModel. `refresh` is the one place that computes the layout and texts, at
 * construction and at each phase change. The getters just return what it stored, while cancelling
 * and the organisation list are asked of the SignInModel directly.
 */
#include "Onboarding/SignInStepModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "SignIn/SignInModel.h"

namespace orvane {

SignInStepModel::SignInStepModel(AppViewModel& app, QObject* parent)
    : QObject(parent),
      m_app(&app),
      m_actions(new SignInModel(app, this))
{
    // Phase changes recompute the page; a state change in the actions model merely makes QML read
    // again, which is how `canCancel` is kept current.
    connect(&app.session(), &SessionCoordinator::phaseChanged, this, &SignInStepModel::refresh);
    connect(m_actions, &SignInModel::stateChanged, this, &SignInStepModel::changed);
    // The signal reports later changes, so the phase at construction has to be read here.
    refresh();
}

SignInStepModel::~SignInStepModel() = default;

SignInStepModel::Layout SignInStepModel::layoutFor(const SessionPhase& phase)
{
    switch (phase.kind()) {
    case SessionPhase::Kind::signedOut:
        return Layout::SignedOut;
    case SessionPhase::Kind::signingIn:
        return Layout::SigningIn;
    case SessionPhase::Kind::orgPicking:
        return Layout::OrgPicking;
    case SessionPhase::Kind::noAccess:
        return Layout::NoAccess;
    case SessionPhase::Kind::ready:
        return Layout::Ready;
    // Starting, running and finishing share one layout, as the user is signed in through all
    // three.
    case SessionPhase::Kind::recording:
    case SessionPhase::Kind::startingRecording:
    case SessionPhase::Kind::finishing:
        return Layout::Recording;
    }
    // There is no default case, so the compiler can warn when a phase kind is added. This line
    // serves values outside the enum.
    return Layout::SignedOut;
}

QString SignInStepModel::userLine(const UserProfile& user)
{
    return user.email.value_or(user.id);
}

QAbstractItemModel* SignInStepModel::organisations() const
{
    return m_actions->organisations();
}

void SignInStepModel::refresh()
{
    if (!m_app)
        return;
    // The phase is copied, as the pointers from `as` below point into it and must stay valid to
    // the end.
    const SessionPhase phase = m_app->session().phase();
    m_layout = layoutFor(phase);
    // All texts are emptied first, so an error from signing out does not linger after a later
    // sign-in.
    m_errorText.clear();
    m_noAccessMessage.clear();
    m_userLine.clear();
    m_organisationLine.clear();
    if (const auto* signedOut = phase.as<SessionPhase::SignedOut>())
        m_errorText = signedOut->error.value_or(QString());
    if (const auto* noAccess = phase.as<SessionPhase::NoAccess>())
        m_noAccessMessage = noAccess->message;
    if (const auto* ready = phase.as<SessionPhase::Ready>()) {
        m_userLine = userLine(ready->user);
        m_organisationLine = ready->org.name;
    }
    Q_EMIT changed();
}

void SignInStepModel::signIn()
{
    m_actions->signIn();
}

void SignInStepModel::chooseOrganisation(int row)
{
    m_actions->chooseOrganisation(row);
}

void SignInStepModel::openInBrowser()
{
    m_actions->openInBrowser();
}

void SignInStepModel::signOut()
{
    m_actions->signOut();
}

bool SignInStepModel::canCancel() const
{
    return m_actions->canCancel();
}

void SignInStepModel::cancelSignIn()
{
    m_actions->cancelSignIn();
}

void SignInStepModel::retrySignIn()
{
    m_actions->retrySignIn();
}

} // namespace orvane
