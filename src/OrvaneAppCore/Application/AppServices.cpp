/*
 * Builds and owns the application's long-lived services and wires them together with callbacks.
 * The constructor resolves the platform's optional parts to defaults and then runs five build
 * steps, each relying on objects made by the earlier ones. Where a callback needs something built
 * later, it looks it up through a weak pointer at the time of the call. Log lines reach the one
 * AppLogger through two kinds of function, and access tokens come from the one AuthManager.
 * Recovery runs are counted from start to finish, so that waitForRecoveryRuns() can wait until
 * none is left.
 */
#include "OrvaneAppCore/Application/AppServices.h"

#include "OrvaneAppCore/Application/AppSystemWatch.h"
#include "OrvaneAppCore/Application/MainThread.h"
#include "OrvaneAppCore/Application/OnboardingState.h"
#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvaneAppCore/Session/SessionCoordinator.h"
#include "OrvaneAppCore/Stores/DictionaryStore.h"
#include "OrvaneAppCore/Stores/NoteReadyAnnouncing.h"
#include "OrvaneAppCore/Stores/NoteReadyWatcher.h"
#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneAppCore/Stores/RoutinesStore.h"
#include "OrvaneAppCore/Stores/SharingStore.h"
#include "OrvaneAppCore/Stores/TemplatesStore.h"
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
#include "OrvaneClient/Delivery/SyncCoordinator.h"
#include "OrvaneClient/Network/ConnectivityMonitor.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Routines/PinnedRoutinesStore.h"
#include "OrvaneClient/Storage/CacheKeyStore.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/ChunkQueueManager.h"
#include "OrvaneClient/Storage/OrgCacheManager.h"
#include "OrvaneDesktopAppCore/DesktopRecordingCaptureProvider.h"
#include "OrvaneDesktopAppCore/MicDeviceStore.h"
#include "OrvaneDesktopAudioCore/MeetingDetection/KnownMeetingApp.h"
#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingDetector.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/UserDefaults.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneRecordingCore/Recovery/OrvaneRecoverySocket.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QNetworkAccessManager>
#include <QStandardPaths>

#include <utility>

namespace orvane {

using namespace Qt::StringLiterals;

// Shared by the API client, the recovery socket and the live-update socket, so that they all give
// the same platform text.
const QString AppServices::clientPlatformText = u"macos"_s;

namespace {

// A free coroutine whose weak pointer is a parameter and so lives in the coroutine's frame. A
// manager that is already gone counts as a cancellation, not as a missing token.
QCoro::Task<QString> validCredentialsOf(QPointer<AuthManager> auth)
{
    if (!auth)
        throw CancelledError();
    const QString token = co_await auth->validCredentials();
    co_return token;
}

// Stands in for the desktop notifier where the process has none.
class SilentAnnouncer final : public NoteReadyAnnouncing {
public:
    void announce(const NoteReadyAnnouncement&) override {}
    void rememberSavedFile(const QString&, const QUrl&) override {}
};

QString supportFolderOr(const QString& given)
{
    return given.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) : given;
}

// An empty support folder gives an empty path; joining it anyway would give a path relative to the
// working directory. "/tmp/a" and "cache" give "/tmp/a/cache".
QString subfolder(const QString& support, const QString& name)
{
    return support.isEmpty() ? QString() : QDir(support).filePath(name);
}

// An empty folder selects the logger's default sink. For a given folder, a sink that cannot be
// made yields null instead of an exception, so the services are still built.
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

} // namespace

