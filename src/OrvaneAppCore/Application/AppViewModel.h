#pragma once

#include "OrvaneAppCore/Application/AppDelegate.h"
#include "OrvaneAppCore/Application/FloatingPanel.h"
#include "OrvaneAppCore/Application/FolderChoice.h"
#include "OrvaneAppCore/Application/MainSidebarItem.h"
#include "OrvaneAppCore/Application/MeetingPromptHandler.h"
#include "OrvaneAppCore/Application/PostStopState.h"
#include "OrvaneAppCore/Application/RecordingCommands.h"
#include "OrvaneAppCore/Application/RecordingPillState.h"
#include "OrvaneAppCore/Application/UnsentAudio.h"
#include "OrvaneAppCore/Session/SessionCoordinator.h"
#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Config/OrvaneEnvironment.h"
#include "OrvaneClient/Config/VersionGate.h"
#include "OrvaneClient/Presentation/PostRecordingBanner.h"
#include "OrvaneClient/Presentation/PresentationState.h"
#include "OrvaneClient/Presentation/SessionListPage.h"
#include "OrvaneClient/Presentation/SessionPresentation.h"
#include "OrvaneClient/Presentation/SessionScope.h"
#include "OrvaneClient/Storage/SessionsCacheStore.h"
#include "OrvaneClient/Templates/UserTemplate.h"
#include "OrvaneClient/Wire/Folder.h"
#include "OrvaneClient/Wire/NoteContent.h"
#include "OrvaneClient/Wire/Organisation.h"
#include "OrvaneDesktopAppCore/StatusIndicator.h"
#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingDetection.h"
#include "OrvanePlatform/CancellationToken.h"
#include "OrvanePlatform/Clock.h"
#include "OrvaneRecordingCore/Coordinator/RecordingHome.h"
#include "OrvaneRecordingCore/Recovery/StrandedRecordingUploader.h"
#include "OrvaneRecordingCore/Status/RecordingStatus.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace orvane {

class AppLogger;
class AuthManager;
class AuthWebSession;
class ChunkQueueDatabase;
class ChunkQueueManager;
class ChunkQueueStoreHandle;
class ConnectivityMonitor;
class DebugSettings;
class DravikClient;
class LogindSleepMonitor;
class MeetingDetector;
class MicDeviceStore;
class NoteReadyAnnouncing;
class NoteReadyWatcher;
class NotesStore;
class OfflineSimulation;
class OrgCacheDatabase;
class OrgCacheManager;
class OnboardingState;
class OrgScopedStore;
class PermissionManager;
class PinnedRoutinesStore;
class RecordingCaptureProviding;
class RecordingCoordinator;
class DictionaryStore;
class RoutinesStore;
class SharingStore;
class TemplatesStore;
class ScreenCaptureAPI;
class SessionDeliveryTracking;
class SessionLiveUpdates;
class SyncCoordinator;
class UserDefaults;

// The application model: builds every long-lived service once, wires them to
// each other and to itself, runs the launch tasks, and carries out what the
// views ask of the signed-in user's organisation (binding it, its folders,
// sessions and notes, switching it, signing out). The windows, the tray and
// the settings reach every service through it; no view builds one.
//
// One per process, made before any window, living until the process ends.
// Main thread only. Every callback and task that outlives a call holds the
// model through a QPointer and does nothing once it is gone.
class AppViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString startError READ startErrorText NOTIFY startErrorChanged)
    Q_PROPERTY(bool foldersLoadFailed READ foldersLoadFailed NOTIFY foldersLoadFailedChanged)
    Q_PROPERTY(QStringList pinnedRoutineIDs READ pinnedRoutineIDs WRITE setPinnedRoutineIDs NOTIFY pinnedRoutineIDsChanged)
    Q_PROPERTY(int needsYouCount READ needsYouCount NOTIFY needsYouCountChanged)
    Q_PROPERTY(int libraryCount READ libraryCount NOTIFY libraryCountChanged)
    Q_PROPERTY(int sessionsRevision READ sessionsRevision NOTIFY sessionsRevisionChanged)
    Q_PROPERTY(QString environment READ environmentText NOTIFY environmentChanged)
    Q_PROPERTY(QString echoWarning READ echoWarningText NOTIFY recordingStateChanged)
    Q_PROPERTY(QString localQueueWarning READ localQueueWarningText NOTIFY localQueueWarningChanged)

