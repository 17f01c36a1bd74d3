#include "OrvaneAppCore/Application/AppViewModel.h"

#include "OrvaneAppCore/AppCoreLogging.h"
#include "OrvaneAppCore/Application/MainThread.h"
#include "OrvaneAppCore/Application/OnboardingState.h"
#include "OrvaneAppCore/LiveUpdates/SessionLiveUpdates.h"
#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvaneAppCore/Session/OrgScopedReload.h"
#include "OrvaneAppCore/Session/RememberedAccount.h"
#include "OrvaneAppCore/Stores/DictionaryStore.h"
#include "OrvaneAppCore/Stores/NoteReadyWatcher.h"
#include "OrvaneAppCore/Stores/RoutinesStore.h"
#include "OrvaneAppCore/Stores/TemplatesStore.h"
#include "OrvaneAudioCore/DuplicateCaptureWarningPolicy.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Auth/AuthManager.h"
#include "OrvaneClient/Config/AppVersion.h"
#include "OrvaneClient/Delivery/SyncCoordinator.h"
#include "OrvaneClient/Network/ConnectivityMonitor.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Realtime/OrvaneSocket.h"
#include "OrvaneClient/Routines/PinnedRoutinesStore.h"
#include "OrvaneClient/Storage/CacheKeyStore.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/ChunkQueueManager.h"
#include "OrvaneClient/Storage/OrgCacheManager.h"
#include "OrvaneClient/Storage/OrgScopedStore.h"
#include "OrvaneClient/Storage/StorageNames.h"
#include "OrvaneDesktopAppCore/DamageNotice.h"
#include "OrvaneDesktopAppCore/DurabilityWarning.h"
#include "OrvaneDesktopAppCore/FileManagerReveal.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvanePlatform/UserDefaults.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneRecordingCore/Coordinator/RecordingPhaseKind.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace orvane {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

bool applicationIsActive()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::applicationState() == Qt::ApplicationActive;
}

QList<QJsonObject> jsonList(const QList<Folder>& folders)
{
    QList<QJsonObject> out;
    out.reserve(folders.size());
    for (const Folder& folder : folders)
        out.append(folder.toJson());
    return out;
}

// A cached or fetched folder that does not read is left out rather than
// emptying the sidebar.
QList<Folder> foldersFrom(const QList<QJsonObject>& rows)
{
    QList<Folder> out;
    out.reserve(rows.size());
    for (const QJsonObject& row : rows) {
        try {
            out.append(Folder::fromJson(row));
        } catch (const std::exception&) {
        }
    }
    return out;
}

} // namespace

OrvaneEnvironment AppViewModel::launchEnvironment(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(u"--environment"_s);
    if (at >= 0 && at + 1 < arguments.size()) {
        if (const auto named = environmentFromRawValue(arguments.at(at + 1)))
            return *named;
    }
    return OrvaneEnvironment::production;
}

AppViewModel::AppViewModel(OrvaneEnvironment environment, Platform platform, QObject* parent)
    : QObject(parent),
      m_services(std::make_unique<AppServices>(environment, std::move(platform))),
      m_environment(environment),
      m_launchEnvironment(environment)
{
    connect(m_services.get(), &AppServices::recoveryRunFinished, this, &AppViewModel::recoveryRunFinished);
    Q_EMIT chunkQueueHandleChanged();
    wire();
    installSessionHooks();
    m_signOut = std::make_unique<SignOutFlow>(*this, *m_services);
    m_surfaces = std::make_unique<RecordingSurfaces>(*this, *m_services, m_services->platform());
    startLaunchTasks();
}

AppViewModel::~AppViewModel()
{
    // The sleep and wake observers go first, so that no notification reaches
    // a model that is half gone.
    m_services->stopObserving();
    if (m_liveUpdates)
        m_liveUpdates->stop();
}