AppServices::AppServices(OrvaneEnvironment environment, AppPlatform platform, QObject* parent)
    : QObject(parent),
      m_platform(std::move(platform)),
      m_environment(environment)
{
    // From here on the members are used instead of the platform's pointers, which may be null.
    m_defaults = m_platform.defaults ? m_platform.defaults : &UserDefaults::shared();
    m_wallClock = m_platform.wallClock ? m_platform.wallClock : &SystemClock::wall();
    m_uptimeClock = m_platform.uptimeClock ? m_platform.uptimeClock : &SystemClock::uptime();
    m_continuousClock = m_platform.continuousClock ? m_platform.continuousClock : &SystemClock::continuous();
    m_offlineSimulation = m_platform.offlineSimulation ? m_platform.offlineSimulation : &OfflineSimulation::shared();
    m_keyringService = m_platform.keyringService.isEmpty() ? OrvaneBrand::bundleIdentifier() : m_platform.keyringService;
    if (m_platform.urlSession) {
        m_urlSession = m_platform.urlSession;
    } else {
        // Created only when none was given; m_urlSession points to the one in use either way, and
        // a given one stays the caller's.
        m_ownUrlSession = std::make_unique<QNetworkAccessManager>();
        m_urlSession = m_ownUrlSession.get();
    }
    // buildClient() dereferences the web session, and this check exists only in builds with
    // assertions enabled, so the caller must supply one.
    Q_ASSERT(m_platform.webSession);

    // The order matters: the storage step makes the logger that later steps report to, the client
    // step makes the AuthManager and the client that the stores take by reference, and the
    // recording step uses the microphone store from the stores step and the queue manager from the
    // first.
    buildStorage();
    buildClient();
    buildStores();
    buildRecording();
    observeSystem();
}

AppServices::~AppServices() = default;

void AppServices::buildStorage()
{
    const QString support = supportFolderOr(m_platform.supportFolder);
    // The cache and the queue below keep their keys in the same keyring service; the differing
    // prefixes "cache_key." and "queue_key." keep the two sets apart.
    m_cacheManager = std::make_unique<OrgCacheManager>(m_platform.supportFolder.isEmpty() ? OrgCacheManager::defaultRoot()
                                                                                          : subfolder(support, u"cache"_s),
                                                       std::make_shared<CacheKeyStore>(m_keyringService, u"cache_key."_s));

    m_debug = std::make_unique<DebugSettings>(*m_defaults, *m_offlineSimulation);
    m_connectivity = std::make_unique<ConnectivityMonitor>(*m_offlineSimulation, m_platform.watchNetworkPath);
    m_onboarding = std::make_unique<OnboardingState>(*m_defaults);
    // Has to exist before the first call of taskLog() or immediateLog(), because both capture a
    // pointer to the logger as it is at that moment.
    m_logger = std::make_unique<AppLogger>(AppLogger::applicationCapacity, diskSinkIn(m_platform.supportFolder, *m_wallClock),
                                           *m_wallClock);
    m_meetingDetector = std::make_unique<MeetingDetector>(KnownMeetingApp::defaults(), 1.0, 2.0);
    // Built after the log, which it reports to: a queue file set aside and
    // what its salvage saved and lost must reach the log.
    m_chunkQueueManager = std::make_unique<ChunkQueueManager>(
        m_platform.supportFolder.isEmpty() ? ChunkQueueManager::defaultRoot() : subfolder(support, u"queue"_s),
        std::make_shared<CacheKeyStore>(m_keyringService, u"queue_key."_s), *m_wallClock, taskLog());
}