public:
    // What the process gives the model; the application takes the defaults,
    // the crash driver and the tests point it at the peers and at folders
    // of their own.
    struct Platform {
        // The back-end of an environment.
        std::function<Configuration(OrvaneEnvironment)> configuration = &Configuration::forEnvironment;
        // None: the process-wide store.
        UserDefaults* defaults = nullptr;
        // The keyring service of the credentials and the database keys;
        // empty: the bundle identifier.
        QString keyringService;
        // The application's support folder, holding "cache", "queue" and
        // "Logs"; empty: the application's data location.
        QString supportFolder;
        // None: the system clocks (wall, uptime, continuous).
        Clock* wallClock = nullptr;
        Clock* uptimeClock = nullptr;
        Clock* continuousClock = nullptr;
        // None: the process-wide switch.
        OfflineSimulation* offlineSimulation = nullptr;
        // None: a network access manager of the model's own.
        QNetworkAccessManager* urlSession = nullptr;
        // The identity provider's pages; must be given and outlive the model.
        AuthWebSession* webSession = nullptr;
        // The process's arguments, read by the version gate.
        QStringList launchArguments;
        // Where logind announces sleep and wake; none: the system bus.
        std::optional<QDBusConnection> sleepBus;
        // None: the desktop capture over the model's microphone store.
        std::shared_ptr<RecordingCaptureProviding> captureProvider;
        // Tells the user that notes are ready (the desktop notifier); none:
        // nobody is told.
        NoteReadyAnnouncing* noteReadyAnnouncer = nullptr;
        // Follow the system's reachability (off in tests with no network backend).
        bool watchNetworkPath = true;
        // The views' floating panel; none: a panel that shows nothing.
        FloatingPanel* floatingPanel = nullptr;
        // None: the sound server's own check.
        ScreenCaptureAPI* screenCapture = nullptr;
    };

    // What the first step of a sign-out found.
    struct SignOutOutcome {
        // True once the user is signed out; false while the unsent audio
        // waits for the user's confirmation, or when the credentials could
        // not be deleted.
        bool signedOut = true;
        UnsentAudio unsent;
        // Why the stored credentials are still there: the keyring refused to
        // delete them. Nothing else is wiped then, and the user stays signed
        // in until a new attempt succeeds.
        std::optional<QString> failure;
    };

    static constexpr std::chrono::seconds versionPolicyInterval{3600};
    // The longest a sign-out waits for unsent audio to reach the back-end.
    static constexpr std::chrono::seconds signOutDrainLimit{30};
    static constexpr qint64 sessionPageSize = 100;

    // The environment the application talks to: "production", unless the
    // launch arguments name another with "--environment <name>" (for
    // development against the local back-end).
    static OrvaneEnvironment launchEnvironment(const QStringList& arguments);

    AppViewModel(OrvaneEnvironment environment, Platform platform, QObject* parent = nullptr);
    ~AppViewModel() override;

    // Services.
    AppLogger& logger() const { return *m_logger; }
    AuthManager& authManager() const { return *m_authManager; }
    DravikClient& client() const { return *m_client; }
    SessionCoordinator& session() const { return *m_session; }
    RecordingCoordinator& recording() const { return *m_recording; }
    VersionGate& versionGate() const { return *m_versionGate; }
    DebugSettings& debug() const { return *m_debug; }
    ConnectivityMonitor& connectivity() const { return *m_connectivity; }
    MicDeviceStore& micDevices() const { return *m_micDevices; }
    MeetingDetector& meetingDetector() const { return *m_meetingDetector; }
    OrgCacheManager& cacheManager() const { return *m_cacheManager; }
    ChunkQueueManager& chunkQueueManager() const { return *m_chunkQueueManager; }
    ChunkQueueStoreHandle* chunkQueueHandle() const { return m_chunkQueueHandle.get(); }
    StrandedRecordingUploader& strandedRecordingUploader() const { return *m_uploader; }
    SessionLiveUpdates* liveUpdates() const { return m_liveUpdates.get(); }
    UserDefaults& defaults() const { return *m_defaults; }
    RoutinesStore& routinesStore() const { return *m_routinesStore; }
    TemplatesStore& templatesStore() const { return *m_templatesStore; }
    DictionaryStore& dictionaryStore() const { return *m_dictionaryStore; }
    SharingStore& sharingStore() const { return *m_sharingStore; }
    NotesStore& notesStore() const { return *m_notesStore; }
    NoteReadyWatcher& noteReadyWatcher() const { return *m_noteReadyWatcher; }
    SyncCoordinator& syncCoordinator() const { return *m_syncCoordinator; }
    OnboardingState& onboarding() const { return *m_onboarding; }
    PermissionManager& permissions() const { return *m_permissions; }
    const Platform& platform() const { return m_platform; }

    // Observed state. Each setter notifies only on a real change, except
    // where the field says otherwise.
    const std::optional<QString>& startError() const { return m_startError; }
    QString startErrorText() const { return m_startError.value_or(QString()); }
    void setStartError(std::optional<QString> value);
    MainSidebarItem mainWindowSection() const { return m_mainWindowSection; }
    void setMainWindowSection(MainSidebarItem value);
    // Every assignment notifies.
    const QList<Folder>& folders() const { return m_folders; }
    void setFolders(QList<Folder> value);
    bool foldersLoadFailed() const { return m_foldersLoadFailed; }
    void setFoldersLoadFailed(bool value);
    // Every assignment notifies.
    const std::shared_ptr<PinnedRoutinesStore>& pinnedRoutinesStore() const { return m_pinnedRoutinesStore; }
    void setPinnedRoutinesStore(std::shared_ptr<PinnedRoutinesStore> value);
    const QStringList& pinnedRoutineIDs() const { return m_pinnedRoutineIDs; }
    void setPinnedRoutineIDs(const QStringList& value);
    using SessionsStore = SessionsCacheStore<SessionScope>;
    // Every assignment notifies.
    const std::shared_ptr<SessionsStore>& sessionsStore() const { return m_sessionsStore; }
    void setSessionsStore(std::shared_ptr<SessionsStore> value);
    const std::optional<FolderChoice>& selectedFolder() const { return m_selectedFolder; }
    void setSelectedFolder(std::optional<FolderChoice> value);
    // Every assignment notifies.
    const std::optional<UserTemplate>& composerTemplate() const { return m_composerTemplate; }
    void setComposerTemplate(std::optional<UserTemplate> value);
    const std::optional<QString>& composerSessionID() const { return m_composerSessionID; }
    void setComposerSessionID(std::optional<QString> value);
    const PostRecordingBanner& lastRecordingBanner() const { return m_lastRecordingBanner; }
    void setLastRecordingBanner(PostRecordingBanner value);
    const std::optional<PostRecordingBanner>& pendingRecordingBanner() const { return m_pendingRecordingBanner; }
    void setPendingRecordingBanner(std::optional<PostRecordingBanner> value);
    const std::optional<QString>& lastFinishedSessionID() const { return m_lastFinishedSessionID; }
    void setLastFinishedSessionID(std::optional<QString> value);
    const std::optional<SessionPresentation>& lastFinishedPresentation() const { return m_lastFinishedPresentation; }
    void setLastFinishedPresentation(std::optional<SessionPresentation> value);
    const std::optional<PresentationState>& lastLoggedFinishedState() const { return m_lastLoggedFinishedState; }
    void setLastLoggedFinishedState(std::optional<PresentationState> value);
    const std::optional<QString>& pendingNotesSessionID() const { return m_pendingNotesSessionID; }
    void setPendingNotesSessionID(std::optional<QString> value);
    const std::optional<QString>& selectedNoteSessionID() const { return m_selectedNoteSessionID; }
    void setSelectedNoteSessionID(std::optional<QString> value);
    const std::optional<RecordingHome>& activeRecordingHome() const { return m_activeRecordingHome; }
    void setActiveRecordingHome(std::optional<RecordingHome> value);
    int needsYouCount() const { return m_needsYouCount; }
    void setNeedsYouCount(int value);
    int libraryCount() const { return m_libraryCount; }
    void setLibraryCount(int value);
    // Whole assignments compare element by element; the in-place changes
    // notify every time.
    const QList<MeetingDetection>& detectedMeetings() const { return m_detectedMeetings; }
    void setDetectedMeetings(QList<MeetingDetection> value);
    void appendDetectedMeeting(MeetingDetection detection);
    void removeDetectedMeetings(const std::function<bool(const MeetingDetection&)>& matches);
    void clearDetectedMeetings();
    const std::optional<MeetingDetection>& recordingSourceDetection() const { return m_recordingSourceDetection; }
    void setRecordingSourceDetection(std::optional<MeetingDetection> value);
    bool endedPromptShown() const { return m_endedPromptShown; }
    void setEndedPromptShown(bool value);
    const std::optional<QDateTime>& recordingStartedAt() const { return m_recordingStartedAt; }
    void setRecordingStartedAt(std::optional<QDateTime> value);
    // Any other environment than the one the model was made for is put
    // back at once: the services were built for that one.
    OrvaneEnvironment environment() const { return m_environment; }
    QString environmentText() const { return rawValue(m_environment); }
    void setEnvironment(OrvaneEnvironment value);
    // Grows by one whenever the session lists must reload.
    int sessionsRevision() const { return m_sessionsRevision; }
    void setSessionsRevision(int value);

    // Derived view state, read anew on every call.
    RecordingStatus recordingPhase() const;
    StatusIndicator recordingIndicator() const;
    SessionPhase::Kind phaseKind() const;
    std::optional<QString> echoWarning() const;
    QString echoWarningText() const { return echoWarning().value_or(QString()); }
    std::optional<QString> localQueueWarning() const;
    QString localQueueWarningText() const { return localQueueWarning().value_or(QString()); }
    // What of the stored data was found damaged at the start and set aside;
    // changes with the queue's degradation.
    std::optional<QString> damageNotice() const;
    // Whether the damage notice comes before the last recording's banner:
    // damage found while a recording ran is news about that recording.
    bool damageNoticeFirst() const { return m_damageNoticeFirst; }

    // Selects the session's recording in the notes list, in the folder it
    // is filed in when that folder is still listed.
    void showRecordingInNotes(const QString& sessionID);

    // (Re)creates the realtime change feed; at most one runs.
    void startLiveUpdates();

    // The recording surfaces: the commands the views call, the post-stop
    // state and the sidebar counts, the pill and the meeting prompts.
    RecordingCommands& recordingCommands() const { return *m_recordingCommands; }
    PostStopState& postStop() const { return *m_postStop; }
    RecordingPillState& recordingPill() const { return *m_recordingPill; }
    MeetingPromptHandler& meetingPrompts() const { return *m_meetingPrompts; }
    FloatingPanel& floatingPanel() const { return *m_floatingPanel; }
    QCoro::Task<RecordingActionOutcome> startRecording(std::optional<QString> routineID = std::nullopt);
    QCoro::Task<RecordingActionOutcome> resumeRecording(SessionListItem session);
    QCoro::Task<void> startComposedRecording(std::optional<QString> title, QList<UserTemplate> templates,
                                             QMap<QString, FieldValue> fieldValues);
    QCoro::Task<RecordingActionOutcome> parkRecordingForLater();
    QCoro::Task<RecordingActionOutcome> discardRecording();
    // What the application delegate uses of the model.
    AppDelegate::Model delegateAccess();

    // Signing out, in two steps. signOut stops a live recording, tries to
    // deliver the audio still queued (at most signOutDrainLimit, while
    // online) and then signs out and wipes the environment's credentials,
    // caches and queues, unless some audio is still unsent: then nothing is
    // wiped and the outcome says what would be lost, and confirmSignOut
    // wipes it. Neither fails to its caller; a keyring that keeps the
    // credentials ends either with the outcome's failure set.
    QCoro::Task<SignOutOutcome> signOut();
    QCoro::Task<SignOutOutcome> confirmSignOut();
    // The organisation picker's switch; ignored outside the ready phase, for
    // the organisation already active and while a recording is live.
    QCoro::Task<void> switchOrganization(Organisation organisation);
    // The log file (or its folder) in the desktop's file manager.
    void revealLogsInFinder();

    // What the session coordinator's hooks do.
    QCoro::Task<void> bindOrg(Organisation organisation);
    QCoro::Task<void> orgReady();
    void resetAppState();
    // In the order they are reset and reloaded.
    std::vector<OrgScopedStore*> orgScopedStores() const;
    // Runs the bootstrap again while the kept sign-in waits for its
    // back-end; does nothing otherwise, during a recording, or while a retry
    // still runs.
    void retryStartUpFetches();

    // Folders, sessions and notes, from the organisation's cache or the
    // back-end by their own rules.
    QCoro::Task<void> loadFolders();
    QCoro::Task<void> createFolder(QString name, QString sessionID);
    QCoro::Task<void> deleteFolder(QString folderID);
    QCoro::Task<void> moveSession(QString sessionID, std::optional<QString> folderID);
    QCoro::Task<SessionListPage> fetchSessions(SessionScope scope, qint64 offset, qint64 limit);
    QCoro::Task<NoteContent> fetchNote(QString noteID);

    // The undelivered audio of every organisation queue of the environment.
    QCoro::Task<UnsentAudio> unsentAudio();