void AppViewModel::wire()
{
    const QPointer<AppViewModel> self(this);

    recording().onCompleted = [self]() -> QCoro::Task<void> {
        if (!self)
            return nothingToDo();
        return self->recordingCompleted();
    };
    recording().onNoteCompleted = [self](const QString& sessionID, const QString& noteID) {
        if (self)
            self->noteCompleted(sessionID, noteID);
    };
    for (auto signal : {&RecordingCoordinator::isPausedChanged, &RecordingCoordinator::micHasFramesChanged,
                        &RecordingCoordinator::systemHasFramesChanged, &RecordingCoordinator::micActiveChanged,
                        &RecordingCoordinator::systemActiveChanged, &RecordingCoordinator::captureModeChanged,
                        &RecordingCoordinator::captureChanged})
        connect(&recording(), signal, this, &AppViewModel::recordingStateChanged);
    connect(&session(), &SessionCoordinator::phaseChanged, this, &AppViewModel::recordingStateChanged);
    // Before the warning's own notice, so that the panel reads the new order.
    connect(chunkQueueHandle(), &ChunkQueueStoreHandle::degradationChanged, this, [this] {
        const auto& degradation = chunkQueueHandle()->degradation();
        m_damageNoticeFirst = degradation && degradation->foundInUse;
    });
    connect(chunkQueueHandle(), &ChunkQueueStoreHandle::degradationChanged, this, &AppViewModel::localQueueWarningChanged);
    connect(&recording(), &RecordingCoordinator::storageFailingChanged, this, &AppViewModel::localQueueWarningChanged);

    // While a kept sign-in waits for its back-end the views show it offline;
    // the start-up fetches run again once the network is back (the feed's
    // connection says when the back-end is).
    connect(&session(), &SessionCoordinator::awaitingBackEndChanged, this,
            [this] { connectivity().setBackEndReachable(!session().awaitingBackEnd()); });
    for (auto signal : {&ConnectivityMonitor::networkAvailableChanged, &ConnectivityMonitor::simulatedOfflineChanged})
        connect(&connectivity(), signal, this, [this] {
            if (connectivity().networkAvailable() && !connectivity().simulatedOffline())
                retryStartUpFetches();
        });

    // The sidebar counts and the note-ready watcher follow every reload of
    // the session lists.
    connect(this, &AppViewModel::sessionsRevisionChanged, this, &AppViewModel::scheduleNoteReadyCheck);
    // A recording's session is sighted while it has no notes yet, so that
    // its notes count as grown when they are ready.
    connect(&session(), &SessionCoordinator::phaseChanged, this, [this] {
        if (session().phase().kind() == SessionPhase::Kind::recording)
            scheduleNoteReadyCheck();
    });
}

void AppViewModel::installSessionHooks()
{
    const QPointer<AppViewModel> self(this);
    session().setBindOrg([self](Organisation organisation) -> QCoro::Task<void> {
        if (!self)
            return nothingToDo();
        return self->bindOrg(std::move(organisation));
    });
    session().setOrgReady([self]() -> QCoro::Task<void> {
        if (!self)
            return nothingToDo();
        return self->orgReady();
    });
    session().setResetAppState([self] {
        if (self)
            self->resetAppState();
    });
    session().setOnAuthenticated([self] {
        if (self)
            self->startLiveUpdates();
    });
    session().setRememberedOrgID([self]() -> std::optional<QString> {
        if (!self)
            return std::nullopt;
        return storedOrganisationID(self->m_environment, self->defaults());
    });
    session().setRememberOrg([self](std::optional<QString> orgID) {
        if (self)
            storeOrganisationID(self->m_environment, orgID, self->defaults());
    });
    session().setEnvironmentName([self] { return self ? rawValue(self->m_environment) : QString(); });
    session().setRememberedAccount([self]() -> std::optional<SessionCoordinator::Account> {
        if (!self)
            return std::nullopt;
        return RememberedAccount::stored(self->m_environment, self->defaults());
    });
    session().setRememberAccount([self](SessionCoordinator::Account account) {
        if (self)
            RememberedAccount::store(self->m_environment, account, self->defaults());
    });
}

void AppViewModel::startLaunchTasks()
{
    const QPointer<AppViewModel> self(this);
    VersionGate* gate = &versionGate();
    // After the constructor has returned: everything that talks to the
    // network runs from the event loop.
    onMainThread(this, [gate] { AppServices::refreshVersionPolicy(gate); });
    m_services->scheduleVersionPolicyTick();
    onMainThread(this, [self] { launchTasks(self); });
}

QCoro::Task<void> AppViewModel::launchTasks(QPointer<AppViewModel> self)
{
    if (self)
        co_await self->session().restoreSession();
    if (self)
        co_await self->syncCoordinator().processPendingSessions();
    if (self)
        self->startLiveUpdates();
}

void AppViewModel::log(const QString& line) const
{
    m_services->log(line);
}

// Live updates.

