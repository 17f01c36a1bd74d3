#pragma once

#include "OrvaneClient/Wire/Organisation.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace orvane {

class AppServices;
class AppViewModel;
class OrgCacheDatabase;
class OrgCacheManager;
class OrgScopedStore;
class OrganisationContent;

// The signed-in user's organisation: what the session coordinator's hooks
// do (binding an organisation, reloading what belongs to it, letting go of
// it, remembering it and the account per environment), the organisation
// picker's switch, the start-up fetches run again while a kept sign-in
// waits for its back-end, and the return to the organisation after a
// recording. The organisation's observed fields stay the model's; this
// reads and writes them through it.
//
// Owned by the application model, made before the surfaces. Main thread
// only.
class OrganisationFlow : public QObject {
public:
    OrganisationFlow(AppViewModel& model, AppServices& services, OrganisationContent& content);

    // Ignored outside the ready phase, for the organisation already active
    // and while a recording is live.
    QCoro::Task<void> switchOrganization(Organisation organisation);

    // What the session coordinator's hooks do.
    QCoro::Task<void> bindOrg(Organisation organisation);
    QCoro::Task<void> orgReady();
    void resetAppState();
    // In the order they are reset and reloaded.
    std::vector<OrgScopedStore*> orgScopedStores() const;

private:
    void installSessionHooks();
    void installAccountMemory();
    QCoro::Task<void> recordingCompleted();
    static QCoro::Task<void> rebootstrapAfterRecording(QPointer<OrganisationFlow> self);
    static QCoro::Task<void> openOrganisationCache(QPointer<OrganisationFlow> self, OrgCacheManager* cacheManager,
                                                   QString environmentText, QString orgID, QString orgName);
    void finishBinding(const std::shared_ptr<OrgCacheDatabase>& database, const QString& environmentText,
                       const QString& orgName);
    std::vector<OrgScopedStore*> storesToReload();

    AppViewModel& m_model;
    AppServices& m_services;
    OrganisationContent& m_content;
    // The organisation whose counts the note-ready watcher holds.
    std::optional<QString> m_watchedOrganisationID;
};

} // namespace orvane
