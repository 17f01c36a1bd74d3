/*
 * Ties the session's organisation changes and the end of a recording to the state that belongs to
 * one organisation. Binding installs the pinned routines, opens the cache and hands it to the
 * content object; the ready step then loads folders through that store, reloads the scoped stores
 * and announces readiness. Resetting clears the same state again in one synchronous pass. The
 * hooks and coroutines hold a guarded pointer to the flow and test it after a suspension, because
 * the flow can be destroyed while a request is under way.
 */
#include "OrvaneAppCore/Application/OrganisationFlow.h"

#include "OrvaneAppCore/Application/AppServices.h"
#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Application/FloatingPanel.h"
#include "OrvaneAppCore/Application/MainThread.h"
#include "OrvaneAppCore/Application/OrganisationContent.h"
#include "OrvaneAppCore/Application/PostStopState.h"
#include "OrvaneAppCore/Session/OrgScopedReload.h"
#include "OrvaneAppCore/Session/SessionCoordinator.h"
#include "OrvaneAppCore/Stores/DictionaryStore.h"
#include "OrvaneAppCore/Stores/NoteReadyWatcher.h"
#include "OrvaneAppCore/Stores/RoutinesStore.h"
#include "OrvaneAppCore/Stores/TemplatesStore.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Config/OrvaneEnvironment.h"
#include "OrvaneClient/Config/VersionGate.h"
#include "OrvaneClient/Delivery/SyncCoordinator.h"
#include "OrvaneClient/Network/ConnectivityMonitor.h"
#include "OrvaneClient/Routines/PinnedRoutinesStore.h"
#include "OrvaneClient/Storage/OrgCacheManager.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include <utility>

