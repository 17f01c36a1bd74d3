/*
 * Takes a restored or fresh sign-in to the phase the application shows. restoreSession() and
 * signIn() both lead into handleAuthenticatedSession(), which fetches the user and the
 * organisations; routeTo() then activates one organisation, offers a choice or reports no access.
 * Coroutines that use the coordinator after a wait hold it through a QPointer and check it first.
 * Phase changes go through setPhase(), which also keeps the last ready state and counts recording
 * starts; that count and the client's organisation epoch tell a resumed bootstrap whether it has
 * been overtaken.
 */
#include "OrvaneAppCore/Session/SessionCoordinator.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Auth/AuthError.h"
#include "OrvaneClient/Auth/AuthManager.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Organisations/OrganisationRouting.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/OrvaneError.h"

#include <QPointer>

#include <cstdint>

namespace orvane {

using namespace Qt::StringLiterals;

namespace {

QString userFacing(const std::exception_ptr& error)
{
    return ErrorPresentation::message(error);
}

// Rethrowing is how the type inside an exception_ptr is found, so error must hold an exception:
// rethrowing a null one is undefined behaviour. Other kinds of AuthError and other types give
// false.
bool isUserCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AuthError& e) {
        return e.kind() == AuthError::Case::userCancelled;
    } catch (...) {
    }
    return false;
}

// Asks about abandoned work, where isUserCancellation() asks about the person backing out of the
// sign-in. The two end differently: this one leaves the phase alone, the other signs out without a
// message.
bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
    }
    return false;
}

QString noAccessMessage()
{
    return SessionCoordinator::tr("Brukeren har ikke tilgang til %1 ennå. Åpne webappen for invitasjon eller videre oppsett.")
        .arg(OrvaneBrand::displayName());
}

// What the bootstrap does with the fetched organisations, decided outside
// the coroutine so that its frame holds plain values only.
struct BootstrapStep {
    enum class Kind { activate, pick, noAccess };
    Kind kind = Kind::noAccess;
    // Filled only for activate, as pickList is only for pick.
    Organisation organisation;
    QList<Organisation> pickList;
};

BootstrapStep stepFor(const QList<Organisation>& orgs, const std::optional<QString>& rememberedID)
{
    const OrganisationResolution resolution = OrganisationRouting::resolve(orgs, rememberedID);
    if (const auto* activate = resolution.as<OrganisationResolution::Activate>())
        return {BootstrapStep::Kind::activate, activate->organisation, {}};
    if (const auto* pick = resolution.as<OrganisationResolution::Pick>())
        return {BootstrapStep::Kind::pick, {}, pick->organisations};
    // Whatever is neither an activation nor a choice gets the default step, which means no access.
    return {};
}

} // namespace

SessionCoordinator::SessionCoordinator(AuthManager& authManager, DravikClient& client, Log log, QObject* parent)
    : QObject(parent),
      m_authManager(authManager),
      m_client(client),
      m_log(std::move(log))
{
}

SessionCoordinator::~SessionCoordinator() = default;

void SessionCoordinator::log(const QString& line) const
{
    if (m_log)
        m_log(line);
}

// The callbacks are optional: an unset one gives an empty name here and no remembered organisation
// below, and the other wrappers then do nothing.
QString SessionCoordinator::environmentName() const
{
    return m_environmentName ? m_environmentName() : QString();
}

std::optional<QString> SessionCoordinator::rememberedOrgID() const
{
    return m_rememberedOrgID ? m_rememberedOrgID() : std::nullopt;
}

void SessionCoordinator::rememberOrg(const std::optional<QString>& orgID) const
{
    if (m_rememberOrg)
        m_rememberOrg(orgID);
}

void SessionCoordinator::resetAppState() const
{
    if (m_resetAppState)
        m_resetAppState();
}

void SessionCoordinator::onAuthenticated() const
{
    if (m_onAuthenticated)
        m_onAuthenticated();
}

