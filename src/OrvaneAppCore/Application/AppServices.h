#pragma once

#include "OrvaneAppCore/Application/AppPlatform.h"
#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Config/OrvaneEnvironment.h"
#include "OrvaneClient/Config/VersionGate.h"
#include "OrvanePlatform/Clock.h"
#include "OrvaneRecordingCore/Recovery/StrandedRecordingUploader.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace orvane {

class AppLogger;
class AppSystemWatch;
class AuthManager;
class ChunkQueueDatabase;
class ChunkQueueManager;
class ChunkQueueStoreHandle;
class ConnectivityMonitor;
class DebugSettings;
class DictionaryStore;
class DravikClient;
class MeetingDetector;
class MicDeviceStore;
class NoteReadyAnnouncing;
class NoteReadyWatcher;
class NotesStore;
class OfflineSimulation;
class OnboardingState;
class OrgCacheManager;
class RecordingCaptureProviding;
class RecordingCoordinator;
class RoutinesStore;
class SessionCoordinator;
class SharingStore;
class SyncCoordinator;
class TemplatesStore;
class UserDefaults;

// The long-lived services of the application, built once in a fixed order
// (each takes only what was built before it) for the environment the
// process was launched with, and torn down in the reverse order. It also
// keeps the version policy fresh and logs sleep and wake (AppSystemWatch),
// and counts the recovery runs over the chunk queues, so that a sign-out
// never wipes a queue one of them still reads.
//
// Main thread only. Every callback a service keeps holds this object
// through a QPointer.
class AppServices : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds versionPolicyInterval{3600};
    // The back-end knows the desktop client by the platform value of the
    // original desktop client.
    static const QString clientPlatformText;

    AppServices(OrvaneEnvironment environment, AppPlatform platform, QObject* parent = nullptr);
    ~AppServices() override;

    const AppPlatform& platform() const { return m_platform; }
    UserDefaults& defaults() const { return *m_defaults; }
    Clock& wallClock() const { return *m_wallClock; }
    Clock& uptimeClock() const { return *m_uptimeClock; }
    Clock& continuousClock() const { return *m_continuousClock; }
    OfflineSimulation& offlineSimulation() const { return *m_offlineSimulation; }
    const QString& keyringService() const { return m_keyringService; }

    AppLogger& logger() const { return *m_logger; }
    AuthManager& authManager() const { return *m_authManager; }
    DravikClient& client() const { return *m_client; }
    SessionCoordinator& session() const { return *m_session; }
    RecordingCoordinator& recording() const { return *m_recording; }
    VersionGate& versionGate() const { return *m_versionGate; }
    DebugSettings& debug() const { return *m_debug; }
    ConnectivityMonitor& connectivity() const { return *m_connectivity; }
    MicDeviceStore& micDevices() const { return *m_micDevices; }
    const std::shared_ptr<MicDeviceStore>& sharedMicDevices() const { return m_micDevices; }
    MeetingDetector& meetingDetector() const { return *m_meetingDetector; }
    OrgCacheManager& cacheManager() const { return *m_cacheManager; }
    ChunkQueueManager& chunkQueueManager() const { return *m_chunkQueueManager; }
    ChunkQueueStoreHandle* chunkQueueHandle() const { return m_chunkQueueHandle.get(); }
    StrandedRecordingUploader& strandedRecordingUploader() const { return *m_uploader; }
    RoutinesStore& routinesStore() const { return *m_routinesStore; }
    TemplatesStore& templatesStore() const { return *m_templatesStore; }
    DictionaryStore& dictionaryStore() const { return *m_dictionaryStore; }
    SharingStore& sharingStore() const { return *m_sharingStore; }
    NotesStore& notesStore() const { return *m_notesStore; }
    NoteReadyWatcher& noteReadyWatcher() const { return *m_noteReadyWatcher; }
    SyncCoordinator& syncCoordinator() const { return *m_syncCoordinator; }
    OnboardingState& onboarding() const { return *m_onboarding; }

    void log(const QString& line) const;
    std::function<void(const QString&)> immediateLog() const;
    // A log closure for services that may call from another thread: each
    // line reaches the log through a task of its own on the main thread.
    std::function<void(const QString&)> taskLog() const;
    // The access token, asked of the manager held weakly: a feed or a
    // request may still ask while the services are being torn down.
    std::function<QCoro::Task<QString>()> credentials() const;
    // The same, in the shape the REST client and the sockets ask with. A
    // refused token is not renewed early: the ask reads the keychain again
    // and refreshes only within the refresh lead.
    std::function<QCoro::Task<QString>(std::optional<QString> refusedToken)> renewableCredentials() const;
    Configuration configuration() const;

    // The version policy: fetched now when stale, and again every interval.
    static QCoro::Task<void> refreshVersionPolicy(VersionGate* gate);
    void scheduleVersionPolicyTick();
    // Before teardown: no sleep or wake notice and no policy tick arrives
    // any more.
    void stopObserving();

    // Recovery runs go through here, so that a sign-out never wipes a queue
    // one of them still reads.
    QCoro::Task<void> runRecovery(std::shared_ptr<ChunkQueueDatabase> queue, std::optional<QString> leaveAlone,
                                  std::function<bool()> isStillValid);
    QCoro::Task<void> waitForRecoveryRuns();
    bool isClientOrgSettled(const QString& orgID) const;
    // While held, every recovery run stops at its next check: the queues are
    // about to be wiped, or the sign-out's drain is out of time.
    bool recoveryHeld() const { return m_recoveryHeld; }
    void setRecoveryHeld(bool held) { m_recoveryHeld = held; }

