#pragma once

#include "OrvaneAppCore/Application/AppDelegate.h"
#include "OrvaneAppCore/Application/AppLiveUpdates.h"
#include "OrvaneAppCore/Application/AppPlatform.h"
#include "OrvaneAppCore/Application/AppServices.h"
#include "OrvaneAppCore/Application/FloatingPanel.h"
#include "OrvaneAppCore/Application/FolderChoice.h"
#include "OrvaneAppCore/Application/InterruptedRecording.h"
#include "OrvaneAppCore/Application/MainSidebarItem.h"
#include "OrvaneAppCore/Application/MeetingPromptHandler.h"
#include "OrvaneAppCore/Application/OrganisationContent.h"
#include "OrvaneAppCore/Application/PostStopState.h"
#include "OrvaneAppCore/Application/RecordingCommands.h"
#include "OrvaneAppCore/Application/RecordingPillState.h"
#include "OrvaneAppCore/Application/RecordingSurfaces.h"
#include "OrvaneAppCore/Application/SignOutFlow.h"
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
#include "OrvaneClient/Templates/UserTemplate.h"
#include "OrvaneClient/Wire/Folder.h"
#include "OrvaneClient/Wire/NoteContent.h"
#include "OrvaneClient/Wire/Organisation.h"
#include "OrvaneDesktopAppCore/StatusIndicator.h"
#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingDetection.h"
#include "OrvanePlatform/Clock.h"
#include "OrvaneRecordingCore/Coordinator/RecordingHome.h"
#include "OrvaneRecordingCore/Recovery/StrandedRecordingUploader.h"
#include "OrvaneRecordingCore/Status/RecordingStatus.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace orvane {

class OrganisationFlow;
class PermissionManager;
class PinnedRoutinesStore;
class SessionLiveUpdates;

// The application model: holds the services (AppServices), the
// organisation's flow and content composed over them (OrganisationFlow,
// OrganisationContent), the recording surfaces (RecordingSurfaces) and the
// sign-out (SignOutFlow), wires them to itself, runs the launch tasks and
// keeps the realtime change feed. It owns the fields the views observe. The
// windows, the tray and the settings reach every service through it; no
// view builds one.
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
    Q_PROPERTY(QObject* interruptedRecording READ interruptedRecordingObject CONSTANT)