// Entering ready refreshes m_lastReady. The recording phases leave it alone, so after ready,
// startingRecording, recording and finishing there is still a user and organisation to return to;
// any other phase drops it. phaseChanged is emitted last, so listeners find the new state in
// place, and it is emitted even when the new phase equals the old.
void SessionCoordinator::setPhase(Phase phase)
{
    switch (phase.kind()) {
    case Phase::Kind::ready:
        m_lastReady = *phase.as<Phase::Ready>();
        break;
    case Phase::Kind::startingRecording:
        // Compared only for a difference: a bootstrap that noted 2 and later finds 3 knows that a
        // recording began while it waited, even if that recording is already over.
        ++m_recordingStarts;
        break;
    case Phase::Kind::recording:
    case Phase::Kind::finishing:
        break;
    default:
        m_lastReady.reset();
        break;
    }
    m_phase = std::move(phase);
    Q_EMIT phaseChanged();
}

// Works only from finishing, and only while the client still has the last ready organisation
// active, so a finished recording cannot bring back an organisation that has since been left. When
// it returns false, the phase is as it was.
bool SessionCoordinator::returnToReady()
{
    if (!m_lastReady || m_phase.kind() != Phase::Kind::finishing)
        return false;
    const auto& active = m_client.activeOrganisationID();
    if (!active || *active != m_lastReady->org.id)
        return false;
    setPhase(Phase::ready(m_lastReady->user, m_lastReady->org));
    return true;
}

// An equal list emits nothing, so a repeated bootstrap with the same answer does not disturb
// listeners.
void SessionCoordinator::setOrganisations(QList<Organisation> organisations)
{
    if (organisations == m_organisations)
        return;
    m_organisations = std::move(organisations);
    Q_EMIT organisationsChanged();
}

// Leaves the phase to the callers, which set it afterwards, so that listeners to phaseChanged find
// the organisations already cleared.
void SessionCoordinator::resetSignedInState()
{
    m_client.setActiveOrganisationID(std::nullopt);
    setOrganisations({});
    resetAppState();
}

std::optional<QString> SessionCoordinator::beginFinishing()
{
    // Read before setPhase(), which replaces the recording phase and its ID with it. Outside a
    // recording the result is empty, yet the phase still becomes finishing.
    std::optional<QString> sessionID;
    if (const auto* recording = m_phase.as<Phase::Recording>())
        sessionID = recording->sessionID;
    setPhase(Phase::finishing());
    return sessionID;
}

