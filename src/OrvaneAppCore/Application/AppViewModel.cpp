#include "OrvaneAppCore/Application/AppViewModel.h"

#include "OrvaneAppCore/AppCoreLogging.h"
#include "OrvaneAppCore/Application/HeadlessFloatingPanel.h"
#include "OrvaneAppCore/Application/OnboardingState.h"
#include "OrvaneAppCore/LiveUpdates/SessionLiveUpdates.h"
#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvaneAppCore/Session/OrgScopedReload.h"
#include "OrvaneAppCore/Session/RememberedAccount.h"
#include "OrvaneAppCore/Stores/DictionaryStore.h"
#include "OrvaneAppCore/Stores/NoteReadyAnnouncing.h"
#include "OrvaneAppCore/Stores/NoteReadyWatcher.h"
#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneAppCore/Stores/RoutinesStore.h"
#include "OrvaneAppCore/Stores/SharingStore.h"
#include "OrvaneAppCore/Stores/TemplatesStore.h"
#include "OrvaneAudioCore/DuplicateCaptureWarningPolicy.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Auth/AuthManager.h"
#include "OrvaneClient/Auth/TokenStore.h"
#include "OrvaneClient/Config/AppVersion.h"
#include "OrvaneClient/Config/DebugSettings.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Config/VersionPolicyClient.h"
#include "OrvaneClient/Delivery/AutoSaveSettings.h"
#include "OrvaneClient/Delivery/DeliveryRuleStore.h"
#include "OrvaneClient/Delivery/DownloadFolderStore.h"
#include "OrvaneClient/Delivery/MarkdownFileWriter.h"
#include "OrvaneClient/Delivery/SavedNotesStore.h"
#include "OrvaneClient/Delivery/SessionDeliveryTracking.h"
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
#include "OrvaneDesktopAppCore/DesktopRecordingCaptureProvider.h"
#include "OrvaneDesktopAppCore/DamageNotice.h"
#include "OrvaneDesktopAppCore/DurabilityWarning.h"
#include "OrvaneDesktopAppCore/FileManagerReveal.h"
#include "OrvaneDesktopAppCore/LogindSleepMonitor.h"
#include "OrvaneDesktopAppCore/MicDeviceStore.h"
#include "OrvaneDesktopAudioCore/MeetingDetection/KnownMeetingApp.h"
#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingDetector.h"
#include "OrvaneDesktopPermissions/PermissionManager.h"
#include "OrvaneDesktopPermissions/SystemScreenCaptureAPI.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/UserDefaults.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneRecordingCore/Coordinator/RecordingPhaseKind.h"
#include "OrvaneRecordingCore/Recovery/OrvaneRecoverySocket.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace orvane {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The back-end knows the desktop client by the platform value of the
// original desktop client.
const QString clientPlatformText = u"macos"_s;

QCoro::Task<void> nothing()
{
    co_return;
}

// The access token for the model's services. They hold the manager weakly:
// a feed or a request may still ask while the model is being torn down.
QCoro::Task<QString> validCredentialsOf(QPointer<AuthManager> auth)
{
    if (!auth)
        throw CancelledError();
    const QString token = co_await auth->validCredentials();
    co_return token;
}

// Runs the work on the receiver's thread, from the event loop: a line that
// a service logs from another thread reaches the log on the main thread.
template <typename Work>
void onMainThread(QObject* receiver, Work work)
{
    QMetaObject::invokeMethod(receiver, std::move(work), Qt::QueuedConnection);
}

QString boolText(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

// Stands in for the desktop notifier where the process has none.
class SilentAnnouncer final : public NoteReadyAnnouncing {
public:
    void announce(const NoteReadyAnnouncement&) override {}
    void rememberSavedFile(const QString&, const QUrl&) override {}
};

bool applicationIsActive()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::applicationState() == Qt::ApplicationActive;
}

QString supportFolderOr(const QString& given)
{
    return given.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) : given;
}

QString subfolder(const QString& support, const QString& name)
{
    return support.isEmpty() ? QString() : QDir(support).filePath(name);
}

std::unique_ptr<DiskLogSink> diskSinkIn(const QString& supportFolder, Clock& wallClock)
{
    if (supportFolder.isEmpty())
        return AppLogger::makeDefaultDiskSink(std::nullopt, wallClock);
    try {
        return std::make_unique<DiskLogSink>(QDir(supportFolder).filePath(u"Logs"_s), AppLogger::diskFileLimitBytes,
                                             AppLogger::diskRetentionDays, wallClock);
    } catch (const DiskLogSink::Error&) {
        return nullptr;
    }
}