void AppViewModel::startLiveUpdates()
{
    if (m_liveUpdates) {
        m_liveUpdates->stop();
        // The old feed may be inside one of its own callbacks.
        m_liveUpdates.release()->deleteLater();
    }
    const QPointer<AppViewModel> self(this);
    const Configuration feedConfiguration = m_services->configuration();
    OfflineSimulation* offline = &m_services->offlineSimulation();
    m_liveUpdates = std::make_unique<SessionLiveUpdates>(
        [feedConfiguration, offline, self]() -> std::shared_ptr<OrvaneSocketProtocol> {
            auto socket = std::make_shared<OrvaneSocket>(feedConfiguration, AppVersion::fullVersion(),
                                                         AppServices::clientPlatformText, *offline);
            socket->setLogger([self](const QString& line) {
                onMainThread(self, [self, line] {
                    if (self)
                        self->log(u"live: "_s + line);
                });
            });
            return socket;
        },
        m_services->credentials(),
        [self](const QSet<RealtimeTopic>&) {
            if (self)
                self->increaseSessionsRevision();
        },
        [self](const QString& sessionID, const QString& noteID) {
            if (self)
                self->noteCompleted(sessionID, noteID);
        },
        [self] {
            onMainThread(self, [self] {
                if (self && self->chunkQueueHandle())
                    self->chunkQueueHandle()->recoverAfterReconnect();
                if (self)
                    self->retryStartUpFetches();
            });
        },
        [self](const QString& line) {
            if (self)
                self->log(line);
        },
        m_services->continuousClock());
    Q_EMIT liveUpdatesChanged();
    m_liveUpdates->start();
}

// The note-completion and recording-completion hooks.

// Returns at once: the delivery runs in a task of its own, so two finished
// notes are delivered side by side.
void AppViewModel::noteCompleted(const QString& sessionID, const QString& noteID)
{
    const QPointer<AppViewModel> self(this);
    onMainThread(this, [self, noteID, sessionID] { deliverCompletedNote(self, noteID, sessionID); });
}

QCoro::Task<void> AppViewModel::deliverCompletedNote(QPointer<AppViewModel> self, QString noteID, QString sessionID)
{
    if (self) {
        QCoro::Task<void> delivery = self->syncCoordinator().handleNoteCompleted(std::move(noteID), std::move(sessionID));
        co_await std::move(delivery);
    }
}

void AppViewModel::retryStartUpFetches()
{
    using Kind = SessionPhase::Kind;
    const Kind kind = session().phase().kind();
    // A recording refreshes the organisation itself when it completes.
    if (!session().awaitingBackEnd() || m_retryingStartUp || kind == Kind::startingRecording || kind == Kind::recording ||
        kind == Kind::finishing)
        return;
    m_retryingStartUp = true;
    log(u"start-up fetches: retrying"_s);
    retryStartUp(QPointer<AppViewModel>(this));
}

QCoro::Task<void> AppViewModel::retryStartUp(QPointer<AppViewModel> self)
{
    if (self)
        co_await self->session().handleAuthenticatedSession();
    if (self && !self->session().awaitingBackEnd())
        co_await self->syncCoordinator().processPendingSessions();
    if (self)
        self->m_retryingStartUp = false;
}

// The stop awaits this before it lets go of its operation, so a back-end
// that does not answer must not hold it: the panel and the settings go back
// to the user and the organisation of before at once, and the bootstrap
// refreshes them whenever the back-end answers.
QCoro::Task<void> AppViewModel::recordingCompleted()
{
    floatingPanel().hide();
    if (session().returnToReady()) {
        rebootstrapAfterRecording(QPointer<AppViewModel>(this));
        return nothingToDo();
    }
    return rebootstrapAfterRecording(QPointer<AppViewModel>(this));
}

QCoro::Task<void> AppViewModel::rebootstrapAfterRecording(QPointer<AppViewModel> self)
{
    if (!self)
        co_return;
    co_await self->session().handleAuthenticatedSession();
    if (self)
        self->versionGate().reevaluate();
}

// Organisation binding.

QCoro::Task<void> AppViewModel::bindOrg(Organisation organisation)
{
    const OrvaneEnvironment environment = m_environment;
    auto pinned = std::make_shared<PinnedRoutinesStore>(defaults(), environment, organisation.id);
    setPinnedRoutinesStore(pinned);
    setPinnedRoutineIDs(pinned->pinnedIDs());
    return openOrganisationCache(QPointer<AppViewModel>(this), &cacheManager(), rawValue(environment), organisation.id,
                                 organisation.name);
}