void AppServices::buildClient()
{
    const OrvaneEnvironment environment = m_environment;
    const QPointer<AppServices> self(this);
    const auto configurationOf = m_platform.configuration;
    UserDefaults* defaults = m_defaults;
    const QString keyringService = m_keyringService;
    // Takes functions for the configuration and the token store rather than finished objects. They
    // capture copies and the defaults pointer, not this object, so they do not depend on its
    // lifetime.
    m_authManager =
        std::make_unique<AuthManager>([configurationOf, environment] { return configurationOf(environment); },
                                      [keyringService, environment, defaults] {
                                          return TokenStore(keyringService, TokenStore::accountFor(environment), *defaults);
                                      },
                                      *m_urlSession, *m_platform.webSession, taskLog(), *m_wallClock);

    // A snapshot: the policy client's address and the API client stay with this configuration,
    // whereas configuration() asks the platform again on each call.
    const Configuration initial = configuration();
    QNetworkAccessManager* urlSession = m_urlSession;
    const QUrl apiBaseURL = initial.apiBaseURL;
    // The recording coordinator is built two steps later, so the gate's question about an active
    // recording tests the pointer first and answers no until then.
    m_versionGate = std::make_unique<VersionGate>(
        ClientPlatform::macos, AppVersion::shortVersion(), false,
        [apiBaseURL, urlSession]() { return VersionPolicyClient(apiBaseURL, *urlSession).fetchPolicy(); },
        [self] { return self && self->m_recording && self->m_recording->hasActiveRecording(); }, *m_defaults,
        m_platform.launchArguments, *m_wallClock);

    // The client gets a weak pointer to the gate. A server demand to upgrade is passed to the main
    // thread and dropped if the gate has gone by then.
    const QPointer<VersionGate> gate(m_versionGate.get());
    m_client = std::make_unique<DravikClient>(
        initial, renewableCredentials(), *m_urlSession, AppVersion::fullVersion(), clientPlatformText,
        [gate] {
            onMainThread(gate, [gate] {
                if (gate)
                    gate->markUpgradeRequiredByServer();
            });
        },
        *m_offlineSimulation, *m_uptimeClock);
}

void AppServices::buildStores()
{
    const OrvaneEnvironment environment = m_environment;
    UserDefaults* defaults = m_defaults;
    m_micDevices = std::make_shared<MicDeviceStore>(*m_defaults, taskLog());

    NoteReadyAnnouncing* announcer = m_platform.noteReadyAnnouncer;
    if (!announcer) {
        m_silentAnnouncer = std::make_unique<SilentAnnouncer>();
        announcer = m_silentAnnouncer.get();
    }
    // The settings object is made anew for each question, over the same defaults. The watcher
    // comes before the sync coordinator, which takes it by reference.
    m_noteReadyWatcher = std::make_unique<NoteReadyWatcher>(
        *announcer, [defaults] { return AutoSaveSettings{defaults}.notifyOnNoteReady(); }, immediateLog());

    m_syncCoordinator = std::make_unique<SyncCoordinator>(
        *m_client, std::make_unique<MarkdownFileWriter>(), DownloadFolderStore{defaults}, AutoSaveSettings{defaults},
        SavedNotesStore(defaults, environment), DeliveryRuleStore(defaults, environment), *m_noteReadyWatcher,
        &SyncCoordinator::listDirectory, *m_wallClock);

    // Pinned routines are looked up per environment and organisation, so the store gets a factory
    // and supplies the organisation itself.
    m_routinesStore = std::make_unique<RoutinesStore>(*m_client, immediateLog(), [defaults, environment](const QString& orgID) {
        return PinnedRoutinesStore(*defaults, environment, orgID);
    });
    m_templatesStore = std::make_unique<TemplatesStore>(*m_client, immediateLog());
    m_dictionaryStore = std::make_unique<DictionaryStore>(*m_client);
    m_sharingStore = std::make_unique<SharingStore>(*m_client);
    // Needs the sync coordinator built above; built earlier, it would be given a null pointer.
    m_notesStore = std::make_unique<NotesStore>(*m_client, m_syncCoordinator.get(), immediateLog(), *m_wallClock);

    m_session = std::make_unique<SessionCoordinator>(*m_authManager, *m_client, immediateLog());
}