namespace orvane {

using namespace Qt::StringLiterals;

OrganisationFlow::OrganisationFlow(AppViewModel& model, AppServices& services, OrganisationContent& content)
    : m_model(model),
      m_services(services),
      m_content(content)
{
    const QPointer<OrganisationFlow> self(this);
    // A plain lambda that hands back a member's task, not a coroutine itself: its captures are
    // read before it returns, so no suspended frame depends on the closure staying alive.
    m_services.recording().onCompleted = [self]() -> QCoro::Task<void> {
        if (!self)
            return nothingToDo();
        return self->recordingCompleted();
    };
    installSessionHooks();
    installAccountMemory();
}

void OrganisationFlow::installSessionHooks()
{
    const QPointer<OrganisationFlow> self(this);
    SessionCoordinator& session = m_services.session();
    session.setBindOrg([self](Organisation organisation) -> QCoro::Task<void> {
        if (!self)
            return nothingToDo();
        return self->bindOrg(std::move(organisation));
    });
    session.setOrgReady([self]() -> QCoro::Task<void> {
        if (!self)
            return nothingToDo();
        return self->orgReady();
    });
    session.setResetAppState([self] {
        if (self)
            self->resetAppState();
    });
    session.setOnAuthenticated([self] {
        if (self)
            self->m_model.startLiveUpdates();
    });
}

// The organisation is remembered per environment, so that
// a development back-end never picks up the production ones.
void OrganisationFlow::installAccountMemory()
{
    const QPointer<OrganisationFlow> self(this);
    SessionCoordinator& session = m_services.session();
    session.setRememberedOrgID([self]() -> std::optional<QString> {
        if (!self)
            return std::nullopt;
        return storedOrganisationID(self->m_model.environment(), self->m_services.defaults());
    });
    session.setRememberOrg([self](std::optional<QString> orgID) {
        if (self)
            storeOrganisationID(self->m_model.environment(), orgID, self->m_services.defaults());
    });
    // The environment is read from the model at each call, here and in the two hooks above, so a
    // change of it takes effect without installing the hooks again.
    session.setEnvironmentName([self] { return self ? rawValue(self->m_model.environment()) : QString(); });
}

QCoro::Task<void> OrganisationFlow::switchOrganization(Organisation organisation)
{
    SessionCoordinator& session = m_services.session();
    const auto* ready = session.phase().as<SessionPhase::Ready>();
    // Switching needs the ready phase, a different organisation and no active recording. Otherwise
    // the call returns a finished task and changes nothing.
    if (!ready || ready->org.id == organisation.id || m_services.recording().hasActiveRecording())
        return nothingToDo();
    UserProfile user = ready->user;
    // These selections refer to sessions and templates of the organisation being left, so they are
    // cleared before the sign-in to the next one begins.
    m_model.setComposerSessionID(std::nullopt);
    m_model.setComposerTemplate(std::nullopt);
    m_model.setPendingNotesSessionID(std::nullopt);
    return session.finishSignIn(std::move(user), std::move(organisation));
}

// The stop awaits this before it lets go of its operation, so a back-end
// that does not answer must not hold it: the panel and the settings go back
// to the user and the organisation of before at once, and the bootstrap
// refreshes them whenever the back-end answers.
QCoro::Task<void> OrganisationFlow::recordingCompleted()
{
    m_model.floatingPanel().hide();
    if (m_services.session().returnToReady()) {
        // The task is dropped on purpose: a QCoro coroutine starts at once and runs on without its
        // task object. It takes a guarded pointer because nobody awaits it and the flow may be
        // gone when it resumes.
        rebootstrapAfterRecording(QPointer<OrganisationFlow>(this));
        return nothingToDo();
    }
    // With no ready state to return to, the caller gets the bootstrap's own task and waits for it.
    return rebootstrapAfterRecording(QPointer<OrganisationFlow>(this));
}

QCoro::Task<void> OrganisationFlow::rebootstrapAfterRecording(QPointer<OrganisationFlow> self)
{
    if (!self)
        co_return;
    co_await self->m_services.session().handleAuthenticatedSession();
    // The version gate is evaluated again only once the bootstrap has finished; if the bootstrap
    // throws, this step is skipped.
    if (self)
        self->m_services.versionGate().reevaluate();
}

// Binding an organisation.

QCoro::Task<void> OrganisationFlow::bindOrg(Organisation organisation)
{
    const OrvaneEnvironment environment = m_model.environment();
    // The pinned routines are replaced before the cache starts to open, so they already belong to
    // the new organisation during that wait. The store and its IDs are set together to keep them
    // in step.
    auto pinned = std::make_shared<PinnedRoutinesStore>(m_services.defaults(), environment, organisation.id);
    m_model.setPinnedRoutinesStore(pinned);
    m_model.setPinnedRoutineIDs(pinned->pinnedIDs());
    // This function is no coroutine, so its organisation parameter ends when it returns. The texts
    // are passed by value and live in the coroutine's frame.
    return openOrganisationCache(QPointer<OrganisationFlow>(this), &m_services.cacheManager(), rawValue(environment),
                                 organisation.id, organisation.name);
}

// Plain texts only in this frame: the organisation value carries optionals.
QCoro::Task<void> OrganisationFlow::openOrganisationCache(QPointer<OrganisationFlow> self, OrgCacheManager* cacheManager,
                                                          QString environmentText, QString orgID, QString orgName)
{
    QCoro::Task<std::shared_ptr<OrgCacheDatabase>> opening = cacheManager->open(environmentText, orgID);
    const std::shared_ptr<OrgCacheDatabase> database = co_await std::move(opening);
    if (self)
        self->finishBinding(database, environmentText, orgName);
}

void OrganisationFlow::finishBinding(const std::shared_ptr<OrgCacheDatabase>& database, const QString& environmentText,
                                     const QString& orgName)
{
    // A null database is bound as well, so the model gets a store for this organisation even when
    // the cache did not open.
    m_content.bind(database);
    if (database)
        m_services.log(u"org cache: open env="_s + environmentText);
    else
        m_services.log(u"org cache: OPEN FAILED — running uncached env="_s + environmentText);
    m_services.log(u"org → "_s + orgName);
    // A folder chosen earlier may belong to another organisation, so the choice is dropped.
    m_model.setSelectedFolder(std::nullopt);
}

QCoro::Task<void> OrganisationFlow::orgReady()
{
    const QPointer<OrganisationFlow> self(this);
    // A failed folder request does not stop the steps below: loadFolders catches standard
    // exceptions and records the failure in the model.
    co_await m_content.loadFolders();
    if (!self)
        co_return;
    m_model.increaseSessionsRevision();
    // The list is built once for each readiness, because storesToReload also records the active
    // organisation.
    QCoro::Task<void> reload = OrgScopedReload::run(storesToReload(), this);
    co_await std::move(reload);
    if (!self)
        co_return;
    co_await m_model.postStop().refreshSidebarCounts();
    // Emitted last, so listeners find the folders, stores and sidebar counts already handled.
    if (self)
        Q_EMIT self->m_model.organisationReady();
}

void OrganisationFlow::resetAppState()
{
    m_model.setStartError(std::nullopt);
    m_model.setPinnedRoutinesStore(nullptr);
    m_model.setPinnedRoutineIDs({});
    // The model lets go of its store, and the content object of its first pages, before the cache
    // manager closes the database under them.
    m_model.setSessionsStore(nullptr);
    m_content.reset();
    m_services.cacheManager().close();
    m_services.chunkQueueHandle()->reset();
    m_model.setComposerSessionID(std::nullopt);
    m_model.setComposerTemplate(std::nullopt);
    m_model.setPendingNotesSessionID(std::nullopt);
    m_model.setMainWindowSection(MainSidebarItem::newNote);
    m_model.setFolders({});
    m_model.setFoldersLoadFailed(false);
    m_model.setSelectedFolder(std::nullopt);
    m_model.setNeedsYouCount(0);
    m_model.setLibraryCount(0);
    m_services.templatesStore().reset();
    m_model.postStop().resetCounts();
    // Forgetting the organisation puts the watcher back in the next reload list, even if the same
    // organisation is bound again.
    m_watchedOrganisationID.reset();
}

// Calling this has a side effect: it remembers the active organisation for the next comparison.
// With no reset in between, the first readiness of A gives five stores, A again gives four without
// the watcher, and a change to B gives five. Two calls in a row for A would therefore leave the
// watcher out of the second list.
std::vector<OrgScopedStore*> OrganisationFlow::storesToReload()
{
    std::vector<OrgScopedStore*> stores = orgScopedStores();
    // The watcher's counts belong to one organisation. The same one made
    // active again (after every recording, or when the start-up fetches get
    // through at last) keeps them: forgotten, the notes that become ready
    // next would be a first sighting, which is never announced.
    const std::optional<QString>& active = m_services.client().activeOrganisationID();
    // The test for an active organisation matters: two empty optionals compare equal, and the
    // watcher would be left out with no organisation at all.
    if (active && m_watchedOrganisationID == active)
        std::erase(stores, &m_services.noteReadyWatcher());
    m_watchedOrganisationID = active;
    return stores;
}

// The pointers are borrowed from the services. Each call builds a new vector, so the caller may
// erase entries from it freely.
std::vector<OrgScopedStore*> OrganisationFlow::orgScopedStores() const
{
    return {&m_services.routinesStore(), &m_services.templatesStore(), &m_services.dictionaryStore(),
            &m_services.noteReadyWatcher(), m_services.chunkQueueHandle()};
}

} // namespace orvane