UnsentAudio unsentFrom(const ChunkQueueDatabase::HeldAudio& held)
{
    return {held.recordings, held.chunks, held.durationMs};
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
      m_platform(std::move(platform)),
      m_environment(environment),
      m_launchEnvironment(environment)
{
    m_defaults = m_platform.defaults ? m_platform.defaults : &UserDefaults::shared();
    m_wallClock = m_platform.wallClock ? m_platform.wallClock : &SystemClock::wall();
    m_uptimeClock = m_platform.uptimeClock ? m_platform.uptimeClock : &SystemClock::uptime();
    m_continuousClock = m_platform.continuousClock ? m_platform.continuousClock : &SystemClock::continuous();
    m_offlineSimulation = m_platform.offlineSimulation ? m_platform.offlineSimulation : &OfflineSimulation::shared();
    m_keyringService = m_platform.keyringService.isEmpty() ? OrvaneBrand::bundleIdentifier() : m_platform.keyringService;
    if (m_platform.urlSession) {
        m_urlSession = m_platform.urlSession;
    } else {
        m_ownUrlSession = std::make_unique<QNetworkAccessManager>();
        m_urlSession = m_ownUrlSession.get();
    }
    Q_ASSERT(m_platform.webSession);

    buildServices();
    wire();
    composeRecordingSurfaces();
    startLaunchTasks();
}

AppViewModel::~AppViewModel()
{
    // The sleep and wake observers go first, so that no notification reaches
    // a model that is half gone.
    m_lifecycleObservers.reset();
    if (m_liveUpdates)
        m_liveUpdates->stop();
    m_versionGateTimer.reset();
}

// The construction order is fixed: each service takes only what was built
// before it.
void AppViewModel::buildServices()
{
    const QString support = supportFolderOr(m_platform.supportFolder);
    const OrvaneEnvironment environment = m_environment;
    const QPointer<AppViewModel> self(this);

    m_cacheManager = std::make_unique<OrgCacheManager>(m_platform.supportFolder.isEmpty() ? OrgCacheManager::defaultRoot()
                                                                                          : subfolder(support, u"cache"_s),
                                                       std::make_shared<CacheKeyStore>(m_keyringService, u"cache_key."_s));

    m_debug = std::make_unique<DebugSettings>(*m_defaults, *m_offlineSimulation);
    m_connectivity = std::make_unique<ConnectivityMonitor>(*m_offlineSimulation, m_platform.watchNetworkPath);
    m_onboarding = std::make_unique<OnboardingState>(*m_defaults);
    m_logger = std::make_unique<AppLogger>(AppLogger::applicationCapacity, diskSinkIn(m_platform.supportFolder, *m_wallClock),
                                           *m_wallClock);
    m_meetingDetector = std::make_unique<MeetingDetector>(KnownMeetingApp::defaults(), 1.0, 2.0);
    // Built after the log, which it reports to: a queue file set aside and
    // what its salvage saved and lost must reach the log.
    m_chunkQueueManager = std::make_unique<ChunkQueueManager>(
        m_platform.supportFolder.isEmpty() ? ChunkQueueManager::defaultRoot() : subfolder(support, u"queue"_s),
        std::make_shared<CacheKeyStore>(m_keyringService, u"queue_key."_s), *m_wallClock, taskLog());

    const auto configurationOf = m_platform.configuration;
    UserDefaults* defaults = m_defaults;
    const QString keyringService = m_keyringService;
    m_authManager =
        std::make_unique<AuthManager>([configurationOf, environment] { return configurationOf(environment); },
                                      [keyringService, environment, defaults] {
                                          return TokenStore(keyringService, TokenStore::accountFor(environment), *defaults);
                                      },
                                      *m_urlSession, *m_platform.webSession, taskLog(), *m_wallClock);

    const Configuration initial = configuration();
    QNetworkAccessManager* urlSession = m_urlSession;
    const QUrl apiBaseURL = initial.apiBaseURL;
    m_versionGate = std::make_unique<VersionGate>(
        ClientPlatform::macos, AppVersion::shortVersion(), false,
        [apiBaseURL, urlSession]() { return VersionPolicyClient(apiBaseURL, *urlSession).fetchPolicy(); },
        [self] { return self && self->m_recording && self->m_recording->hasActiveRecording(); }, *m_defaults,
        m_platform.launchArguments, *m_wallClock);

    const QPointer<AuthManager> auth(m_authManager.get());
    const QPointer<VersionGate> gate(m_versionGate.get());
    m_client = std::make_unique<DravikClient>(
        initial, [auth]() { return validCredentialsOf(auth); }, *m_urlSession, AppVersion::fullVersion(), clientPlatformText,
        [gate] {
            onMainThread(gate, [gate] {
                if (gate)
                    gate->markUpgradeRequiredByServer();
            });
        },
        *m_offlineSimulation, *m_uptimeClock);

    m_micDevices = std::make_shared<MicDeviceStore>(*m_defaults, taskLog());

    NoteReadyAnnouncing* announcer = m_platform.noteReadyAnnouncer;
    if (!announcer) {
        m_silentAnnouncer = std::make_unique<SilentAnnouncer>();
        announcer = m_silentAnnouncer.get();
    }
    m_noteReadyWatcher = std::make_unique<NoteReadyWatcher>(
        *announcer, [defaults] { return AutoSaveSettings{defaults}.notifyOnNoteReady(); }, immediateLog());

    m_syncCoordinator = std::make_unique<SyncCoordinator>(
        *m_client, std::make_unique<MarkdownFileWriter>(), DownloadFolderStore{defaults}, AutoSaveSettings{defaults},
        SavedNotesStore(defaults, environment), DeliveryRuleStore(defaults, environment), *m_noteReadyWatcher,
        &SyncCoordinator::listDirectory, *m_wallClock);

    m_routinesStore = std::make_unique<RoutinesStore>(*m_client, immediateLog(), [defaults, environment](const QString& orgID) {
        return PinnedRoutinesStore(*defaults, environment, orgID);
    });
    m_templatesStore = std::make_unique<TemplatesStore>(*m_client, immediateLog());
    m_dictionaryStore = std::make_unique<DictionaryStore>(*m_client);
    m_sharingStore = std::make_unique<SharingStore>(*m_client);
    m_notesStore = std::make_unique<NotesStore>(*m_client, m_syncCoordinator.get(), immediateLog(), *m_wallClock);

    m_session = std::make_unique<SessionCoordinator>(*m_authManager, *m_client, immediateLog());

    m_captureProvider =
        m_platform.captureProvider ? m_platform.captureProvider : std::make_shared<DesktopRecordingCaptureProvider>(m_micDevices);
    RecordingCoordinator::Platform recordingPlatform;
    recordingPlatform.wallClock = m_wallClock;
    recordingPlatform.monotonicClock = m_uptimeClock;
    recordingPlatform.socketClock = m_uptimeClock;
    recordingPlatform.configuration = m_platform.configuration;
    recordingPlatform.offlineSimulation = m_offlineSimulation;
    const QPointer<DebugSettings> debug(m_debug.get());
    m_recording = std::make_unique<RecordingCoordinator>(
        m_client.get(), m_captureProvider, immediateLog(), environment, [auth]() { return validCredentialsOf(auth); },
        [debug] { return debug && debug->verboseSocketLogging(); }, [debug] { return debug && debug->echoCancellationEnabled(); },
        [self]() -> std::shared_ptr<ChunkQueueDatabase> {
            if (!self || !self->m_chunkQueueHandle)
                return nullptr;
            return self->m_chunkQueueHandle->activeQueue();
        },
        recordingPlatform);

    OfflineSimulation* offline = m_offlineSimulation;
    m_uploader = std::make_unique<StrandedRecordingUploader>(
        *m_client,
        [initial, offline]() -> std::shared_ptr<RecoverySocket> {
            return std::make_shared<OrvaneRecoverySocket>(initial, AppVersion::fullVersion(), clientPlatformText, *offline);
        },
        [auth]() { return validCredentialsOf(auth); }, *m_wallClock, taskLog(), StrandedRecordingUploader::ReportSpan(),
        *m_continuousClock);
    DravikClient* client = m_client.get();
    RecordingCoordinator* recording = m_recording.get();
    m_chunkQueueHandle = std::make_unique<ChunkQueueStoreHandle>(
        *m_chunkQueueManager,
        [self](std::shared_ptr<ChunkQueueDatabase> queue, std::optional<QString> leaveAlone,
               std::function<bool()> isValid) -> QCoro::Task<void> {
            if (!self)
                return nothing();
            return self->runRecovery(std::move(queue), std::move(leaveAlone), std::move(isValid));
        },
        [client, environment]() -> std::optional<std::pair<OrvaneEnvironment, QString>> {
            if (const auto& orgID = client->activeOrganisationID())
                return std::pair(environment, *orgID);
            return std::nullopt;
        },
        [recording] { return recording->activeInputID(); },
        [self](const QString& orgID) { return self && self->isClientOrgSettled(orgID); }, taskLog());
    Q_EMIT chunkQueueHandleChanged();
}

void AppViewModel::wire()
{
    const QPointer<AppViewModel> self(this);

    m_client->setLogger([self](const QString& line) {
        onMainThread(self, [self, line] {
            if (self)
                self->log(line);
        });
    });

    m_recording->onCompleted = [self]() -> QCoro::Task<void> {
        if (!self)
            return nothing();
        return self->recordingCompleted();
    };
    m_recording->onNoteCompleted = [self](const QString& sessionID, const QString& noteID) {
        if (self)
            self->noteCompleted(sessionID, noteID);
    };
    for (auto signal : {&RecordingCoordinator::isPausedChanged, &RecordingCoordinator::micHasFramesChanged,
                        &RecordingCoordinator::systemHasFramesChanged, &RecordingCoordinator::micActiveChanged,
                        &RecordingCoordinator::systemActiveChanged, &RecordingCoordinator::captureModeChanged,
                        &RecordingCoordinator::captureChanged})
        connect(m_recording.get(), signal, this, &AppViewModel::recordingStateChanged);
    connect(m_session.get(), &SessionCoordinator::phaseChanged, this, &AppViewModel::recordingStateChanged);
    // Before the warning's own notice, so that the panel reads the new order.
    connect(m_chunkQueueHandle.get(), &ChunkQueueStoreHandle::degradationChanged, this, [this] {
        const auto& degradation = m_chunkQueueHandle->degradation();
        m_damageNoticeFirst = degradation && degradation->foundInUse;
    });
    connect(m_chunkQueueHandle.get(), &ChunkQueueStoreHandle::degradationChanged, this, &AppViewModel::localQueueWarningChanged);
    connect(m_recording.get(), &RecordingCoordinator::storageFailingChanged, this, &AppViewModel::localQueueWarningChanged);

    m_session->setBindOrg([self](Organisation organisation) -> QCoro::Task<void> {
        if (!self)
            return nothing();
        return self->bindOrg(std::move(organisation));
    });
    m_session->setOrgReady([self]() -> QCoro::Task<void> {
        if (!self)
            return nothing();
        return self->orgReady();
    });
    m_session->setResetAppState([self] {
        if (self)
            self->resetAppState();
    });
    m_session->setOnAuthenticated([self] {
        if (self)
            self->startLiveUpdates();
    });
    m_session->setRememberedOrgID([self]() -> std::optional<QString> {
        if (!self)
            return std::nullopt;
        return storedOrganisationID(self->m_environment, *self->m_defaults);
    });
    m_session->setRememberOrg([self](std::optional<QString> orgID) {
        if (self)
            storeOrganisationID(self->m_environment, orgID, *self->m_defaults);
    });
    m_session->setEnvironmentName([self] { return self ? rawValue(self->m_environment) : QString(); });
    m_session->setRememberedAccount([self]() -> std::optional<SessionCoordinator::Account> {
        if (!self)
            return std::nullopt;
        return RememberedAccount::stored(self->m_environment, *self->m_defaults);
    });
    m_session->setRememberAccount([self](SessionCoordinator::Account account) {
        if (self)
            RememberedAccount::store(self->m_environment, account, *self->m_defaults);
    });
    // While a kept sign-in waits for its back-end the views show it offline;
    // the start-up fetches run again once the network is back (the feed's
    // connection says when the back-end is).
    connect(m_session.get(), &SessionCoordinator::awaitingBackEndChanged, this,
            [this] { m_connectivity->setBackEndReachable(!m_session->awaitingBackEnd()); });
    for (auto signal : {&ConnectivityMonitor::networkAvailableChanged, &ConnectivityMonitor::simulatedOfflineChanged})
        connect(m_connectivity.get(), signal, this, [this] {
            if (m_connectivity->networkAvailable() && !m_connectivity->simulatedOffline())
                retryStartUpFetches();
        });

    m_lifecycleObservers =
        std::make_unique<LogindSleepMonitor>(m_platform.sleepBus ? *m_platform.sleepBus : QDBusConnection::systemBus());
    connect(m_lifecycleObservers.get(), &LogindSleepMonitor::willSleep, this, &AppViewModel::handleSleep);
    connect(m_lifecycleObservers.get(), &LogindSleepMonitor::didWake, this, &AppViewModel::handleWake);

    connect(m_versionGate.get(), &VersionGate::presentedStateChanged, this, &AppViewModel::versionGateStateChanged);

    // The sidebar counts and the note-ready watcher follow every reload of
    // the session lists.
    connect(this, &AppViewModel::sessionsRevisionChanged, this, &AppViewModel::restartSidebarCountRefresh);
    connect(this, &AppViewModel::sessionsRevisionChanged, this, &AppViewModel::scheduleNoteReadyCheck);
    // A recording's session is sighted while it has no notes yet, so that
    // its notes count as grown when they are ready.
    connect(m_session.get(), &SessionCoordinator::phaseChanged, this, [this] {
        if (m_session->phase().kind() == SessionPhase::Kind::recording)
            scheduleNoteReadyCheck();
    });
}

void AppViewModel::startLaunchTasks()
{
    const QPointer<AppViewModel> self(this);
    VersionGate* gate = m_versionGate.get();
    // After the constructor has returned: everything that talks to the
    // network runs from the event loop.
    onMainThread(this, [gate] { launchTaskA(gate); });
    scheduleVersionPolicyTick();
    onMainThread(this, [self] { launchTaskB(self); });
}

QCoro::Task<void> AppViewModel::launchTaskA(VersionGate* gate)
{
    co_await gate->refreshPolicyIfStale();
}

QCoro::Task<void> AppViewModel::launchTaskB(QPointer<AppViewModel> self)
{
    if (self)
        co_await self->m_session->restoreSession();
    if (self)
        co_await self->m_syncCoordinator->processPendingSessions();
    if (self)
        self->startLiveUpdates();
}

void AppViewModel::scheduleVersionPolicyTick()
{
    const QPointer<AppViewModel> self(this);
    m_versionGateTimer = m_uptimeClock->arm(m_uptimeClock->now() + versionPolicyInterval, [self] {
        if (!self)
            return;
        self->scheduleVersionPolicyTick();
        launchTaskA(self->m_versionGate.get());
    });
}

void AppViewModel::versionGateStateChanged()
{
    const VersionGate::State state = m_versionGate->presentedState();
    if (m_lastPresentedVersionState == state)
        return;
    m_lastPresentedVersionState = state;
    if (state.kind == VersionGate::State::Kind::blocked)
        log(u"version gate blocked: installed="_s + AppVersion::shortVersion() + u" minimum="_s + state.version);
}

void AppViewModel::handleSleep()
{
    log(u"system sleeping — recording active="_s + boolText(m_recording->hasActiveRecording()));
}

void AppViewModel::handleWake()
{
    log(u"system woke — recording active="_s + boolText(m_recording->hasActiveRecording()));
    launchTaskA(m_versionGate.get());
}

void AppViewModel::log(const QString& line) const
{
    m_logger->log(line);
}

std::function<void(const QString&)> AppViewModel::immediateLog() const
{
    const QPointer<AppLogger> logger(m_logger.get());
    return [logger](const QString& line) {
        if (logger)
            logger->log(line);
    };
}

std::function<void(const QString&)> AppViewModel::taskLog() const
{
    const QPointer<AppLogger> logger(m_logger.get());
    return [logger](const QString& line) {
        onMainThread(logger, [logger, line] {
            if (logger)
                logger->log(line);
        });
    };
}

Configuration AppViewModel::configuration() const
{
    return m_platform.configuration(m_environment);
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
    const Configuration feedConfiguration = configuration();
    OfflineSimulation* offline = m_offlineSimulation;
    const QPointer<AuthManager> auth(m_authManager.get());
    m_liveUpdates = std::make_unique<SessionLiveUpdates>(
        [feedConfiguration, offline, self]() -> std::shared_ptr<OrvaneSocketProtocol> {
            auto socket =
                std::make_shared<OrvaneSocket>(feedConfiguration, AppVersion::fullVersion(), clientPlatformText, *offline);
            socket->setLogger([self](const QString& line) {
                onMainThread(self, [self, line] {
                    if (self)
                        self->log(u"live: "_s + line);
                });
            });
            return socket;
        },
        [auth]() { return validCredentialsOf(auth); },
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
                if (self && self->m_chunkQueueHandle)
                    self->m_chunkQueueHandle->recoverAfterReconnect();
                if (self)
                    self->retryStartUpFetches();
            });
        },
        [self](const QString& line) {
            if (self)
                self->log(line);
        },
        *m_continuousClock);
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
        QCoro::Task<void> delivery = self->m_syncCoordinator->handleNoteCompleted(std::move(noteID), std::move(sessionID));
        co_await std::move(delivery);
    }
}

