/*
 * Builds the parts around a recording, wires them to the app's services and the model, and keeps
 * them in step with the user's settings. The post-stop state, commands, pill and meeting prompts
 * are made in that order because later ones take pointers to earlier ones. Their state lives in
 * the model through getter and setter pairs, and their hooks reach back into the model, delivery
 * tracking and settings. The recording coordinator's started and finishing callbacks go to the
 * pill, and changed settings go to the meeting prompts or the pill.
 */
#include "OrvaneAppCore/Application/RecordingSurfaces.h"

#include "OrvaneAppCore/Application/AppServices.h"
#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Application/HeadlessFloatingPanel.h"
#include "OrvaneAppCore/Application/ModelField.h"
#include "OrvaneAppCore/Stores/RoutinesStore.h"
#include "OrvaneClient/Delivery/SessionDeliveryTracking.h"
#include "OrvaneClient/Delivery/SyncCoordinator.h"
#include "OrvaneClient/Network/ConnectivityMonitor.h"
#include "OrvaneDesktopAppCore/MicDeviceStore.h"
#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingDetector.h"
#include "OrvaneDesktopPermissions/PermissionManager.h"
#include "OrvaneDesktopPermissions/SystemScreenCaptureAPI.h"
#include "OrvanePlatform/UserDefaults.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include <QPointer>

#include <utility>