// Plain texts only in this frame: the organisation value carries optionals.
QCoro::Task<void> AppViewModel::openOrganisationCache(QPointer<AppViewModel> self, OrgCacheManager* cacheManager,
                                                      QString environmentText, QString orgID, QString orgName)
{
    QCoro::Task<std::shared_ptr<OrgCacheDatabase>> opening = cacheManager->open(environmentText, orgID);
    const std::shared_ptr<OrgCacheDatabase> database = co_await std::move(opening);
    if (self)
        self->finishBinding(database, environmentText, orgName);
}

void AppViewModel::finishBinding(const std::shared_ptr<OrgCacheDatabase>& database, const QString& environmentText,
                                 const QString& orgName)
{
    DravikClient* client = &this->client();
    // Each first page the store fetches, kept by scope so that the caller
    // gets the page's total and more-flag along with the rows.
    auto pages = std::make_shared<QHash<QString, SessionListPage>>();
    auto store = std::make_shared<SessionsStore>(
        database, [client, pages](SessionScope scope) { return firstSessionPageRows(client, pages, std::move(scope)); },
        [client] { return folderRows(client); }, [client](QString noteID) { return noteRow(client, std::move(noteID)); },
        m_services->wallClock());
    m_sessionPages = pages;
    setSessionsStore(store);

    if (database)
        log(u"org cache: open env="_s + environmentText);
    else
        log(u"org cache: OPEN FAILED — running uncached env="_s + environmentText);
    log(u"org → "_s + orgName);
    setSelectedFolder(std::nullopt);
}

// The remote fetchers of the cache store, as plain coroutines: a lambda
// coroutine would read its captures from a closure its caller may drop.
QCoro::Task<QList<QJsonObject>> AppViewModel::firstSessionPageRows(DravikClient* client,
                                                                   std::shared_ptr<QHash<QString, SessionListPage>> pages,
                                                                   SessionScope scope)
{
    QCoro::Task<SessionListPage> fetch = client->listSessions(scope, 0, sessionPageSize);
    const SessionListPage page = co_await std::move(fetch);
    pages->insert(scope.cacheKey(), page);
    QList<QJsonObject> rows;
    rows.reserve(page.items.size());
    for (const SessionListItem& item : page.items)
        rows.append(item.toJson());
    co_return rows;
}

QCoro::Task<QList<QJsonObject>> AppViewModel::folderRows(DravikClient* client)
{
    const QList<Folder> folders = co_await client->listFolders();
    co_return jsonList(folders);
}

QCoro::Task<QJsonObject> AppViewModel::noteRow(DravikClient* client, QString noteID)
{
    QCoro::Task<NoteContent> fetch = client->fetchNote(std::move(noteID));
    const NoteContent note = co_await std::move(fetch);
    co_return note.toJson();
}

QCoro::Task<void> AppViewModel::orgReady()
{
    const QPointer<AppViewModel> self(this);
    co_await loadFolders();
    if (!self)
        co_return;
    increaseSessionsRevision();
    QCoro::Task<void> reload = OrgScopedReload::run(storesToReload(), this);
    co_await std::move(reload);
    if (!self)
        co_return;
    co_await postStop().refreshSidebarCounts();
    if (self)
        Q_EMIT self->organisationReady();
}

void AppViewModel::resetAppState()
{
    setStartError(std::nullopt);
    setPinnedRoutinesStore(nullptr);
    setPinnedRoutineIDs({});
    setSessionsStore(nullptr);
    m_sessionPages.reset();
    cacheManager().close();
    chunkQueueHandle()->reset();
    setComposerSessionID(std::nullopt);
    setComposerTemplate(std::nullopt);
    setPendingNotesSessionID(std::nullopt);
    setMainWindowSection(MainSidebarItem::newNote);
    setFolders({});
    setFoldersLoadFailed(false);
    setSelectedFolder(std::nullopt);
    setNeedsYouCount(0);
    setLibraryCount(0);
    templatesStore().reset();
    postStop().resetCounts();
    m_watchedOrganisationID.reset();
}

std::vector<OrgScopedStore*> AppViewModel::storesToReload()
{
    std::vector<OrgScopedStore*> stores = orgScopedStores();
    // The watcher's counts belong to one organisation. The same one made
    // active again (after every recording, or when the start-up fetches get
    // through at last) keeps them: forgotten, the notes that become ready
    // next would be a first sighting, which is never announced.
    const std::optional<QString>& active = client().activeOrganisationID();
    if (active && m_watchedOrganisationID == active)
        std::erase(stores, &noteReadyWatcher());
    m_watchedOrganisationID = active;
    return stores;
}

std::vector<OrgScopedStore*> AppViewModel::orgScopedStores() const
{
    return {&routinesStore(), &templatesStore(), &dictionaryStore(), &noteReadyWatcher(), chunkQueueHandle()};
}