Q_SIGNALS:
    void startErrorChanged();
    void mainWindowSectionChanged();
    void foldersChanged();
    void foldersLoadFailedChanged();
    void pinnedRoutinesStoreChanged();
    void pinnedRoutineIDsChanged();
    void sessionsStoreChanged();
    void chunkQueueHandleChanged();
    void selectedFolderChanged();
    void composerTemplateChanged();
    void composerSessionIDChanged();
    void lastRecordingBannerChanged();
    void pendingRecordingBannerChanged();
    void lastFinishedSessionIDChanged();
    void lastFinishedPresentationChanged();
    void lastLoggedFinishedStateChanged();
    void pendingNotesSessionIDChanged();
    void selectedNoteSessionIDChanged();
    void activeRecordingHomeChanged();
    void needsYouCountChanged();
    void libraryCountChanged();
    void detectedMeetingsChanged();
    void recordingSourceDetectionChanged();
    void endedPromptShownChanged();
    void recordingStartedAtChanged();
    void environmentChanged();
    void sessionsRevisionChanged();
    void liveUpdatesChanged();
    // The phase or the live recording's sources changed: the derived
    // recording values may read differently.
    void recordingStateChanged();
    void localQueueWarningChanged();
    // An organisation became active and everything of it has reloaded.
    void organisationReady();
    // A recovery run over a chunk queue has ended, with what it did.
    void recoveryRunFinished(const StrandedRecordingUploader::Outcome& outcome);

