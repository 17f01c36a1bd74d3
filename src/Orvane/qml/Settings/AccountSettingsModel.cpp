/*
 * Presents the signed-in account, the choice of organisation and the sign-out to the settings
 * page. Account details are read from the session's ready phase, while the organisation options
 * are cached and rebuilt when the phase or the organisations change. Signing out runs as a
 * coroutine, one at a time, and may end in a question about unsent work that confirmSignOut() or
 * cancelSignOut() answers.
 */
#include "Settings/AccountSettingsModel.h"

#include "OrvaneClient/Config/OrvaneEnvironment.h"
#include "OrvaneClient/Organisations/OrganisationSwitch.h"

namespace orvane {

using namespace Qt::StringLiterals;

AccountSettingsModel::AccountSettingsModel(AppViewModel& app, QObject* parent) : QObject(parent), m_app(&app)
{
    connect(&app.session(), &SessionCoordinator::phaseChanged, this, &AccountSettingsModel::refresh);
    connect(&app.session(), &SessionCoordinator::organisationsChanged, this, &AccountSettingsModel::refresh);
    // The environment appears only in the sign-out help text, so the options need no rebuilding
    // here.
    connect(&app, &AppViewModel::environmentChanged, this, &AccountSettingsModel::accountChanged);
    refresh();
}

void AccountSettingsModel::refresh()
{
    m_options.clear();
    if (m_app) {
        const auto* ready = m_app->session().phase().as<SessionPhase::Ready>();
        // Without a ready session no id is passed as the active one.
        m_options = OrganisationSwitch::options(m_app->session().organisations(),
                                                ready ? std::optional<QString>(ready->org.id) : std::nullopt);
        // Signed out or into another organisation, the questions of the
        // last sign-out no longer apply.
        if (!ready)
            setConfirmation({});
    }
    Q_EMIT accountChanged();
}

bool AccountSettingsModel::showsForm() const
{
    return m_app && m_app->session().phase().kind() == SessionPhase::Kind::ready;
}

QString AccountSettingsModel::email() const
{
    const auto* ready = m_app ? m_app->session().phase().as<SessionPhase::Ready>() : nullptr;
    if (!ready)
        return {};
    // An account without an email address is shown by its user id.
    return ready->user.email.value_or(ready->user.id);
}

QString AccountSettingsModel::organisationName() const
{
    const auto* ready = m_app ? m_app->session().phase().as<SessionPhase::Ready>() : nullptr;
    return ready ? ready->org.name : QString();
}

QStringList AccountSettingsModel::organisationNames() const
{
    QStringList names;
    for (const OrganisationSwitch::Option& option : m_options)
        names.append(option.organisation.name);
    return names;
}

int AccountSettingsModel::organisationIndex() const
{
    for (qsizetype row = 0; row < m_options.size(); ++row) {
        if (m_options.at(row).isActive)
            return int(row);
    }
    // No option is active, so the page has nothing to select.
    return -1;
}

QString AccountSettingsModel::signOutHelp() const
{
    if (!m_app)
        return {};
    return u"Du blir logget ut av "_s + displayName(m_app->environment()) + u"."_s;
}

void AccountSettingsModel::chooseOrganisation(int index)
{
    if (!m_app || index < 0 || index >= m_options.size())
        return;
    const auto* ready = m_app->session().phase().as<SessionPhase::Ready>();
    const QString id = m_options.at(index).organisation.id;
    // Choosing the organisation that is already active does nothing.
    if (!ready || ready->org.id == id)
        return;
    // The index belongs to the cached options, so the organisation is found again by id in the
    // session's current list. If it has left that list, no switch takes place.
    for (const Organisation& organisation : m_app->session().organisations()) {
        if (organisation.id == id) {
            (void)m_app->switchOrganization(organisation);
            return;
        }
    }
}

void AccountSettingsModel::signOut()
{
    if (m_running)
        return;
    // Takes away the question of an earlier attempt before a new one starts.
    setConfirmation({});
    (void)run(QPointer<AccountSettingsModel>(this), m_app, Step::signOut);
}

void AccountSettingsModel::confirmSignOut()
{
    if (m_running)
        return;
    setConfirmation({});
    (void)run(QPointer<AccountSettingsModel>(this), m_app, Step::confirm);
}

void AccountSettingsModel::cancelSignOut()
{
    setConfirmation({});
}

// Static and weakly bound, so the sign-out can go on when the settings page closes meanwhile. A
// QCoro task starts running at once, so m_running is set before signOut() or confirmSignOut()
// returns, and a second press is refused.
QCoro::Task<void> AccountSettingsModel::run(QPointer<AccountSettingsModel> self, QPointer<AppViewModel> app, Step step)
{
    if (!app)
        co_return;
    if (self) {
        self->m_running = true;
        Q_EMIT self->signOutStateChanged();
    }
    AppViewModel::SignOutOutcome outcome;
    if (step == Step::signOut)
        outcome = co_await app->signOut();
    else
        outcome = co_await app->confirmSignOut();
    // The page may have closed during the wait; then there is nobody left to tell.
    if (!self)
        co_return;
    self->m_running = false;
    // A question is raised only when the sign-out did not go through and something is unsent.
    if (!outcome.signedOut && !outcome.unsent.isEmpty())
        self->setConfirmation(outcome.unsent.confirmationText());
    // Needed even though setConfirmation() sends the same signal: that one stays silent when the
    // text is unchanged, and m_running has changed in any case.
    Q_EMIT self->signOutStateChanged();
    // Sent whatever the outcome, so a listener has to read the state to learn whether a question
    // is waiting.
    Q_EMIT self->signOutFinished();
}

void AccountSettingsModel::setConfirmation(QString confirmation)
{
    if (confirmation == m_confirmation)
        return;
    m_confirmation = std::move(confirmation);
    Q_EMIT signOutStateChanged();
}

} // namespace orvane