namespace orvane {

using namespace Qt::StringLiterals;

namespace {
// With no queue handle there is no queue to wait for.
QCoro::Task<bool> queuedDelivered(QPointer<ChunkQueueStoreHandle> handle, QString inputID)
{
    // Both parameters are values, so they stay in the coroutine frame while the delivery is
    // awaited.
    if (!handle)
        co_return true;
    co_return co_await handle->deliverQueued(std::move(inputID));
}
} // namespace

RecordingSurfaces::RecordingSurfaces(AppViewModel& model, AppServices& services, const AppPlatform& platform)
    : m_model(model),
      m_services(services)
{
    // A platform that brings no panel gets an owned headless one, and m_floatingPanel points at
    // whichever is in use. Only the fallback is owned here; a panel from the platform must outlive
    // the parts built on it. The screen capture below follows the same rule.
    if (!platform.floatingPanel)
        m_ownFloatingPanel = std::make_unique<HeadlessFloatingPanel>();
    m_floatingPanel = platform.floatingPanel ? platform.floatingPanel : m_ownFloatingPanel.get();
    if (!platform.screenCapture)
        m_ownScreenCapture = std::make_unique<SystemScreenCaptureAPI>();
    m_screenCapture = platform.screenCapture ? platform.screenCapture : m_ownScreenCapture.get();
    m_permissions = std::make_unique<PermissionManager>(*m_screenCapture);

    // makePill needs m_commands and m_postStop, makeMeetingPrompts also needs m_pill, and
    // followSettings calls m_meetingPrompts straight away. Moving makeCommands above makePostStop
    // would still run, but its forgetLastFinished hook would hold a null pointer for good.
    makePostStop();
    makeCommands();
    makePill();
    makeMeetingPrompts();
    followSettings();
}

RecordingSurfaces::~RecordingSurfaces() = default;

void RecordingSurfaces::makePostStop()
{
    AppViewModel* model = &m_model;
    // The fields are matched by position. The two counts are both int, so swapping them would
    // compile and put each number in the other's place.
    m_postStop = std::make_unique<PostStopState>(
        m_services.client(), m_services.continuousClock(), m_services.immediateLog(),
        PostStopState::State{
            fieldOf<int>(model, &AppViewModel::needsYouCount, &AppViewModel::setNeedsYouCount),
            fieldOf<int>(model, &AppViewModel::libraryCount, &AppViewModel::setLibraryCount),
            fieldOf<std::optional<QString>>(model, &AppViewModel::lastFinishedSessionID, &AppViewModel::setLastFinishedSessionID),
            fieldOf<std::optional<SessionPresentation>>(model, &AppViewModel::lastFinishedPresentation,
                                                        &AppViewModel::setLastFinishedPresentation),
            fieldOf<std::optional<PresentationState>>(model, &AppViewModel::lastLoggedFinishedState,
                                                      &AppViewModel::setLastLoggedFinishedState)});
    // The post-stop state is the receiver, so Qt drops the connection when it is destroyed.
    connect(model, &AppViewModel::sessionsRevisionChanged, m_postStop.get(), &PostStopState::sessionsRevisionChanged);
}

void RecordingSurfaces::makeCommands()
{
    AppViewModel* model = &m_model;
    const QPointer<AppViewModel> self(model);
    const QPointer<PermissionManager> permissions(m_permissions.get());
    const QPointer<PostStopState> postStop(m_postStop.get());
    ScreenCaptureAPI* screenCapture = m_screenCapture;
    RecordingCommands::Hooks hooks;
    hooks.log = m_services.immediateLog();
    hooks.folders = [self] { return self ? self->folders() : QList<Folder>(); };
    hooks.routines = [self] { return self ? self->routinesStore().routines() : QList<Routine>(); };
    // Held as a raw pointer by the three delivery hooks, so the sync coordinator must outlive the
    // commands.
    SessionDeliveryTracking* delivery = &m_services.syncCoordinator();
    hooks.track = [delivery](const QString& sessionID, const std::optional<QString>& title, const QDateTime& date,
                             qint64 expectedNotes, const std::optional<QString>& folderID) {
        delivery->track(sessionID, title, date, int(expectedNotes), folderID);
    };
    hooks.untrack = [delivery](const QString& sessionID) { delivery->untrack(sessionID); };
    hooks.mergeTemplateNames = [delivery](const QMap<QString, QString>& names) { delivery->mergeTemplateNames(names); };
    hooks.microphonePermission = [permissions] {
        return permissions ? PermissionManager::text(permissions->microphone()) : u"notDetermined"_s;
    };
    // The preflight gives only yes or no, so this hook has no notDetermined answer as the
    // microphone's does.
    hooks.screenPermission = [screenCapture] { return screenCapture->preflightAccess() ? u"granted"_s : u"denied"_s; };
    // A shared pointer, so the hook itself keeps the device store alive.
    const std::shared_ptr<MicDeviceStore> micDevices = m_services.sharedMicDevices();
    hooks.selectedMicrophone = [micDevices] { return micDevices->selectedUID(); };
    hooks.showParkedRecording = [self](const std::optional<QString>& sessionID) {
        if (!self)
            return;
        // park passes no ID when the session's text was empty; then the view stays where it is and
        // only the revision moves, for example from 4 to 5. With an ID, the notes section is also
        // opened with all folders selected and that session pending.
        if (sessionID) {
            self->setSelectedFolder(FolderChoice::allFolders());
            self->setPendingNotesSessionID(sessionID);
            self->setMainWindowSection(MainSidebarItem::notes);
        }
        self->setSessionsRevision(self->sessionsRevision() + 1);
    };
    hooks.forgetLastFinished = [postStop] {
        if (postStop)
            postStop->forgetLastFinished();
    };
    // The guarded handle may become null after this is set; queuedDelivered then answers true at
    // once.
    hooks.deliverQueued = [handle = QPointer<ChunkQueueStoreHandle>(m_services.chunkQueueHandle())](QString inputID) {
        return queuedDelivered(handle, std::move(inputID));
    };
    // Again matched by position: startError and composerSessionID have the same type, so the
    // compiler would not notice them swapped.
    m_commands = std::make_unique<RecordingCommands>(
        RecordingCommands::Services{&m_services.session(), &m_services.recording(), &m_services.client(), screenCapture,
                                    &m_services.wallClock()},
        std::move(hooks),
        RecordingCommands::State{
            fieldOf<std::optional<QString>>(model, &AppViewModel::startError, &AppViewModel::setStartError),
            fieldOf<PostRecordingBanner>(model, &AppViewModel::lastRecordingBanner, &AppViewModel::setLastRecordingBanner),
            fieldOf<std::optional<PostRecordingBanner>>(model, &AppViewModel::pendingRecordingBanner,
                                                        &AppViewModel::setPendingRecordingBanner),
            fieldOf<std::optional<RecordingHome>>(model, &AppViewModel::activeRecordingHome,
                                                  &AppViewModel::setActiveRecordingHome),
            fieldOf<std::optional<QString>>(model, &AppViewModel::composerSessionID, &AppViewModel::setComposerSessionID)});
}

void RecordingSurfaces::makePill()
{
    const QPointer<AppViewModel> model(&m_model);
    const QPointer<RecordingSurfaces> self(this);
    UserDefaults* defaults = &m_services.defaults();
    RecordingPillState::Hooks hooks;
    hooks.log = m_services.immediateLog();
    // Read from the settings at each call, with an unset value counting as on.
    hooks.pillEnabled = [defaults] { return defaults->boolValue(u"orvane.recordingPill.enabled"_s).value_or(true); };
    hooks.forgetRecordingSource = [self] {
        // The meeting prompts are made after the pill, so the member is looked up at the call and
        // may still be null.
        if (self && self->m_meetingPrompts)
            self->m_meetingPrompts->forgetRecordingSource();
    };
    hooks.storageWarning = [model] { return model ? model->localQueueWarning() : std::nullopt; };
    m_pill = std::make_unique<RecordingPillState>(
        RecordingPillState::Services{&m_services.session(), &m_services.recording(), m_floatingPanel, m_commands.get(),
                                     m_postStop.get(), &m_services.wallClock()},
        std::move(hooks),
        RecordingPillState::State{fieldOf<std::optional<QDateTime>>(model.data(), &AppViewModel::recordingStartedAt,
                                                                    &AppViewModel::setRecordingStartedAt)});
    const QPointer<RecordingPillState> pill(m_pill.get());
    // The callbacks stay with the coordinator after the pill is gone, so they check a guarded
    // pointer.
    m_services.recording().onStarted = [pill](const QString& sessionID, const QString& inputID) {
        if (pill)
            pill->handleStarted(sessionID, inputID);
    };
    m_services.recording().onFinishing = [pill] {
        if (pill)
            pill->handleFinishing();
    };
}

void RecordingSurfaces::makeMeetingPrompts()
{
    AppViewModel* model = &m_model;
    const QPointer<AppViewModel> self(model);
    UserDefaults* defaults = &m_services.defaults();
    MeetingPromptHandler::Hooks hooks;
    hooks.log = m_services.immediateLog();
    // An unset placement is parsed as an empty string, and text that names no placement falls back
    // to top.
    hooks.placement = [defaults] {
        return pillPlacementFromRawValue(defaults->stringValue(u"orvane.recordingPill.placement"_s).value_or(QString()))
            .value_or(PillPlacement::top);
    };
    hooks.environment = [self] { return self ? self->environment() : OrvaneEnvironment::production; };
    hooks.showRecordingInNotes = [self](const QString& sessionID) {
        if (self)
            self->showRecordingInNotes(sessionID);
    };
    m_meetingPrompts = std::make_unique<MeetingPromptHandler>(
        MeetingPromptHandler::detectorOf(m_services.meetingDetector()),
        MeetingPromptHandler::Services{&m_services.session(), &m_services.recording(), m_floatingPanel, m_commands.get(),
                                       m_pill.get()},
        std::move(hooks),
        MeetingPromptHandler::State{
            fieldOf<QList<MeetingDetection>>(model, &AppViewModel::detectedMeetings, &AppViewModel::setDetectedMeetings),
            fieldOf<std::optional<MeetingDetection>>(model, &AppViewModel::recordingSourceDetection,
                                                     &AppViewModel::setRecordingSourceDetection),
            fieldOf<bool>(model, &AppViewModel::endedPromptShown, &AppViewModel::setEndedPromptShown)});
}

// The three settings the surfaces follow, at once and on every change.
void RecordingSurfaces::followSettings()
{
    UserDefaults* defaults = &m_services.defaults();
    const QPointer<MeetingPromptHandler> meetings(m_meetingPrompts.get());
    const QPointer<RecordingPillState> pill(m_pill.get());
    const auto meetingDetectionEnabled = [defaults] {
        return defaults->boolValue(u"orvane.meetingDetection.enabled"_s).value_or(false);
    };
    // Meeting detection is the one setting applied right away, and it counts as off when unset.
    // The pill's switch needs no first push, since handleStarted asks for it when a recording
    // begins.
    m_meetingPrompts->meetingDetectionChanged(meetingDetectionEnabled());
    // The model is the context object, so the connection may outlast the prompt handler and the
    // pill; both are therefore guarded. A key picks one call: a changed
    // orvane.recordingPill.enabled runs applyPillSetting, which acts only during a recording.
    connect(defaults, &UserDefaults::changed, &m_model, [meetings, pill, meetingDetectionEnabled](const QString& key) {
        if (key == u"orvane.meetingDetection.enabled" && meetings)
            meetings->meetingDetectionChanged(meetingDetectionEnabled());
        else if (key == u"orvane.recordingPill.enabled" && pill)
            pill->applyPillSetting();
        else if (key == u"orvane.recordingPill.placement" && pill)
            pill->placementChanged();
    });
}

} // namespace orvane