// Folders, sessions and notes.

QCoro::Task<void> AppViewModel::loadFolders()
{
    const QPointer<AppViewModel> self(this);
    if (m_sessionsStore) {
        if (const auto cached = m_sessionsStore->cachedFolders())
            setFolders(foldersFrom(*cached));
    }
    QList<Folder> fetched;
    bool failed = false;
    try {
        // Read again: an organisation switch may have replaced the store.
        if (const std::shared_ptr<SessionsStore> store = m_sessionsStore) {
            const QList<QJsonObject> rows = co_await store->refreshFolders();
            fetched = foldersFrom(rows);
        } else {
            fetched = co_await client().listFolders();
        }
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self)
        co_return;
    if (!failed) {
        setFolders(std::move(fetched));
        setFoldersLoadFailed(false);
    } else if (m_folders.isEmpty()) {
        setFoldersLoadFailed(true);
    }
}

QCoro::Task<void> AppViewModel::createFolder(QString name, QString sessionID)
{
    const QPointer<AppViewModel> self(this);
    DravikClient* client = &this->client();
    const Folder folder = co_await client->createFolder(std::move(name));
    QCoro::Task<void> filing = client->moveSession(std::move(sessionID), folder.id);
    co_await std::move(filing);
    if (!self)
        co_return;
    co_await loadFolders();
    if (self)
        self->increaseSessionsRevision();
}

QCoro::Task<void> AppViewModel::deleteFolder(QString folderID)
{
    const QPointer<AppViewModel> self(this);
    QCoro::Task<void> deletion = client().deleteFolder(folderID);
    co_await std::move(deletion);
    if (!self)
        co_return;
    if (m_selectedFolder && m_selectedFolder->kind == FolderChoice::Kind::folder && m_selectedFolder->id == folderID)
        setSelectedFolder(FolderChoice::allFolders());
    co_await loadFolders();
    if (self)
        self->increaseSessionsRevision();
}

QCoro::Task<void> AppViewModel::moveSession(QString sessionID, std::optional<QString> folderID)
{
    const QPointer<AppViewModel> self(this);
    co_await client().moveSession(std::move(sessionID), std::move(folderID));
    if (!self)
        co_return;
    co_await loadFolders();
    if (self)
        self->increaseSessionsRevision();
}

// The watcher compares list loads, and with no list on screen (the main
// window closed, the application in the tray) no view loads one: the model
// reads the first page of the library itself whenever the lists change. It
// asks the back-end directly, so that the cache and the first pages the
// views read are left alone.
void AppViewModel::scheduleNoteReadyCheck()
{
    m_noteReadyCheckAgain = true;
    if (m_noteReadyCheckRunning)
        return;
    m_noteReadyCheckRunning = true;
    checkNoteReadiness(QPointer<AppViewModel>(this));
}

QCoro::Task<void> AppViewModel::checkNoteReadiness(QPointer<AppViewModel> self)
{
    SessionScope library;
    library.surface = SessionSurface::library;
    library.folderScope = FolderScope::all();
    while (self && self->m_noteReadyCheckAgain && self->client().activeOrganisationID()) {
        self->m_noteReadyCheckAgain = false;
        SessionListPage page;
        bool loaded = false;
        try {
            QCoro::Task<SessionListPage> fetch = self->client().listSessions(library, 0, sessionPageSize);
            page = co_await std::move(fetch);
            loaded = true;
        } catch (...) {
            // The next change of the lists tries again; a request of an
            // organisation that has been left ends cancelled.
        }
        if (self && loaded)
            self->noteReadyWatcher().observe(page.items, applicationIsActive());
    }
    if (self) {
        self->m_noteReadyCheckRunning = false;
        self->m_noteReadyCheckAgain = false;
    }
}

QCoro::Task<SessionListPage> AppViewModel::fetchSessions(SessionScope scope, qint64 offset, qint64 limit)
{
    const QPointer<AppViewModel> self(this);
    SessionListPage page;
    const std::shared_ptr<SessionsStore> store = offset > 0 ? nullptr : m_sessionsStore;
    if (store) {
        const auto pages = m_sessionPages;
        QCoro::Task<QList<QJsonObject>> refresh = store->refreshSessions(scope);
        const QList<QJsonObject> rows = co_await std::move(refresh);
        if (pages && pages->contains(scope.cacheKey())) {
            page = pages->take(scope.cacheKey());
        } else {
            for (const QJsonObject& row : rows)
                page.items.append(SessionListItem::fromJson(row));
            page.total = page.items.size();
        }
    } else {
        QCoro::Task<SessionListPage> fetch = client().listSessions(scope, offset, limit);
        page = co_await std::move(fetch);
    }
    if (self)
        self->noteReadyWatcher().observe(page.items, applicationIsActive());
    co_return page;
}