QCoro::Task<void> SessionCoordinator::restoreSession()
{
    if (m_hasAttemptedRestore)
        co_return;
    // Before anything else, so that a second call during this restore returns at once.
    m_hasAttemptedRestore = true;
    Q_EMIT hasAttemptedRestoreChanged();

    const QPointer<SessionCoordinator> self(this);
    log(u"restore session for "_s + environmentName());
    bool found = false;
    std::exception_ptr failure;
    try {
        found = (co_await m_authManager.restore()).has_value();
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed restore and one that finds no session both end signed out without a message; only
    // the failure is logged.
    if (self && failure) {
        self->log(u"restore failed: "_s + describeError(failure));
        self->setPhase(Phase::signedOut());
    } else if (self && !found) {
        self->setPhase(Phase::signedOut());
    } else if (self) {
        self->setPhase(Phase::signingIn());
        co_await self->handleAuthenticatedSession();
    }
}

QCoro::Task<void> SessionCoordinator::signIn()
{
    const QPointer<SessionCoordinator> self(this);
    log(u"sign in to "_s + environmentName());
    setPhase(Phase::signingIn());
    std::exception_ptr failure;
    try {
        co_await m_authManager.signIn();
    } catch (...) {
        // Kept until after the handler, because C++ allows no co_await inside a catch block and
        // handleAuthError() is awaited.
        failure = std::current_exception();
    }
    if (self && failure) {
        co_await self->handleAuthError(failure);
    } else if (self) {
        co_await self->handleAuthenticatedSession();
        // Whatever phase the bootstrap ended in.
        if (self)
            self->onAuthenticated();
    }
}

QCoro::Task<void> SessionCoordinator::handleAuthenticatedSession()
{
    // The coroutines here end only by running off their end: g++ 12 has
    // destroyed optionals held across an early co_return twice, and the
    // user and organisation values carry optionals.
    const QPointer<SessionCoordinator> self(this);
    // Noted before the first fetch, so that a recording started during the fetches, or during the
    // binding in activate(), shows as a difference.
    const std::uint64_t starts = m_recordingStarts;
    // Both start at once; the user is awaited first, so its failure wins.
    QCoro::Task<UserProfile> userFetch = m_client.fetchCurrentUser();
    QCoro::Task<QList<Organisation>> organisationsFetch = m_client.listOrganisations();
    UserProfile user;
    QList<Organisation> orgs;
    std::exception_ptr failure;
    try {
        user = co_await std::move(userFetch);
    } catch (...) {
        failure = std::current_exception();
    }
    // Awaited also after a failure: the bootstrap never leaves a fetch behind.
    try {
        orgs = co_await std::move(organisationsFetch);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    // A recording that began during the fetches outranks their failure. Going to signed out here
    // would replace its phase and drop the m_lastReady that returnToReady() needs.
    if (self && failure && self->m_recordingStarts != starts) {
        self->log(u"authenticated bootstrap failed while a recording started — keeping its phase: "_s + describeError(failure));
    } else if (self && failure) {
        self->bootstrapFailed(failure);
    } else if (self) {
        co_await self->routeTo(std::move(user), std::move(orgs), starts);
    }
}

QCoro::Task<void> SessionCoordinator::routeTo(UserProfile user, QList<Organisation> orgs, std::uint64_t startsBefore)
{
    const BootstrapStep step = stepFor(orgs, rememberedOrgID());
    if (step.kind == BootstrapStep::Kind::activate) {
        setOrganisations(orgs);
        co_await activate(std::move(user), step.organisation, startsBefore);
    } else if (step.kind == BootstrapStep::Kind::pick) {
        setOrganisations(orgs);
        // Cleared before the phase changes, so that listeners do not meet the picker with an
        // earlier organisation still active.
        m_client.setActiveOrganisationID(std::nullopt);
        setPhase(Phase::orgPicking(std::move(user), step.pickList));
    } else {
        resetSignedInState();
        setPhase(Phase::noAccess(noAccessMessage()));
    }
}

void SessionCoordinator::bootstrapFailed(std::exception_ptr error)
{
    log(u"authenticated bootstrap failed: "_s + describeError(error));
    // A fetch abandoned because the organisation changed under it (a sign-out
    // or another activation) is no failure to show: whoever changed the
    // organisation has set the phase.
    if (isCancellation(error))
        return;
    setPhase(Phase::signedOut(userFacing(error)));
}

// Activates the given organisation without fetching anything again. The start count is taken at
// this call, so earlier recordings do not keep the phase from becoming ready; only one begun while
// the organisation is being bound does.
QCoro::Task<void> SessionCoordinator::finishSignIn(UserProfile user, Organisation org)
{
    return activate(std::move(user), std::move(org), m_recordingStarts);
}

QCoro::Task<void> SessionCoordinator::activate(UserProfile user, Organisation org, std::uint64_t startsBefore)
{
    const QPointer<SessionCoordinator> self(this);
    // Set before the epoch is read, so that this activation's own change is not taken for a later
    // one.
    m_client.setActiveOrganisationID(org.id);
    // A later activation of another organisation supersedes this one: it must
    // not come back as ready, nor reload, after the other has taken over.
    const std::uint64_t epoch = m_client.organisationEpoch();
    DravikClient& client = m_client;
    rememberOrg(org.id);
    // Copied into the coroutine's frame, so that the callback and its captures last through the
    // wait even if the coordinator goes meanwhile.
    const BindOrg bindOrg = m_bindOrg;
    if (bindOrg)
        co_await bindOrg(org);
    if (self && client.organisationEpoch() == epoch) {
        // A recording started while this bootstrap waited for its answers
        // keeps its phase; the organisation is the same one.
        if (self->m_recordingStarts == startsBefore)
            self->setPhase(Phase::ready(std::move(user), std::move(org)));
        // Runs also when a recording kept its phase, since the organisation was activated either
        // way.
        const OrgReady orgReady = self->m_orgReady;
        if (orgReady)
            co_await orgReady();
    }
}

QCoro::Task<void> SessionCoordinator::handleAuthError(std::exception_ptr error)
{
    log(u"auth error: "_s + describeError(error));
    if (isUserCancellation(error)) {
        // Nothing else changes: the organisation state stays as it was.
        setPhase(Phase::signedOut());
    } else {
        resetSignedInState();
        setPhase(Phase::signedOut(userFacing(error)));
    }
    // Nothing is awaited here; this co_return is what makes the function a coroutine and so gives
    // the caller a task to await.
    co_return;
}

} // namespace orvane