void AppServices::buildRecording()
{
    const OrvaneEnvironment environment = m_environment;
    const QPointer<AppServices> self(this);
    // The default provider shares the microphone store made in buildStores(), so that step must
    // have run.
    m_captureProvider =
        m_platform.captureProvider ? m_platform.captureProvider : std::make_shared<DesktopRecordingCaptureProvider>(m_micDevices);
    RecordingCoordinator::Platform recordingPlatform;
    // Wall time is given separately from the monotonic and socket clocks, which both use the
    // uptime clock and so are not moved when the system time is set.
    recordingPlatform.wallClock = m_wallClock;
    recordingPlatform.monotonicClock = m_uptimeClock;
    recordingPlatform.socketClock = m_uptimeClock;
    recordingPlatform.configuration = m_platform.configuration;
    recordingPlatform.offlineSimulation = m_offlineSimulation;
    // Weak, and read at each question, so a switched debug setting is seen without rebuilding the
    // coordinator. With the settings gone, both answers are no.
    const QPointer<DebugSettings> debug(m_debug.get());
    m_recording = std::make_unique<RecordingCoordinator>(
        m_client.get(), m_captureProvider, immediateLog(), environment, credentials(),
        [debug] { return debug && debug->verboseSocketLogging(); }, [debug] { return debug && debug->echoCancellationEnabled(); },
        [self]() -> std::shared_ptr<ChunkQueueDatabase> {
            // The queue handle is built at the end of this method, because it in turn needs the
            // coordinator. Until then the coordinator is told that there is no queue.
            if (!self || !self->m_chunkQueueHandle)
                return nullptr;
            return self->m_chunkQueueHandle->activeQueue();
        },
        recordingPlatform);
    // The recording socket asks before every connection attempt, so that an
    // attempt after a refusal sends whatever token the store holds by then.
    m_recording->socketTokenSource = renewableCredentials();

    const Configuration initial = configuration();
    OfflineSimulation* offline = m_offlineSimulation;
    // Each call of the factory makes a fresh socket from the configuration captured here.
    m_uploader = std::make_unique<StrandedRecordingUploader>(
        *m_client,
        [initial, offline]() -> std::shared_ptr<RecoverySocket> {
            return std::make_shared<OrvaneRecoverySocket>(initial, AppVersion::fullVersion(), clientPlatformText, *offline);
        },
        credentials(), *m_wallClock, taskLog(), StrandedRecordingUploader::ReportSpan(), *m_continuousClock);
    // The handle's callbacks use these two pointers without a check, so the client and the
    // coordinator must be alive whenever the handle calls them.
    DravikClient* client = m_client.get();
    RecordingCoordinator* recording = m_recording.get();
    // Joins the queue manager to the rest: which environment and organisation are active, which
    // input is being recorded, and how to run a recovery. The recovery goes through runRecovery(),
    // not straight to the uploader, so that it is counted.
    m_chunkQueueHandle = std::make_unique<ChunkQueueStoreHandle>(
        *m_chunkQueueManager,
        [self](std::shared_ptr<ChunkQueueDatabase> queue, std::optional<QString> leaveAlone,
               std::function<bool()> isValid) -> QCoro::Task<void> {
            // With the services gone there is no uploader to ask, so the caller gets a task with
            // nothing to do.
            if (!self)
                return nothingToDo();
            return self->runRecovery(std::move(queue), std::move(leaveAlone), std::move(isValid));
        },
        [client, environment]() -> std::optional<std::pair<OrvaneEnvironment, QString>> {
            // Without an active organisation the handle is given no key at all, rather than one
            // with an empty organisation.
            if (const auto& orgID = client->activeOrganisationID())
                return std::pair(environment, *orgID);
            return std::nullopt;
        },
        [recording] { return recording->activeInputID(); },
        [self](const QString& orgID) { return self && self->isClientOrgSettled(orgID); }, taskLog());
}

void AppServices::observeSystem()
{
    const QPointer<AppServices> self(this);
    // Installed last, once the client exists. The inner check is needed because the services may
    // be destroyed while a line waits for the main thread.
    m_client->setLogger([self](const QString& line) {
        onMainThread(self, [self, line] {
            if (self)
                self->log(line);
        });
    });
    // The watch receives this object by reference, so it is made when all the other services are
    // in place.
    m_systemWatch =
        std::make_unique<AppSystemWatch>(*this, m_platform.sleepBus ? *m_platform.sleepBus : QDBusConnection::systemBus());
}

// The watch is made in the last step of construction, so this may be called on any fully built
// object.
void AppServices::stopObserving()
{
    m_systemWatch->stop();
}

// Logging and the back-end.