QCoro::Task<NoteContent> AppViewModel::fetchNote(QString noteID)
{
    const std::shared_ptr<SessionsStore> store = m_sessionsStore;
    if (!store)
        return client().fetchNote(std::move(noteID));
    return fetchNoteThrough(store, std::move(noteID));
}

QCoro::Task<NoteContent> AppViewModel::fetchNoteThrough(std::shared_ptr<SessionsStore> store, QString noteID)
{
    std::exception_ptr failure;
    QJsonObject note;
    try {
        QCoro::Task<QJsonObject> refresh = store->refreshNoteContent(noteID);
        note = co_await std::move(refresh);
    } catch (...) {
        failure = std::current_exception();
    }
    // The network first; the cache serves only when the network fails.
    if (failure)
        note = cachedNoteOrRethrow(*store, noteID, failure);
    co_return NoteContent::fromJson(note);
}

QJsonObject AppViewModel::cachedNoteOrRethrow(const SessionsStore& store, const QString& noteID, std::exception_ptr failure)
{
    const std::optional<QJsonObject> cached = store.cachedNoteContent(noteID);
    if (!cached)
        std::rethrow_exception(failure);
    return *cached;
}

// Sign-out, switch, logs.

QCoro::Task<UnsentAudio> AppViewModel::unsentAudio()
{
    return m_signOut->unsentAudio();
}

QCoro::Task<AppViewModel::SignOutOutcome> AppViewModel::signOut()
{
    return m_signOut->signOut();
}

QCoro::Task<AppViewModel::SignOutOutcome> AppViewModel::confirmSignOut()
{
    return m_signOut->confirmSignOut();
}

QCoro::Task<void> AppViewModel::switchOrganization(Organisation organisation)
{
    const auto* ready = session().phase().as<SessionPhase::Ready>();
    if (!ready || ready->org.id == organisation.id || recording().hasActiveRecording())
        return nothingToDo();
    UserProfile user = ready->user;
    setComposerSessionID(std::nullopt);
    setComposerTemplate(std::nullopt);
    setPendingNotesSessionID(std::nullopt);
    return session().finishSignIn(std::move(user), std::move(organisation));
}

void AppViewModel::revealLogsInFinder()
{
    if (const auto file = logger().diskLogCurrentFileURL(); file && QFileInfo::exists(file->toLocalFile()))
        FileManagerReveal::reveal(file->toLocalFile());
    else if (const auto folder = logger().diskLogDirectoryURL(); folder && QFileInfo::exists(folder->toLocalFile()))
        FileManagerReveal::openFolder(folder->toLocalFile());
}

// Derived view state.

RecordingStatus AppViewModel::recordingPhase() const
{
    return recordingStatusFrom(recordingPhaseKind(session().phase()), recording().isPaused());
}

StatusIndicator AppViewModel::recordingIndicator() const
{
    return statusIndicatorFrom(session().phase(), recording().isPaused());
}

SessionPhase::Kind AppViewModel::phaseKind() const
{
    return session().phase().kind();
}

std::optional<QString> AppViewModel::echoWarning() const
{
    const RecordingCoordinator& r = recording();
    const CaptureSourceMode mode = r.captureMode();
    const bool micLive = includesMicrophone(mode) && r.micHasFrames() && r.micActive();
    const bool systemLive = includesSystemAudio(mode) && r.systemHasFrames() && r.systemActive();
    if (!DuplicateCaptureWarningPolicy::shouldWarn(mode == CaptureSourceMode::both, micLive, systemLive,
                                                   r.isEchoCancellationActive()))
        return std::nullopt;
    return DuplicateCaptureWarningPolicy::warningText();
}

std::optional<QString> AppViewModel::localQueueWarning() const
{
    using LiveStorage = DurabilityWarning::LiveStorage;
    const LiveStorage live = recording().storagePausedFull() ? LiveStorage::pausedFull
                             : recording().storageFailing()  ? LiveStorage::failing
                                                             : LiveStorage::working;
    if (!chunkQueueHandle())
        return DurabilityWarning::message(std::nullopt, live);
    return DurabilityWarning::message(chunkQueueHandle()->degradation(), live);
}