void AppViewModel::retryStartUpFetches()
{
    using Kind = SessionPhase::Kind;
    const Kind kind = m_session->phase().kind();
    // A recording refreshes the organisation itself when it completes.
    if (!m_session->awaitingBackEnd() || m_retryingStartUp || kind == Kind::startingRecording ||
        kind == Kind::recording || kind == Kind::finishing)
        return;
    m_retryingStartUp = true;
    log(u"start-up fetches: retrying"_s);
    retryStartUp(QPointer<AppViewModel>(this));
}

QCoro::Task<void> AppViewModel::retryStartUp(QPointer<AppViewModel> self)
{
    if (self)
        co_await self->m_session->handleAuthenticatedSession();
    if (self && !self->m_session->awaitingBackEnd())
        co_await self->m_syncCoordinator->processPendingSessions();
    if (self)
        self->m_retryingStartUp = false;
}

// The stop awaits this before it lets go of its operation, so a back-end
// that does not answer must not hold it: the panel and the settings go back
// to the user and the organisation of before at once, and the bootstrap
// refreshes them whenever the back-end answers.
QCoro::Task<void> AppViewModel::recordingCompleted()
{
    m_floatingPanel->hide();
    if (m_session->returnToReady()) {
        rebootstrapAfterRecording(QPointer<AppViewModel>(this));
        return nothing();
    }
    return rebootstrapAfterRecording(QPointer<AppViewModel>(this));
}

