#include "Settings/AccountSettingsModel.h"

#include "OrvaneClient/Config/OrvaneEnvironment.h"
#include "OrvaneClient/Organisations/OrganisationSwitch.h"

namespace orvane {

using namespace Qt::StringLiterals;

AccountSettingsModel::AccountSettingsModel(AppViewModel& app, QObject* parent) : QObject(parent), m_app(&app)
{
    connect(&app.session(), &SessionCoordinator::phaseChanged, this, &AccountSettingsModel::refresh);
    connect(&app.session(), &SessionCoordinator::organisationsChanged, this, &AccountSettingsModel::refresh);
    connect(&app, &AppViewModel::environmentChanged, this, &AccountSettingsModel::accountChanged);
    refresh();
}

void AccountSettingsModel::refresh()
{
    m_options.clear();
    if (m_app) {
        const auto* ready = m_app->session().phase().as<SessionPhase::Ready>();
        m_options = OrganisationSwitch::options(m_app->session().organisations(),
                                                ready ? std::optional<QString>(ready->org.id) : std::nullopt);
        // Signed out or into another organisation, the questions of the
        // last sign-out no longer apply.
        if (!ready)
            setSignOutState({}, {});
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
    return -1;
}

QString AccountSettingsModel::signOutHelp() const
{
    if (!m_app)
        return {};
    return u"Du blir logget ut av "_s + displayName(m_app->environment()) + u"."_s;
}

QString AccountSettingsModel::failureText()
{
    return u"Du er fortsatt logget inn: påloggingen kunne ikke slettes fra nøkkelringen. Prøv igjen når nøkkelringen er tilgjengelig."_s;
}

QString AccountSettingsModel::progress() const
{
    if (m_running == 0)
        return {};
    return m_runningStep == Step::signOut ? u"Sjekker at alle opptak er levert…"_s : u"Logger ut…"_s;
}

void AccountSettingsModel::chooseOrganisation(int index)
{
    if (!m_app || index < 0 || index >= m_options.size())
        return;
    const auto* ready = m_app->session().phase().as<SessionPhase::Ready>();
    const QString id = m_options.at(index).organisation.id;
    if (!ready || ready->org.id == id)
        return;
    for (const Organisation& organisation : m_app->session().organisations()) {
        if (organisation.id == id) {
            (void)m_app->switchOrganization(organisation);
            return;
        }
    }
}

void AccountSettingsModel::signOut()
{
    setSignOutState({}, {});
    (void)run(QPointer<AccountSettingsModel>(this), m_app, Step::signOut);
}

void AccountSettingsModel::confirmSignOut()
{
    setSignOutState({}, {});
    (void)run(QPointer<AccountSettingsModel>(this), m_app, Step::confirm);
}

void AccountSettingsModel::cancelSignOut()
{
    setSignOutState({}, {});
}

void AccountSettingsModel::retrySignOut()
{
    const Step step = m_failedStep;
    setSignOutState({}, {});
    (void)run(QPointer<AccountSettingsModel>(this), m_app, step);
}

QCoro::Task<void> AccountSettingsModel::run(QPointer<AccountSettingsModel> self, QPointer<AppViewModel> app, Step step)
{
    if (!app)
        co_return;
    if (self) {
        ++self->m_running;
        self->m_runningStep = step;
        Q_EMIT self->signOutStateChanged();
    }
    AppViewModel::SignOutOutcome outcome;
    if (step == Step::signOut)
        outcome = co_await app->signOut();
    else
        outcome = co_await app->confirmSignOut();
    if (!self)
        co_return;
    --self->m_running;
    if (outcome.failure) {
        self->m_failedStep = step;
        // The keyring's own words are in the log.
        self->setSignOutState({}, failureText());
    } else if (!outcome.signedOut && !outcome.unsent.isEmpty()) {
        self->setSignOutState(outcome.unsent.confirmationText(), {});
    }
    Q_EMIT self->signOutStateChanged();
    Q_EMIT self->signOutFinished();
}

void AccountSettingsModel::setSignOutState(QString confirmation, QString failure)
{
    if (confirmation == m_confirmation && failure == m_failure)
        return;
    m_confirmation = std::move(confirmation);
    m_failure = std::move(failure);
    Q_EMIT signOutStateChanged();
}

} // namespace orvane