std::optional<QString> AppViewModel::damageNotice() const
{
    using Settings = DamageNotice::Settings;
    const std::optional<UserDefaults::Reset> reset = defaults().lastReset();
    const Settings settings = !reset                        ? Settings::intact
                              : reset->restoredFromPrevious ? Settings::restoredFromPreviousStart
                                                            : Settings::reset;
    return DamageNotice::text(settings, chunkQueueHandle() ? chunkQueueHandle()->degradation() : std::nullopt);
}

void AppViewModel::showRecordingInNotes(const QString& sessionID)
{
    FolderChoice choice = FolderChoice::allFolders();
    if (m_activeRecordingHome && m_activeRecordingHome->folderID) {
        const QString& folderID = *m_activeRecordingHome->folderID;
        const auto found =
            std::find_if(m_folders.cbegin(), m_folders.cend(), [&](const Folder& folder) { return folder.id == folderID; });
        if (found != m_folders.cend())
            choice = FolderChoice::folder(found->id, found->name);
    }
    setSelectedFolder(choice);
    setPendingNotesSessionID(sessionID);
    if (m_mainWindowSection != MainSidebarItem::notes)
        setMainWindowSection(MainSidebarItem::notes);
}

// Observed fields.

template <typename T>
void AppViewModel::assign(T& field, T value, void (AppViewModel::*changed)())
{
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(this->*changed)();
}

void AppViewModel::setStartError(std::optional<QString> value)
{
    assign(m_startError, std::move(value), &AppViewModel::startErrorChanged);
}
void AppViewModel::setMainWindowSection(MainSidebarItem value)
{
    assign(m_mainWindowSection, value, &AppViewModel::mainWindowSectionChanged);
}

void AppViewModel::setFolders(QList<Folder> value)
{
    m_folders = std::move(value);
    Q_EMIT foldersChanged();
}

void AppViewModel::setFoldersLoadFailed(bool value)
{
    assign(m_foldersLoadFailed, value, &AppViewModel::foldersLoadFailedChanged);
}

void AppViewModel::setPinnedRoutinesStore(std::shared_ptr<PinnedRoutinesStore> value)
{
    m_pinnedRoutinesStore = std::move(value);
    Q_EMIT pinnedRoutinesStoreChanged();
}

void AppViewModel::setPinnedRoutineIDs(const QStringList& value)
{
    assign(m_pinnedRoutineIDs, value, &AppViewModel::pinnedRoutineIDsChanged);
}

void AppViewModel::setSessionsStore(std::shared_ptr<SessionsStore> value)
{
    m_sessionsStore = std::move(value);
    Q_EMIT sessionsStoreChanged();
}

void AppViewModel::setSelectedFolder(std::optional<FolderChoice> value)
{
    assign(m_selectedFolder, std::move(value), &AppViewModel::selectedFolderChanged);
}

void AppViewModel::setComposerTemplate(std::optional<UserTemplate> value)
{
    m_composerTemplate = std::move(value);
    Q_EMIT composerTemplateChanged();
}

void AppViewModel::setComposerSessionID(std::optional<QString> value)
{
    assign(m_composerSessionID, std::move(value), &AppViewModel::composerSessionIDChanged);
}
void AppViewModel::setLastRecordingBanner(PostRecordingBanner value)
{
    // Told once: from the next recording on, the banner comes first again.
    if (value.kind == PostRecordingBanner::Kind::none)
        m_damageNoticeFirst = false;
    assign(m_lastRecordingBanner, std::move(value), &AppViewModel::lastRecordingBannerChanged);
}
void AppViewModel::setPendingRecordingBanner(std::optional<PostRecordingBanner> value)
{
    assign(m_pendingRecordingBanner, std::move(value), &AppViewModel::pendingRecordingBannerChanged);
}
void AppViewModel::setLastFinishedSessionID(std::optional<QString> value)
{
    assign(m_lastFinishedSessionID, std::move(value), &AppViewModel::lastFinishedSessionIDChanged);
}
void AppViewModel::setLastFinishedPresentation(std::optional<SessionPresentation> value)
{
    assign(m_lastFinishedPresentation, std::move(value), &AppViewModel::lastFinishedPresentationChanged);
}
void AppViewModel::setLastLoggedFinishedState(std::optional<PresentationState> value)
{
    assign(m_lastLoggedFinishedState, std::move(value), &AppViewModel::lastLoggedFinishedStateChanged);
}
void AppViewModel::setPendingNotesSessionID(std::optional<QString> value)
{
    assign(m_pendingNotesSessionID, std::move(value), &AppViewModel::pendingNotesSessionIDChanged);
}
void AppViewModel::setSelectedNoteSessionID(std::optional<QString> value)
{
    assign(m_selectedNoteSessionID, std::move(value), &AppViewModel::selectedNoteSessionIDChanged);
}
void AppViewModel::setActiveRecordingHome(std::optional<RecordingHome> value)
{
    assign(m_activeRecordingHome, std::move(value), &AppViewModel::activeRecordingHomeChanged);
}
void AppViewModel::setNeedsYouCount(int value)
{
    assign(m_needsYouCount, value, &AppViewModel::needsYouCountChanged);
}
void AppViewModel::setLibraryCount(int value)
{
    assign(m_libraryCount, value, &AppViewModel::libraryCountChanged);
}
void AppViewModel::setDetectedMeetings(QList<MeetingDetection> value)
{
    assign(m_detectedMeetings, std::move(value), &AppViewModel::detectedMeetingsChanged);
}