QCoro::Task<void> AppViewModel::rebootstrapAfterRecording(QPointer<AppViewModel> self)
{
    if (!self)
        co_return;
    co_await self->m_session->handleAuthenticatedSession();
    if (self)
        self->m_versionGate->reevaluate();
}

// Recovery and the organisation context of the chunk queue.

bool AppViewModel::isClientOrgSettled(const QString& orgID) const
{
    if (m_recoveryHeld)
        return false;
    const auto& active = m_client->activeOrganisationID();
    return active && *active == orgID;
}

// The run starts here, outside any coroutine frame, so that the optional
// argument never lives across a suspension (g++ 12 has destroyed such values
// twice).
QCoro::Task<void> AppViewModel::runRecovery(std::shared_ptr<ChunkQueueDatabase> queue, std::optional<QString> leaveAlone,
                                            std::function<bool()> isStillValid)
{
    ++m_recoveryRuns;
    return trackRecovery(QPointer<AppViewModel>(this),
                         m_uploader->recover(std::move(queue), std::move(leaveAlone), std::move(isStillValid)));
}

QCoro::Task<void> AppViewModel::trackRecovery(QPointer<AppViewModel> self, QCoro::Task<StrandedRecordingUploader::Outcome> run)
{
    const StrandedRecordingUploader::Outcome outcome = co_await std::move(run);
    if (self) {
        --self->m_recoveryRuns;
        Q_EMIT self->recoveryRunFinished(outcome);
    }
}