Q_SIGNALS:
    // A recovery run over a chunk queue has ended, with what it did.
    void recoveryRunFinished(const StrandedRecordingUploader::Outcome& outcome);

private:
    void buildStorage();
    void buildClient();
    void buildStores();
    void buildRecording();
    void observeSystem();
    static QCoro::Task<void> trackRecovery(QPointer<AppServices> self, QCoro::Task<StrandedRecordingUploader::Outcome> run);

    // Given, or the process-wide defaults.
    AppPlatform m_platform;
    const OrvaneEnvironment m_environment;
    UserDefaults* m_defaults = nullptr;
    Clock* m_wallClock = nullptr;
    Clock* m_uptimeClock = nullptr;
    Clock* m_continuousClock = nullptr;
    OfflineSimulation* m_offlineSimulation = nullptr;
    QString m_keyringService;
    std::unique_ptr<QNetworkAccessManager> m_ownUrlSession;
    QNetworkAccessManager* m_urlSession = nullptr;

    // In the order the teardown has always gone through them, backwards.
    std::unique_ptr<SyncCoordinator> m_syncCoordinator;
    std::unique_ptr<RoutinesStore> m_routinesStore;
    std::unique_ptr<TemplatesStore> m_templatesStore;
    std::unique_ptr<DictionaryStore> m_dictionaryStore;
    std::unique_ptr<SharingStore> m_sharingStore;
    std::unique_ptr<NotesStore> m_notesStore;
    std::unique_ptr<OrgCacheManager> m_cacheManager;
    std::unique_ptr<NoteReadyAnnouncing> m_silentAnnouncer;
    std::unique_ptr<NoteReadyWatcher> m_noteReadyWatcher;
    std::unique_ptr<ChunkQueueManager> m_chunkQueueManager;
    std::unique_ptr<ChunkQueueStoreHandle> m_chunkQueueHandle;
    std::shared_ptr<MicDeviceStore> m_micDevices;
    std::unique_ptr<DebugSettings> m_debug;
    std::unique_ptr<ConnectivityMonitor> m_connectivity;
    std::unique_ptr<OnboardingState> m_onboarding;
    std::unique_ptr<RecordingCoordinator> m_recording;
    std::unique_ptr<VersionGate> m_versionGate;
    std::unique_ptr<AppSystemWatch> m_systemWatch;
    std::unique_ptr<AppLogger> m_logger;
    std::unique_ptr<MeetingDetector> m_meetingDetector;
    std::unique_ptr<AuthManager> m_authManager;
    std::unique_ptr<DravikClient> m_client;
    std::unique_ptr<SessionCoordinator> m_session;
    std::shared_ptr<RecordingCaptureProviding> m_captureProvider;
    std::unique_ptr<StrandedRecordingUploader> m_uploader;

    int m_recoveryRuns = 0;
    bool m_recoveryHeld = false;
};

} // namespace orvane