void AppViewModel::appendDetectedMeeting(MeetingDetection detection)
{
    m_detectedMeetings.append(std::move(detection));
    Q_EMIT detectedMeetingsChanged();
}

void AppViewModel::removeDetectedMeetings(const std::function<bool(const MeetingDetection&)>& matches)
{
    m_detectedMeetings.removeIf(matches);
    Q_EMIT detectedMeetingsChanged();
}

void AppViewModel::clearDetectedMeetings()
{
    m_detectedMeetings.clear();
    Q_EMIT detectedMeetingsChanged();
}

void AppViewModel::setRecordingSourceDetection(std::optional<MeetingDetection> value)
{
    assign(m_recordingSourceDetection, std::move(value), &AppViewModel::recordingSourceDetectionChanged);
}
void AppViewModel::setEndedPromptShown(bool value)
{
    assign(m_endedPromptShown, value, &AppViewModel::endedPromptShownChanged);
}
void AppViewModel::setRecordingStartedAt(std::optional<QDateTime> value)
{
    assign(m_recordingStartedAt, std::move(value), &AppViewModel::recordingStartedAtChanged);
}

void AppViewModel::setEnvironment(OrvaneEnvironment value)
{
    const OrvaneEnvironment previous = m_environment;
    if (value == previous)
        return;
    m_environment = value;
    Q_EMIT environmentChanged();
    // The services were built for the launch environment; any other is put
    // back at once, so observers see the attempt and then the return.
    if (m_environment != m_launchEnvironment)
        setEnvironment(m_launchEnvironment);
}

void AppViewModel::setSessionsRevision(int value)
{
    assign(m_sessionsRevision, value, &AppViewModel::sessionsRevisionChanged);
}

// The recording surfaces.

QCoro::Task<RecordingActionOutcome> AppViewModel::startRecording(std::optional<QString> routineID)
{
    return recordingCommands().startRecording(std::move(routineID));
}

QCoro::Task<RecordingActionOutcome> AppViewModel::resumeRecording(SessionListItem session)
{
    return recordingCommands().resumeRecording(std::move(session));
}

QCoro::Task<void> AppViewModel::startComposedRecording(std::optional<QString> title, QList<UserTemplate> templates,
                                                       QMap<QString, FieldValue> fieldValues)
{
    return recordingCommands().startComposedRecording(std::move(title), std::move(templates), std::move(fieldValues));
}

QCoro::Task<RecordingActionOutcome> AppViewModel::parkRecordingForLater()
{
    return recordingCommands().parkRecordingForLater();
}

QCoro::Task<RecordingActionOutcome> AppViewModel::discardRecording()
{
    return recordingCommands().discardRecording();
}

AppDelegate::Model AppViewModel::delegateAccess()
{
    const QPointer<AppViewModel> self(this);
    AppDelegate::Model access;
    access.hasActiveRecording = [self] { return self && self->recording().hasActiveRecording(); };
    access.pauseForTermination = [self]() -> QCoro::Task<void> {
        if (!self)
            return nothingToDo();
        return self->recording().pauseForTermination();
    };
    access.log = [self](const QString& line) {
        if (self)
            self->log(line);
    };
    access.mainWindowSection = [self] { return self ? rawValue(self->mainWindowSection()) : QString(); };
    access.setMainWindowSection = [self](const QString& section) {
        if (const auto item = mainSidebarItemFromRawValue(section); self && item)
            self->setMainWindowSection(*item);
    };
    return access;
}

} // namespace orvane