void AppServices::log(const QString& line) const
{
    m_logger->log(line);
}

// Writes in the caller's own thread before returning, which keeps a line in order with what the
// caller does next. Lines are dropped once the logger is gone.
std::function<void(const QString&)> AppServices::immediateLog() const
{
    const QPointer<AppLogger> logger(m_logger.get());
    return [logger](const QString& line) {
        if (logger)
            logger->log(line);
    };
}

// The counterpart for callers that may be on another thread: the line is passed to the main
// thread, and the logger is checked there, just before use. The captured string is a copy, so the
// caller's may go away.
std::function<void(const QString&)> AppServices::taskLog() const
{
    const QPointer<AppLogger> logger(m_logger.get());
    return [logger](const QString& line) {
        onMainThread(logger, [logger, line] {
            if (logger)
                logger->log(line);
        });
    };
}

std::function<QCoro::Task<QString>()> AppServices::credentials() const
{
    const QPointer<AuthManager> auth(m_authManager.get());
    // The lambda is not a coroutine itself: a lambda's captures live in the lambda object, so a
    // suspended one would lose them if the function were destroyed. Here the pointer is copied
    // into the called coroutine's frame.
    return [auth]() { return validCredentialsOf(auth); };
}

std::function<QCoro::Task<QString>(std::optional<QString>)> AppServices::renewableCredentials() const
{
    const QPointer<AuthManager> auth(m_authManager.get());
    // The argument is ignored: this is credentials() in the shape that the sockets and the client
    // ask for, and validCredentials() alone decides which token is returned.
    return [auth](std::optional<QString>) { return validCredentialsOf(auth); };
}

Configuration AppServices::configuration() const
{
    return m_platform.configuration(m_environment);
}

// The version policy.

QCoro::Task<void> AppServices::refreshVersionPolicy(VersionGate* gate)
{
    co_await gate->refreshPolicyIfStale();
}

void AppServices::scheduleVersionPolicyTick()
{
    m_systemWatch->scheduleVersionPolicyTick();
}

// Recovery runs.

bool AppServices::isClientOrgSettled(const QString& orgID) const
{
    // While recovery is held no organisation counts as settled, not even the active one.
    if (m_recoveryHeld)
        return false;
    const auto& active = m_client->activeOrganisationID();
    return active && *active == orgID;
}

// The run starts here, outside any coroutine frame, so that the optional
// argument never lives across a suspension (g++ 12 has destroyed such values
// twice).
QCoro::Task<void> AppServices::runRecovery(std::shared_ptr<ChunkQueueDatabase> queue, std::optional<QString> leaveAlone,
                                           std::function<bool()> isStillValid)
{
    // Counted before the uploader is called, so a wait that begins during the run already sees it.
    // trackRecovery() takes the count down again.
    ++m_recoveryRuns;
    return trackRecovery(QPointer<AppServices>(this),
                         m_uploader->recover(std::move(queue), std::move(leaveAlone), std::move(isStillValid)));
}

// Static with a weak pointer, because the services may be destroyed while the run is suspended;
// the result is then discarded.
QCoro::Task<void> AppServices::trackRecovery(QPointer<AppServices> self, QCoro::Task<StrandedRecordingUploader::Outcome> run)
{
    const StrandedRecordingUploader::Outcome outcome = co_await std::move(run);
    if (self) {
        // Lowered before the signal, since a waiter woken by the signal reads the count again and
        // would otherwise wait for a run that has already ended.
        --self->m_recoveryRuns;
        Q_EMIT self->recoveryRunFinished(outcome);
    }
}

QCoro::Task<void> AppServices::waitForRecoveryRuns()
{
    const QPointer<AppServices> self(this);
    // A loop, because each signal stands for one run: with two under way, the first signal leaves
    // the count at 1 and the wait goes on. A count of 0 returns at once, and the pointer is tested
    // again after each wait.
    while (self && self->m_recoveryRuns > 0)
        co_await qCoro(self.data(), &AppServices::recoveryRunFinished);
}

} // namespace orvane