public:
    using Platform = AppPlatform;

    // What the first step of a sign-out found.
    using SignOutOutcome = SignOutFlow::Outcome;

    static constexpr std::chrono::seconds versionPolicyInterval = AppServices::versionPolicyInterval;
    // The longest a sign-out waits for unsent audio to reach the back-end.
    static constexpr std::chrono::seconds signOutDrainLimit = SignOutFlow::drainLimit;
    static constexpr qint64 sessionPageSize = OrganisationContent::sessionPageSize;

    // The environment the application talks to: "production", unless the
    // launch arguments name another with "--environment <name>" (for
    // development against the local back-end).
    static OrvaneEnvironment launchEnvironment(const QStringList& arguments);

    AppViewModel(OrvaneEnvironment environment, Platform platform, QObject* parent = nullptr);
    ~AppViewModel() override;

    // Services.
    AppLogger& logger() const { return m_services->logger(); }
    AuthManager& authManager() const { return m_services->authManager(); }
    DravikClient& client() const { return m_services->client(); }
    SessionCoordinator& session() const { return m_services->session(); }
    RecordingCoordinator& recording() const { return m_services->recording(); }
    VersionGate& versionGate() const { return m_services->versionGate(); }
    DebugSettings& debug() const { return m_services->debug(); }
    ConnectivityMonitor& connectivity() const { return m_services->connectivity(); }
    MicDeviceStore& micDevices() const { return m_services->micDevices(); }
    MeetingDetector& meetingDetector() const { return m_services->meetingDetector(); }
    OrgCacheManager& cacheManager() const { return m_services->cacheManager(); }
    ChunkQueueManager& chunkQueueManager() const { return m_services->chunkQueueManager(); }
    ChunkQueueStoreHandle* chunkQueueHandle() const { return m_services->chunkQueueHandle(); }
    StrandedRecordingUploader& strandedRecordingUploader() const { return m_services->strandedRecordingUploader(); }
    SessionLiveUpdates* liveUpdates() const { return m_liveUpdates ? m_liveUpdates->feed() : nullptr; }
    UserDefaults& defaults() const { return m_services->defaults(); }
    RoutinesStore& routinesStore() const { return m_services->routinesStore(); }
    TemplatesStore& templatesStore() const { return m_services->templatesStore(); }
    DictionaryStore& dictionaryStore() const { return m_services->dictionaryStore(); }
    SharingStore& sharingStore() const { return m_services->sharingStore(); }
    NotesStore& notesStore() const { return m_services->notesStore(); }
    NoteReadyWatcher& noteReadyWatcher() const { return m_services->noteReadyWatcher(); }
    SyncCoordinator& syncCoordinator() const { return m_services->syncCoordinator(); }
    OnboardingState& onboarding() const { return m_services->onboarding(); }
    PermissionManager& permissions() const { return m_surfaces->permissions(); }
    const Platform& platform() const { return m_services->platform(); }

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
    using SessionsStore = OrganisationContent::SessionsStore;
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
    void increaseSessionsRevision() { setSessionsRevision(m_sessionsRevision + 1); }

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
    RecordingCommands& recordingCommands() const { return m_surfaces->commands(); }
    PostStopState& postStop() const { return m_surfaces->postStop(); }
    RecordingPillState& recordingPill() const { return m_surfaces->pill(); }
    MeetingPromptHandler& meetingPrompts() const { return m_surfaces->meetingPrompts(); }
    FloatingPanel& floatingPanel() const { return m_surfaces->floatingPanel(); }
    QCoro::Task<RecordingActionOutcome> startRecording(std::optional<QString> routineID = std::nullopt);
    QCoro::Task<RecordingActionOutcome> resumeRecording(SessionListItem session);
    // The recording the last run's death interrupted, told once.
    InterruptedRecording& interruptedRecording() const { return *m_interrupted; }
    QObject* interruptedRecordingObject() const { return m_interrupted.get(); }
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
    // The log file (or its folder) in the desktop's file manager; `done`
    // hears whether anything was shown.
    void revealLogsInFinder(std::function<void(bool shown)> done = {});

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
    void wire();
    void startLaunchTasks();
    void log(const QString& line) const;
    static QCoro::Task<void> launchTasks(QPointer<AppViewModel> self);

    template <typename T>
    void assign(T& field, T value, void (AppViewModel::*changed)());

    // The services, made first and gone last.
    std::unique_ptr<AppServices> m_services;

    // Observed state, in the order of the field table.
    std::optional<QString> m_startError;
    MainSidebarItem m_mainWindowSection = MainSidebarItem::newNote;
    QList<Folder> m_folders;
    bool m_foldersLoadFailed = false;
    std::shared_ptr<PinnedRoutinesStore> m_pinnedRoutinesStore;
    QStringList m_pinnedRoutineIDs;
    std::shared_ptr<SessionsStore> m_sessionsStore;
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
    QList<MeetingDetection> m_detectedMeetings;
    std::optional<MeetingDetection> m_recordingSourceDetection;
    bool m_endedPromptShown = false;
    std::optional<QDateTime> m_recordingStartedAt;
    OrvaneEnvironment m_environment;
    const OrvaneEnvironment m_launchEnvironment;
    int m_sessionsRevision = 0;
    // Made after the organisation's content and flow that it calls, and
    // destroyed after them.
    std::unique_ptr<AppLiveUpdates> m_liveUpdates;

    // The organisation's content and flow, which write the fields above.
    std::unique_ptr<OrganisationContent> m_content;
    std::unique_ptr<OrganisationFlow> m_organisation;
    std::unique_ptr<SignOutFlow> m_signOut;

    // The recording surfaces, gone before the services they use.
    std::unique_ptr<RecordingSurfaces> m_surfaces;
    std::unique_ptr<InterruptedRecording> m_interrupted;
};

} // namespace orvane