private:
    void buildServices();
    void wire();
    void composeRecordingSurfaces();
    void startLaunchTasks();
    void scheduleVersionPolicyTick();
    void handleSleep();
    void handleWake();
    void versionGateStateChanged();
    void log(const QString& line) const;
    // A log closure for services that may call from another thread: each
    // line reaches the log through a task of its own on the main thread.
    std::function<void(const QString&)> taskLog() const;
    std::function<void(const QString&)> immediateLog() const;
    Configuration configuration() const;
    void increaseSessionsRevision() { setSessionsRevision(m_sessionsRevision + 1); }
    void restartSidebarCountRefresh();
    QCoro::Task<void> refreshSidebarCounts();
    void noteCompleted(const QString& sessionID, const QString& noteID);
    static QCoro::Task<void> retryStartUp(QPointer<AppViewModel> self);
    std::vector<OrgScopedStore*> storesToReload();
    void scheduleNoteReadyCheck();
    static QCoro::Task<void> checkNoteReadiness(QPointer<AppViewModel> self);
    static QCoro::Task<void> deliverCompletedNote(QPointer<AppViewModel> self, QString noteID, QString sessionID);
    QCoro::Task<void> recordingCompleted();
    static QCoro::Task<void> rebootstrapAfterRecording(QPointer<AppViewModel> self);
    // Recovery runs go through here, so that a sign-out never wipes a queue
    // one of them still reads.
    QCoro::Task<void> runRecovery(std::shared_ptr<ChunkQueueDatabase> queue, std::optional<QString> leaveAlone,
                                  std::function<bool()> isStillValid);
    static QCoro::Task<void> trackRecovery(QPointer<AppViewModel> self, QCoro::Task<StrandedRecordingUploader::Outcome> run);
    bool isClientOrgSettled(const QString& orgID) const;
    QCoro::Task<void> drainBeforeSignOut();
    static QCoro::Task<void> drainQueue(QPointer<AppViewModel> self, std::shared_ptr<ChunkQueueDatabase> queue, QString orgID);
    static QCoro::Task<UnsentAudio> countUnsent(QPointer<AppViewModel> self, UnsentAudio total, QString environment,
                                                QStringList files, QStringList orgIDs);
    QCoro::Task<void> wipeEnvironment();
    static QCoro::Task<void> openOrganisationCache(QPointer<AppViewModel> self, OrgCacheManager* cacheManager,
                                                   QString environmentText, QString orgID, QString orgName);
    void finishBinding(const std::shared_ptr<OrgCacheDatabase>& database, const QString& environmentText, const QString& orgName);
    static QCoro::Task<QList<QJsonObject>>
    firstSessionPageRows(DravikClient* client, std::shared_ptr<QHash<QString, SessionListPage>> pages, SessionScope scope);
    static QCoro::Task<QList<QJsonObject>> folderRows(DravikClient* client);
    static QCoro::Task<QJsonObject> noteRow(DravikClient* client, QString noteID);
    static QCoro::Task<NoteContent> fetchNoteThrough(std::shared_ptr<SessionsStore> store, QString noteID);
    static QJsonObject cachedNoteOrRethrow(const SessionsStore& store, const QString& noteID, std::exception_ptr failure);
    QCoro::Task<void> waitForRecoveryRuns();
    // The description of the keyring's refusal, when the credentials stay.
    QCoro::Task<std::optional<QString>> wipeAndSignOut();

    static QCoro::Task<void> launchTaskA(VersionGate* gate);
    static QCoro::Task<void> launchTaskB(QPointer<AppViewModel> self);

    template <typename T>
    void assign(T& field, T value, void (AppViewModel::*changed)());

    // Given.
    Platform m_platform;
    UserDefaults* m_defaults = nullptr;
    Clock* m_wallClock = nullptr;
    Clock* m_uptimeClock = nullptr;
    Clock* m_continuousClock = nullptr;
    OfflineSimulation* m_offlineSimulation = nullptr;
    QString m_keyringService;
    std::unique_ptr<QNetworkAccessManager> m_ownUrlSession;
    QNetworkAccessManager* m_urlSession = nullptr;

    // Observed state, in the order of the field table.
    std::optional<QString> m_startError;
    std::unique_ptr<SyncCoordinator> m_syncCoordinator;
    MainSidebarItem m_mainWindowSection = MainSidebarItem::newNote;
    QList<Folder> m_folders;
    bool m_foldersLoadFailed = false;
    std::unique_ptr<RoutinesStore> m_routinesStore;
    std::unique_ptr<TemplatesStore> m_templatesStore;
    std::unique_ptr<DictionaryStore> m_dictionaryStore;
    std::unique_ptr<SharingStore> m_sharingStore;
    std::unique_ptr<NotesStore> m_notesStore;
    std::shared_ptr<PinnedRoutinesStore> m_pinnedRoutinesStore;
    QStringList m_pinnedRoutineIDs;
    std::unique_ptr<OrgCacheManager> m_cacheManager;
    std::shared_ptr<SessionsStore> m_sessionsStore;
    std::unique_ptr<NoteReadyAnnouncing> m_silentAnnouncer;
    std::unique_ptr<NoteReadyWatcher> m_noteReadyWatcher;
    // The organisation whose counts the watcher holds.
    std::optional<QString> m_watchedOrganisationID;
    bool m_noteReadyCheckRunning = false;
    bool m_noteReadyCheckAgain = false;
    bool m_retryingStartUp = false;
    // The first pages the bound store fetched, by scope: the store keeps
    // only their rows.
    std::shared_ptr<QHash<QString, SessionListPage>> m_sessionPages;
    std::unique_ptr<ChunkQueueManager> m_chunkQueueManager;
    std::unique_ptr<ChunkQueueStoreHandle> m_chunkQueueHandle;
    std::optional<FolderChoice> m_selectedFolder;
    std::optional<UserTemplate> m_composerTemplate;
    std::optional<QString> m_composerSessionID;
    PostRecordingBanner m_lastRecordingBanner;
    bool m_damageNoticeFirst = false;
    std::optional<PostRecordingBanner> m_pendingRecordingBanner;
    std::optional<QString> m_lastFinishedSessionID;
    std::optional<SessionPresentation> m_lastFinishedPresentation;
    std::optional<PresentationState> m_lastLoggedFinishedState;
    std::optional<QString> m_pendingNotesSessionID;
    std::optional<QString> m_selectedNoteSessionID;
    std::optional<RecordingHome> m_activeRecordingHome;
    int m_needsYouCount = 0;
    int m_libraryCount = 0;
    std::optional<CancellationToken> m_sidebarCountTask;
    std::shared_ptr<MicDeviceStore> m_micDevices;
    std::unique_ptr<DebugSettings> m_debug;
    std::unique_ptr<ConnectivityMonitor> m_connectivity;
    std::unique_ptr<OnboardingState> m_onboarding;
    std::unique_ptr<RecordingCoordinator> m_recording;
    std::unique_ptr<VersionGate> m_versionGate;
    std::unique_ptr<Clock::Alarm> m_versionGateTimer;
    std::optional<VersionGate::State> m_lastPresentedVersionState;
    std::unique_ptr<LogindSleepMonitor> m_lifecycleObservers;
    std::unique_ptr<AppLogger> m_logger;
    std::unique_ptr<MeetingDetector> m_meetingDetector;
    QList<MeetingDetection> m_detectedMeetings;
    std::optional<MeetingDetection> m_recordingSourceDetection;
    bool m_endedPromptShown = false;
    std::optional<QDateTime> m_recordingStartedAt;
    OrvaneEnvironment m_environment;
    const OrvaneEnvironment m_launchEnvironment;
    std::unique_ptr<AuthManager> m_authManager;
    std::unique_ptr<DravikClient> m_client;
    std::unique_ptr<SessionCoordinator> m_session;
    int m_sessionsRevision = 0;
    std::unique_ptr<SessionLiveUpdates> m_liveUpdates;

    // The services the fields above are built from.
    std::shared_ptr<RecordingCaptureProviding> m_captureProvider;
    std::unique_ptr<StrandedRecordingUploader> m_uploader;

    // Sign-out: recovery runs still reading a queue, and whether they must
    // stop at their next check because the queues are about to be wiped or
    // the drain's time is up.
    int m_recoveryRuns = 0;
    bool m_recoveryHeld = false;

    // The recording surfaces, gone before the services they use.
    std::unique_ptr<FloatingPanel> m_ownFloatingPanel;
    FloatingPanel* m_floatingPanel = nullptr;
    std::unique_ptr<ScreenCaptureAPI> m_ownScreenCapture;
    std::unique_ptr<PermissionManager> m_permissions;
    std::unique_ptr<PostStopState> m_postStop;
    std::unique_ptr<RecordingCommands> m_recordingCommands;
    std::unique_ptr<RecordingPillState> m_recordingPill;
    std::unique_ptr<MeetingPromptHandler> m_meetingPrompts;
};

} // namespace orvane