QCoro::Task<void> AppViewModel::waitForRecoveryRuns()
{
    const QPointer<AppViewModel> self(this);
    while (self && self->m_recoveryRuns > 0)
        co_await qCoro(self.data(), &AppViewModel::recoveryRunFinished);
}

// Organisation binding.

QCoro::Task<void> AppViewModel::bindOrg(Organisation organisation)
{
    const OrvaneEnvironment environment = m_environment;
    auto pinned = std::make_shared<PinnedRoutinesStore>(*m_defaults, environment, organisation.id);
    setPinnedRoutinesStore(pinned);
    setPinnedRoutineIDs(pinned->pinnedIDs());
    return openOrganisationCache(QPointer<AppViewModel>(this), m_cacheManager.get(), rawValue(environment), organisation.id,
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
    DravikClient* client = m_client.get();
    // Each first page the store fetches, kept by scope so that the caller
    // gets the page's total and more-flag along with the rows.
    auto pages = std::make_shared<QHash<QString, SessionListPage>>();
    auto store = std::make_shared<SessionsStore>(
        database, [client, pages](SessionScope scope) { return firstSessionPageRows(client, pages, std::move(scope)); },
        [client] { return folderRows(client); }, [client](QString noteID) { return noteRow(client, std::move(noteID)); },
        *m_wallClock);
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
    co_await refreshSidebarCounts();
    if (self)
        co_await self->m_postStop->refreshSidebarCounts();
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
    m_cacheManager->close();
    m_chunkQueueHandle->reset();
    setComposerSessionID(std::nullopt);
    setComposerTemplate(std::nullopt);
    setPendingNotesSessionID(std::nullopt);
    setMainWindowSection(MainSidebarItem::newNote);
    setFolders({});
    setFoldersLoadFailed(false);
    setSelectedFolder(std::nullopt);
    if (m_sidebarCountTask)
        m_sidebarCountTask->cancel();
    setNeedsYouCount(0);
    setLibraryCount(0);
    m_templatesStore->reset();
    m_postStop->resetCounts();
    m_watchedOrganisationID.reset();
}

std::vector<OrgScopedStore*> AppViewModel::storesToReload()
{
    std::vector<OrgScopedStore*> stores = orgScopedStores();
    // The watcher's counts belong to one organisation. The same one made
    // active again (after every recording, or when the start-up fetches get
    // through at last) keeps them: forgotten, the notes that become ready
    // next would be a first sighting, which is never announced.
    const std::optional<QString>& active = m_client->activeOrganisationID();
    if (active && m_watchedOrganisationID == active)
        std::erase(stores, m_noteReadyWatcher.get());
    m_watchedOrganisationID = active;
    return stores;
}

std::vector<OrgScopedStore*> AppViewModel::orgScopedStores() const
{
    return {m_routinesStore.get(), m_templatesStore.get(), m_dictionaryStore.get(), m_noteReadyWatcher.get(),
            m_chunkQueueHandle.get()};
}

void AppViewModel::restartSidebarCountRefresh()
{
    if (m_sidebarCountTask)
        m_sidebarCountTask->cancel();
}

QCoro::Task<void> AppViewModel::refreshSidebarCounts()
{
    co_return;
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
            fetched = co_await m_client->listFolders();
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
    DravikClient* client = m_client.get();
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
    QCoro::Task<void> deletion = m_client->deleteFolder(folderID);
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
    co_await m_client->moveSession(std::move(sessionID), std::move(folderID));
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
    while (self && self->m_noteReadyCheckAgain && self->m_client->activeOrganisationID()) {
        self->m_noteReadyCheckAgain = false;
        SessionListPage page;
        bool loaded = false;
        try {
            QCoro::Task<SessionListPage> fetch = self->m_client->listSessions(library, 0, sessionPageSize);
            page = co_await std::move(fetch);
            loaded = true;
        } catch (...) {
            // The next change of the lists tries again; a request of an
            // organisation that has been left ends cancelled.
        }
        if (self && loaded)
            self->m_noteReadyWatcher->observe(page.items, applicationIsActive());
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
        QCoro::Task<SessionListPage> fetch = m_client->listSessions(scope, offset, limit);
        page = co_await std::move(fetch);
    }
    if (self)
        self->m_noteReadyWatcher->observe(page.items, applicationIsActive());
    co_return page;
}

QCoro::Task<NoteContent> AppViewModel::fetchNote(QString noteID)
{
    const std::shared_ptr<SessionsStore> store = m_sessionsStore;
    if (!store)
        return m_client->fetchNote(std::move(noteID));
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
    const QString environment = rawValue(m_environment);
    UnsentAudio open;
    QStringList otherFiles;
    QStringList otherOrgs;
    const std::shared_ptr<ChunkQueueDatabase> active = m_chunkQueueHandle->activeQueue();
    QString activeFile;
    if (active) {
        if (const auto& orgID = m_client->activeOrganisationID())
            activeFile = m_chunkQueueManager->queueFileURL(environment, *orgID);
        try {
            open = unsentFrom(active->heldAudio());
        } catch (const std::exception& error) {
            log(u"sign out: the open queue could not be counted: "_s + describeError(error));
        }
    }
    // The other organisations' queues keep their audio too, and are wiped
    // with this one.
    if (!m_chunkQueueManager->root().isEmpty()) {
        const QDir folder(QDir(m_chunkQueueManager->root()).filePath(environment));
        for (const QString& name : folder.entryList({u"*.db"_s}, QDir::Files)) {
            const QString path = folder.filePath(name);
            const std::optional<QString> orgID = StorageNames::orgID(name.chopped(3));
            if ((active && path == activeFile) || !orgID)
                continue;
            otherFiles << path;
            otherOrgs << *orgID;
        }
    }
    return countUnsent(QPointer<AppViewModel>(this), open, environment, otherFiles, otherOrgs);
}

QCoro::Task<UnsentAudio> AppViewModel::countUnsent(QPointer<AppViewModel> self, UnsentAudio total, QString environment,
                                                   QStringList files, QStringList orgIDs)
{
    CacheKeyStore keys(self ? self->m_keyringService : QString(), u"queue_key."_s);
    for (qsizetype i = 0; i < files.size(); ++i) {
        QString problem;
        try {
            QCoro::Task<QByteArray> lookup = keys.key(environment, orgIDs.at(i));
            const QByteArray key = co_await std::move(lookup);
            ChunkQueueDatabase queue(files.at(i), key);
            total += unsentFrom(queue.heldAudio());
        } catch (const std::exception& error) {
            problem = describeError(error);
        }
        if (self && !problem.isEmpty())
            self->log(u"sign out: the queue of org="_s + orgIDs.at(i) + u" could not be counted: "_s + problem);
    }
    co_return total;
}

QCoro::Task<void> AppViewModel::drainBeforeSignOut()
{
    const std::shared_ptr<ChunkQueueDatabase> queue = m_chunkQueueHandle->activeQueue();
    const std::optional<QString> orgID = m_client->activeOrganisationID();
    if (!queue || !orgID)
        return nothing();
    ChunkQueueDatabase::HeldAudio held;
    try {
        held = queue->heldAudio();
    } catch (const std::exception&) {
    }
    if (held.chunks == 0)
        return nothing();
    if (m_connectivity->isOffline()) {
        log(u"sign out: offline — %1 queued chunk(s) not delivered"_s.arg(QString::number(held.chunks)));
        return nothing();
    }
    log(u"sign out: delivering %1 queued chunk(s) first"_s.arg(QString::number(held.chunks)));
    return drainQueue(QPointer<AppViewModel>(this), queue, *orgID);
}

QCoro::Task<void> AppViewModel::drainQueue(QPointer<AppViewModel> self, std::shared_ptr<ChunkQueueDatabase> queue, QString orgID)
{
    Clock& clock = *self->m_uptimeClock;
    const Clock::duration deadline = clock.now() + signOutDrainLimit;
    // At the limit every recovery run stops at its next check.
    const std::unique_ptr<Clock::Alarm> limit = clock.arm(deadline, [self] {
        if (self)
            self->m_recoveryHeld = true;
    });
    // A run already under way (the launch's or a reconnect's) goes first.
    co_await self->waitForRecoveryRuns();
    if (self && !self->m_recoveryHeld) {
        StrandedRecordingUploader& uploader = *self->m_uploader;
        const bool overridden = uploader.drainTimeoutOverride.has_value();
        const double usual = uploader.drainTimeoutOverride.value_or(0);
        uploader.drainTimeoutOverride = std::max(1.0, std::chrono::duration<double>(deadline - clock.now()).count());
        QCoro::Task<void> run = self->runRecovery(queue, self->m_recording->activeInputID(),
                                                  [self, orgID] { return self && self->isClientOrgSettled(orgID); });
        co_await std::move(run);
        if (self) {
            if (overridden)
                uploader.drainTimeoutOverride = usual;
            else
                uploader.drainTimeoutOverride.reset();
        }
    }
    if (self)
        self->m_recoveryHeld = false;
}

QCoro::Task<AppViewModel::SignOutOutcome> AppViewModel::signOut()
{
    const QPointer<AppViewModel> self(this);
    log(u"sign out"_s);
    if (m_session->phase().kind() == SessionPhase::Kind::recording && m_recording->hasActiveRecording())
        co_await m_recording->stop();
    if (self)
        co_await self->drainBeforeSignOut();
    SignOutOutcome outcome;
    if (self)
        outcome.unsent = co_await self->unsentAudio();
    if (self && !outcome.unsent.isEmpty()) {
        self->log(u"sign out: %1 chunk(s) of %2 recording(s) not delivered — waiting for confirmation"_s.arg(
            QString::number(outcome.unsent.chunks), QString::number(outcome.unsent.recordings)));
        outcome.signedOut = false;
    } else if (self) {
        outcome.failure = co_await self->wipeAndSignOut();
        outcome.signedOut = !outcome.failure;
    }
    co_return outcome;
}

QCoro::Task<AppViewModel::SignOutOutcome> AppViewModel::confirmSignOut()
{
    const QPointer<AppViewModel> self(this);
    log(u"sign out confirmed — unsent audio is deleted"_s);
    if (m_session->phase().kind() == SessionPhase::Kind::recording && m_recording->hasActiveRecording())
        co_await m_recording->stop();
    SignOutOutcome outcome;
    if (self) {
        outcome.failure = co_await self->wipeAndSignOut();
        outcome.signedOut = !outcome.failure;
    }
    co_return outcome;
}

QCoro::Task<std::optional<QString>> AppViewModel::wipeAndSignOut()
{
    const QPointer<AppViewModel> self(this);
    if (m_liveUpdates)
        m_liveUpdates->stop();
    try {
        co_await m_authManager->signOut();
    } catch (const std::exception& error) {
        // Only the credentials' deletion fails a sign-out (the provider's
        // end of the session does not): while they are in the keyring the
        // user is not signed out, so nothing is wiped and nobody is told so.
        const QString description = describeError(error);
        if (self)
            self->log(u"sign out: auth cleanup failed — "_s + description);
        co_return description;
    }
    if (self)
        co_await self->wipeEnvironment();
    co_return std::nullopt;
}

QCoro::Task<void> AppViewModel::wipeEnvironment()
{
    const QPointer<AppViewModel> self(this);
    const QString environment = rawValue(m_environment);
    // No queue is closed or wiped under a recovery run: a run still going
    // stops at its next check, and the wipe waits for it to end. Then the
    // organisation goes before its files, so that no cache or queue stays
    // open on a deleted file.
    m_recoveryHeld = true;
    co_await waitForRecoveryRuns();
    if (self) {
        storeOrganisationID(self->m_environment, std::nullopt, *self->m_defaults);
        RememberedAccount::store(self->m_environment, std::nullopt, *self->m_defaults);
        self->m_session->resetSignedInState();
        QCoro::Task<void> wipe = self->m_cacheManager->removeAll(environment);
        co_await std::move(wipe);
    }
    if (self) {
        QCoro::Task<void> wipe = self->m_chunkQueueManager->removeAll(environment);
        co_await std::move(wipe);
    }
    if (self) {
        self->m_recoveryHeld = false;
        self->m_session->setPhase(SessionPhase::signedOut());
    }
}

QCoro::Task<void> AppViewModel::switchOrganization(Organisation organisation)
{
    const auto* ready = m_session->phase().as<SessionPhase::Ready>();
    if (!ready || ready->org.id == organisation.id || m_recording->hasActiveRecording())
        return nothing();
    UserProfile user = ready->user;
    setComposerSessionID(std::nullopt);
    setComposerTemplate(std::nullopt);
    setPendingNotesSessionID(std::nullopt);
    return m_session->finishSignIn(std::move(user), std::move(organisation));
}

void AppViewModel::revealLogsInFinder()
{
    if (const auto file = m_logger->diskLogCurrentFileURL(); file && QFileInfo::exists(file->toLocalFile()))
        FileManagerReveal::reveal(file->toLocalFile());
    else if (const auto folder = m_logger->diskLogDirectoryURL(); folder && QFileInfo::exists(folder->toLocalFile()))
        FileManagerReveal::openFolder(folder->toLocalFile());
}

// Derived view state.

RecordingStatus AppViewModel::recordingPhase() const
{
    return recordingStatusFrom(recordingPhaseKind(m_session->phase()), m_recording->isPaused());
}

StatusIndicator AppViewModel::recordingIndicator() const
{
    return statusIndicatorFrom(m_session->phase(), m_recording->isPaused());
}

SessionPhase::Kind AppViewModel::phaseKind() const
{
    return m_session->phase().kind();
}

std::optional<QString> AppViewModel::echoWarning() const
{
    const RecordingCoordinator& r = *m_recording;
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
    const LiveStorage live = m_recording->storagePausedFull() ? LiveStorage::pausedFull
                             : m_recording->storageFailing()  ? LiveStorage::failing
                                                              : LiveStorage::working;
    if (!m_chunkQueueHandle)
        return DurabilityWarning::message(std::nullopt, live);
    return DurabilityWarning::message(m_chunkQueueHandle->degradation(), live);
}

std::optional<QString> AppViewModel::damageNotice() const
{
    using Settings = DamageNotice::Settings;
    const std::optional<UserDefaults::Reset> reset = m_defaults->lastReset();
    const Settings settings = !reset                        ? Settings::intact
                              : reset->restoredFromPrevious ? Settings::restoredFromPreviousStart
                                                            : Settings::reset;
    return DamageNotice::text(settings, m_chunkQueueHandle ? m_chunkQueueHandle->degradation() : std::nullopt);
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

void AppViewModel::composeRecordingSurfaces()
{
    const QPointer<AppViewModel> self(this);
    if (!m_platform.floatingPanel)
        m_ownFloatingPanel = std::make_unique<HeadlessFloatingPanel>();
    m_floatingPanel = m_platform.floatingPanel ? m_platform.floatingPanel : m_ownFloatingPanel.get();
    if (!m_platform.screenCapture)
        m_ownScreenCapture = std::make_unique<SystemScreenCaptureAPI>();
    ScreenCaptureAPI* screenCapture = m_platform.screenCapture ? m_platform.screenCapture : m_ownScreenCapture.get();
    m_permissions = std::make_unique<PermissionManager>(*screenCapture);
    const QPointer<PermissionManager> permissions(m_permissions.get());

    m_postStop = std::make_unique<PostStopState>(
        *m_client, *m_continuousClock, immediateLog(),
        PostStopState::State{
            fieldOf<int>(this, &AppViewModel::needsYouCount, &AppViewModel::setNeedsYouCount),
            fieldOf<int>(this, &AppViewModel::libraryCount, &AppViewModel::setLibraryCount),
            fieldOf<std::optional<QString>>(this, &AppViewModel::lastFinishedSessionID, &AppViewModel::setLastFinishedSessionID),
            fieldOf<std::optional<SessionPresentation>>(this, &AppViewModel::lastFinishedPresentation,
                                                        &AppViewModel::setLastFinishedPresentation),
            fieldOf<std::optional<PresentationState>>(this, &AppViewModel::lastLoggedFinishedState,
                                                      &AppViewModel::setLastLoggedFinishedState)});
    const QPointer<PostStopState> postStop(m_postStop.get());
    connect(this, &AppViewModel::sessionsRevisionChanged, m_postStop.get(), &PostStopState::sessionsRevisionChanged);

    RecordingCommands::Hooks hooks;
    hooks.log = immediateLog();
    hooks.folders = [self] { return self ? self->folders() : QList<Folder>(); };
    hooks.routines = [self] { return self ? self->m_routinesStore->routines() : QList<Routine>(); };
    SessionDeliveryTracking* delivery = m_syncCoordinator.get();
    hooks.track = [delivery](const QString& sessionID, const std::optional<QString>& title, const QDateTime& date,
                             qint64 expectedNotes, const std::optional<QString>& folderID) {
        delivery->track(sessionID, title, date, int(expectedNotes), folderID);
    };
    hooks.untrack = [delivery](const QString& sessionID) { delivery->untrack(sessionID); };
    hooks.mergeTemplateNames = [delivery](const QMap<QString, QString>& names) { delivery->mergeTemplateNames(names); };
    hooks.microphonePermission = [permissions] {
        return permissions ? PermissionManager::text(permissions->microphone()) : u"notDetermined"_s;
    };
    hooks.screenPermission = [screenCapture] { return screenCapture->preflightAccess() ? u"granted"_s : u"denied"_s; };
    const std::shared_ptr<MicDeviceStore> micDevices = m_micDevices;
    hooks.selectedMicrophone = [micDevices] { return micDevices->selectedUID(); };
    hooks.showParkedRecording = [self](const std::optional<QString>& sessionID) {
        if (!self)
            return;
        if (sessionID) {
            self->setSelectedFolder(FolderChoice::allFolders());
            self->setPendingNotesSessionID(sessionID);
            self->setMainWindowSection(MainSidebarItem::notes);
        }
        self->increaseSessionsRevision();
    };
    hooks.forgetLastFinished = [postStop] {
        if (postStop)
            postStop->forgetLastFinished();
    };
    m_recordingCommands = std::make_unique<RecordingCommands>(
        RecordingCommands::Services{m_session.get(), m_recording.get(), m_client.get(), screenCapture, m_wallClock},
        std::move(hooks),
        RecordingCommands::State{
            fieldOf<std::optional<QString>>(this, &AppViewModel::startError, &AppViewModel::setStartError),
            fieldOf<PostRecordingBanner>(this, &AppViewModel::lastRecordingBanner, &AppViewModel::setLastRecordingBanner),
            fieldOf<std::optional<PostRecordingBanner>>(this, &AppViewModel::pendingRecordingBanner,
                                                        &AppViewModel::setPendingRecordingBanner),
            fieldOf<std::optional<RecordingHome>>(this, &AppViewModel::activeRecordingHome,
                                                  &AppViewModel::setActiveRecordingHome),
            fieldOf<std::optional<QString>>(this, &AppViewModel::composerSessionID, &AppViewModel::setComposerSessionID)});

    UserDefaults* defaults = m_defaults;
    RecordingPillState::Hooks pillHooks;
    pillHooks.log = immediateLog();
    pillHooks.pillEnabled = [defaults] { return defaults->boolValue(u"orvane.recordingPill.enabled"_s).value_or(true); };
    pillHooks.forgetRecordingSource = [self] {
        if (self && self->m_meetingPrompts)
            self->m_meetingPrompts->forgetRecordingSource();
    };
    pillHooks.networkOffline = [self] { return self && self->m_connectivity->isOffline(); };
    pillHooks.storageWarning = [self] { return self ? self->localQueueWarning() : std::nullopt; };
    m_recordingPill = std::make_unique<RecordingPillState>(
        RecordingPillState::Services{m_session.get(), m_recording.get(), m_floatingPanel, m_recordingCommands.get(),
                                     m_postStop.get(), m_wallClock},
        std::move(pillHooks),
        RecordingPillState::State{
            fieldOf<std::optional<QDateTime>>(this, &AppViewModel::recordingStartedAt, &AppViewModel::setRecordingStartedAt)});
    const QPointer<RecordingPillState> pill(m_recordingPill.get());
    m_recording->onStarted = [pill](const QString& sessionID, const QString& inputID) {
        if (pill)
            pill->handleStarted(sessionID, inputID);
    };
    m_recording->onFinishing = [pill] {
        if (pill)
            pill->handleFinishing();
    };

    MeetingPromptHandler::Hooks meetingHooks;
    meetingHooks.log = immediateLog();
    meetingHooks.placement = [defaults] {
        return pillPlacementFromRawValue(defaults->stringValue(u"orvane.recordingPill.placement"_s).value_or(QString()))
            .value_or(PillPlacement::top);
    };
    meetingHooks.environment = [self] { return self ? self->environment() : OrvaneEnvironment::production; };
    meetingHooks.showRecordingInNotes = [self](const QString& sessionID) {
        if (self)
            self->showRecordingInNotes(sessionID);
    };
    m_meetingPrompts = std::make_unique<MeetingPromptHandler>(
        MeetingPromptHandler::detectorOf(*m_meetingDetector),
        MeetingPromptHandler::Services{m_session.get(), m_recording.get(), m_floatingPanel, m_recordingCommands.get(),
                                       m_recordingPill.get()},
        std::move(meetingHooks),
        MeetingPromptHandler::State{
            fieldOf<QList<MeetingDetection>>(this, &AppViewModel::detectedMeetings, &AppViewModel::setDetectedMeetings),
            fieldOf<std::optional<MeetingDetection>>(this, &AppViewModel::recordingSourceDetection,
                                                     &AppViewModel::setRecordingSourceDetection),
            fieldOf<bool>(this, &AppViewModel::endedPromptShown, &AppViewModel::setEndedPromptShown)});

    // The three settings the surfaces follow, at once and on every change.
    const QPointer<MeetingPromptHandler> meetings(m_meetingPrompts.get());
    const auto meetingDetectionEnabled = [defaults] {
        return defaults->boolValue(u"orvane.meetingDetection.enabled"_s).value_or(false);
    };
    m_meetingPrompts->meetingDetectionChanged(meetingDetectionEnabled());
    connect(m_defaults, &UserDefaults::changed, this, [meetings, pill, meetingDetectionEnabled](const QString& key) {
        if (key == u"orvane.meetingDetection.enabled" && meetings)
            meetings->meetingDetectionChanged(meetingDetectionEnabled());
        else if (key == u"orvane.recordingPill.enabled" && pill)
            pill->applyPillSetting();
        else if (key == u"orvane.recordingPill.placement" && pill)
            pill->placementChanged();
    });
}

QCoro::Task<RecordingActionOutcome> AppViewModel::startRecording(std::optional<QString> routineID)
{
    return m_recordingCommands->startRecording(std::move(routineID));
}

QCoro::Task<RecordingActionOutcome> AppViewModel::resumeRecording(SessionListItem session)
{
    return m_recordingCommands->resumeRecording(std::move(session));
}

QCoro::Task<void> AppViewModel::startComposedRecording(std::optional<QString> title, QList<UserTemplate> templates,
                                                       QMap<QString, FieldValue> fieldValues)
{
    return m_recordingCommands->startComposedRecording(std::move(title), std::move(templates), std::move(fieldValues));
}

QCoro::Task<RecordingActionOutcome> AppViewModel::parkRecordingForLater()
{
    return m_recordingCommands->parkRecordingForLater();
}

QCoro::Task<RecordingActionOutcome> AppViewModel::discardRecording()
{
    return m_recordingCommands->discardRecording();
}

AppDelegate::Model AppViewModel::delegateAccess()
{
    const QPointer<AppViewModel> self(this);
    AppDelegate::Model access;
    access.hasActiveRecording = [self] { return self && self->m_recording->hasActiveRecording(); };
    access.pauseForTermination = [self]() -> QCoro::Task<void> {
        if (!self)
            return nothing();
        return self->m_recording->pauseForTermination();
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
