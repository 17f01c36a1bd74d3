#pragma once

#include "OrvaneClient/Auth/SessionPhase.h"
#include "OrvaneClient/Wire/Organisation.h"
#include "OrvaneClient/Wire/UserProfile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <cstdint>
#include <functional>
#include <optional>

namespace orvane {

class AuthManager;
class DravikClient;

// Says where the user stands between signed out and working in an
// organisation, and which coarse recording phase the interface is in. It
// restores the stored session, runs the interactive sign-in, fetches the user
// and the organisations, routes to an organisation (or asks the user to pick
// one, or reports no access) and activates it. What depends on the
// organisation (its cache, its stores) the application model does through
// the callbacks, which the coordinator calls at fixed points.
//
// A failed fetch of the user or the organisations ends signed out with its
// message; the stored credentials stay, so the next sign-in or launch goes on.
//
// Main thread only. No operation throws: every failure ends in a phase.
// Overlapping operations are kept apart by the phase and by the callers.
class SessionCoordinator : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasAttemptedRestore READ hasAttemptedRestore NOTIFY hasAttemptedRestoreChanged)

public:
    using Phase = SessionPhase;
    using Log = std::function<void(const QString&)>;
    using BindOrg = std::function<QCoro::Task<void>(Organisation)>;
    using OrgReady = std::function<QCoro::Task<void>()>;
    using ResetAppState = std::function<void()>;
    using OnAuthenticated = std::function<void()>;
    using RememberedOrgID = std::function<std::optional<QString>()>;
    using RememberOrg = std::function<void(std::optional<QString>)>;
    using EnvironmentName = std::function<QString()>;

    // Signed out without a message, no organisations, callbacks that do nothing.
    // Both services must outlive the coordinator.
    SessionCoordinator(AuthManager& authManager, DravikClient& client, Log log, QObject* parent = nullptr);
    ~SessionCoordinator() override;

    // Every assignment announces phaseChanged, also of an unchanged value.
    const Phase& phase() const { return m_phase; }
    const QList<Organisation>& organisations() const { return m_organisations; }
    AuthManager& authManager() const { return m_authManager; }
    DravikClient& client() const { return m_client; }
    bool hasAttemptedRestore() const { return m_hasAttemptedRestore; }
    // Opens the organisation's cache and what else belongs to it.
    void setBindOrg(BindOrg bindOrg) { m_bindOrg = std::move(bindOrg); }
    // Reloads the organisation-scoped state after the phase became ready.
    void setOrgReady(OrgReady orgReady) { m_orgReady = std::move(orgReady); }
    void setResetAppState(ResetAppState resetAppState) { m_resetAppState = std::move(resetAppState); }
    void setOnAuthenticated(OnAuthenticated onAuthenticated) { m_onAuthenticated = std::move(onAuthenticated); }
    void setRememberedOrgID(RememberedOrgID rememberedOrgID) { m_rememberedOrgID = std::move(rememberedOrgID); }
    void setRememberOrg(RememberOrg rememberOrg) { m_rememberOrg = std::move(rememberOrg); }
    void setEnvironmentName(EnvironmentName environmentName) { m_environmentName = std::move(environmentName); }

    // The launch-time restore: runs once per coordinator; a second call, also
    // one made while the first still runs, returns at once.
    QCoro::Task<void> restoreSession();
    // The interactive sign-in, then the bootstrap, then onAuthenticated.
    QCoro::Task<void> signIn();
    // Fetches the user and the organisations side by side, then activates,
    // asks to pick, or reports no access.
    QCoro::Task<void> handleAuthenticatedSession();
    // Makes the organisation active: the phase is ready once its cache is
    // bound, before its stores have reloaded.
    QCoro::Task<void> finishSignIn(UserProfile user, Organisation org);
    // Shows a sign-in failure; a sign-in the user cancelled shows nothing.
    QCoro::Task<void> handleAuthError(std::exception_ptr error);
    // Forgets the active organisation and the organisation list.
    void resetSignedInState();
    void setPhase(Phase phase);
    // Enters finishing; the session id of the recording that was live, if any.
    std::optional<QString> beginFinishing();
    // Leaves finishing for the ready phase of the same user and organisation
    // as before the recording, without asking the back-end; false when there
    // is none to return to (not finishing, or the organisation changed).
    bool returnToReady();

Q_SIGNALS:
    void phaseChanged();
    void organisationsChanged();
    void hasAttemptedRestoreChanged();

private:
    void log(const QString& line) const;
    void setOrganisations(QList<Organisation> organisations);
    void bootstrapFailed(std::exception_ptr error);
    QCoro::Task<void> routeTo(UserProfile user, QList<Organisation> orgs, std::uint64_t startsBefore);
    QCoro::Task<void> activate(UserProfile user, Organisation org, std::uint64_t startsBefore);
    QString environmentName() const;
    std::optional<QString> rememberedOrgID() const;
    void rememberOrg(const std::optional<QString>& orgID) const;
    void resetAppState() const;
    void onAuthenticated() const;

    Phase m_phase = Phase::signedOut();
    // The last ready phase, kept through a recording and its finishing.
    std::optional<Phase::Ready> m_lastReady;
    // Recordings started so far: a bootstrap that waited while one started
    // leaves that recording's phase alone.
    std::uint64_t m_recordingStarts = 0;
    QList<Organisation> m_organisations;
    AuthManager& m_authManager;
    DravikClient& m_client;
    Log m_log;
    BindOrg m_bindOrg;
    OrgReady m_orgReady;
    ResetAppState m_resetAppState;
    OnAuthenticated m_onAuthenticated;
    RememberedOrgID m_rememberedOrgID;
    RememberOrg m_rememberOrg;
    EnvironmentName m_environmentName;
    bool m_hasAttemptedRestore = false;
};

} // namespace orvane
