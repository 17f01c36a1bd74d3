/*
 * Stands between the services and the view: it owns AppServices and the flow objects built on it,
 * passes the view's commands on to them, and keeps the observed fields behind setters that emit
 * change signals. The constructor builds and connects everything first and leaves the network work
 * to the event loop, where the session restore, the pending sessions and the live updates follow
 * one another. Derived readings are computed afresh when asked for, so their signals carry no
 * value and only tell a listener to read again.
 */
#include "OrvaneAppCore/Application/AppViewModel.h"

#include "OrvaneAppCore/Application/AppStatusReadings.h"
#include "OrvaneAppCore/Application/InterruptedRecordingActions.h"
#include "OrvaneAppCore/Application/MainThread.h"
#include "OrvaneAppCore/Application/OrganisationFlow.h"
#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvaneClient/Delivery/SyncCoordinator.h"
#include "OrvaneClient/Wire/SessionListItem.h"
#include "OrvaneDesktopAppCore/FileManagerReveal.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace orvane {

using namespace Qt::StringLiterals;

// Takes the word after the first --environment. With three arguments and the flag at index 1,
// index 2 is read; with the flag last there is nothing to read. A missing or unknown name, like
// the form --environment=name, which is a different word to indexOf, ends in production.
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
    // Relays the services' signal as the model's own, so that listeners need to know only the
    // model.
    connect(m_services.get(), &AppServices::recoveryRunFinished, this, &AppViewModel::recoveryRunFinished);
    Q_EMIT chunkQueueHandleChanged();
    // Qt serves direct connections to a signal in the order they were made. The model's own
    // therefore run ahead of those that the objects built below make to the same signals.
    wire();
    // The order is fixed by what each constructor takes: the organisation flow needs the content,
    // and the live updates need both.
    m_content = std::make_unique<OrganisationContent>(*this, *m_services);
    m_organisation = std::make_unique<OrganisationFlow>(*this, *m_services, *m_content);
    m_liveUpdates = std::make_unique<AppLiveUpdates>(*this, *m_services, *m_content, *m_organisation);
    m_signOut = std::make_unique<SignOutFlow>(*this, *m_services);
    // The platform argument was moved into the services above, so from there on it has to be read
    // back through them.
    m_surfaces = std::make_unique<RecordingSurfaces>(*this, *m_services, m_services->platform());
    m_interrupted =
        std::make_unique<InterruptedRecording>(defaults(), recording(), InterruptedRecordingActions::hooks(*this, *m_services),
                                               m_services->platform().interruptedRecordingAnnouncer);
    // Queued: each run's own listeners have seen it end, the pause of an
    // input nothing records here included.
    connect(
        this, &AppViewModel::recoveryRunFinished, m_interrupted.get(), [this] { m_interrupted->recoveryFinished(); },
        Qt::QueuedConnection);
    if (QCoreApplication::instance()) {
        // The interrupted recording is the context object of this connection, which therefore ends
        // with it although the application object lives longer.
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, m_interrupted.get(),
                [this] { m_interrupted->processEnding(); });
    }
    // Comes last because the launch tasks use the live updates and the services, which have to be
    // complete by then.
    startLaunchTasks();
}

AppViewModel::~AppViewModel()
{
    // The sleep and wake observers go first, so that no notification reaches
    // a model that is half gone.
    m_services->stopObserving();
    // Members are destroyed only after this body has run, so the live updates stop while the
    // services and flows they refer to still exist.
    if (m_liveUpdates)
        m_liveUpdates->stop();
}

void AppViewModel::wire()
{
    // One loop can serve these signals because they share a single member pointer type; a signal
    // with another signature needs a connect of its own. Together with the session's phase below,
    // they cover what recordingPhase, recordingIndicator and echoWarning read.
    for (auto signal : {&RecordingCoordinator::isPausedChanged, &RecordingCoordinator::micHasFramesChanged,
                        &RecordingCoordinator::systemHasFramesChanged, &RecordingCoordinator::micActiveChanged,
                        &RecordingCoordinator::systemActiveChanged, &RecordingCoordinator::captureModeChanged,
                        &RecordingCoordinator::captureChanged})
        connect(&recording(), signal, this, &AppViewModel::recordingStateChanged);
    connect(&session(), &SessionCoordinator::phaseChanged, this, &AppViewModel::recordingStateChanged);
    // Before the warning's own notice, so that the panel reads the new order.
    connect(chunkQueueHandle(), &ChunkQueueStoreHandle::degradationChanged, this, [this] {
        const auto& degradation = chunkQueueHandle()->degradation();
        // Follows the latest degradation: the notice takes precedence only while the queue was
        // found in use, and a degradation of another sort, or none, puts the flag back to false.
        m_damageNoticeFirst = degradation && degradation->foundInUse;
    });
    connect(chunkQueueHandle(), &ChunkQueueStoreHandle::degradationChanged, this, &AppViewModel::localQueueWarningChanged);
    // The warning depends on the live storage and the socket as well as on the queue's
    // degradation, so these signals have to announce it too.
    connect(&recording(), &RecordingCoordinator::storageFailingChanged, this, &AppViewModel::localQueueWarningChanged);
    connect(&recording(), &RecordingCoordinator::socketConnectedChanged, this, &AppViewModel::localQueueWarningChanged);
}

void AppViewModel::startLaunchTasks()
{
    const QPointer<AppViewModel> self(this);
    VersionGate* gate = &versionGate();
    // After the constructor has returned: everything that talks to the
    // network runs from the event loop.
    onMainThread(this, [gate] { AppServices::refreshVersionPolicy(gate); });
    // The first tick comes a whole interval from now, which is why the refresh above is posted
    // separately.
    m_services->scheduleVersionPolicyTick();
    // Posted apart from the version refresh, so that neither waits for the other to finish.
    onMainThread(this, [self] { launchTasks(self); });
}

// Static, with the model passed as a QPointer that is copied into the coroutine's frame. The model
// may be destroyed while a step is suspended, so the pointer is tested again before each step. The
// steps run strictly one after the other, and if one throws, the later ones do not run.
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
    m_liveUpdates->start();
}

// Folders, sessions and notes.

QCoro::Task<void> AppViewModel::loadFolders()
{
    // Not a coroutine itself: the content object's task goes straight to the caller, and with it
    // any exception the caller will meet on awaiting. The other forwarding methods here work the
    // same way and move their arguments on.
    return m_content->loadFolders();
}

QCoro::Task<void> AppViewModel::createFolder(QString name, QString sessionID)
{
    return m_content->createFolder(std::move(name), std::move(sessionID));
}

QCoro::Task<void> AppViewModel::deleteFolder(QString folderID)
{
    return m_content->deleteFolder(std::move(folderID));
}

QCoro::Task<void> AppViewModel::moveSession(QString sessionID, std::optional<QString> folderID)
{
    return m_content->moveSession(std::move(sessionID), std::move(folderID));
}

QCoro::Task<SessionListPage> AppViewModel::fetchSessions(SessionScope scope, qint64 offset, qint64 limit)
{
    return m_content->fetchSessions(std::move(scope), offset, limit);
}

QCoro::Task<NoteContent> AppViewModel::fetchNote(QString noteID)
{
    return m_content->fetchNote(std::move(noteID));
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
    return m_organisation->switchOrganization(std::move(organisation));
}

void AppViewModel::revealLogsInFinder(std::function<void(bool shown)> done)
{
    // Tries the current log file, then the log folder. If a file URL is known but the file does
    // not exist, an existing folder is opened instead. Only one branch takes the callback, so
    // moving it in two places is sound; if neither path exists, it is called here with false,
    // unless it is empty.
    if (const auto file = logger().diskLogCurrentFileURL(); file && QFileInfo::exists(file->toLocalFile()))
        FileManagerReveal::reveal(file->toLocalFile(), QDBusConnection::sessionBus(), std::move(done));
    else if (const auto folder = logger().diskLogDirectoryURL(); folder && QFileInfo::exists(folder->toLocalFile()))
        FileManagerReveal::openFolder(folder->toLocalFile(), std::move(done));
    else if (done)
        done(false);
}
// Derived view state.

RecordingStatus AppViewModel::recordingPhase() const
{
    return AppStatusReadings::recordingPhase(*m_services);
}

StatusIndicator AppViewModel::recordingIndicator() const
{
    return AppStatusReadings::recordingIndicator(*m_services);
}

SessionPhase::Kind AppViewModel::phaseKind() const
{
    return session().phase().kind();
}

std::optional<QString> AppViewModel::echoWarning() const
{
    return AppStatusReadings::echoWarning(*m_services);
}

std::optional<QString> AppViewModel::localQueueWarning() const
{
    return AppStatusReadings::localQueueWarning(*m_services);
}

std::optional<QString> AppViewModel::damageNotice() const
{
    return AppStatusReadings::damageNotice(*m_services);
}

void AppViewModel::showRecordingInNotes(const QString& sessionID)
{
    FolderChoice choice = FolderChoice::allFolders();
    // The folder's name is taken from the loaded list, so the folder must still be in it. A
    // recording whose home is folder f7, with only f1 and f2 loaded, is shown under all folders,
    // as is one with no home or no folder.
    if (m_activeRecordingHome && m_activeRecordingHome->folderID) {
        const QString& folderID = *m_activeRecordingHome->folderID;
        const auto found =
            std::find_if(m_folders.cbegin(), m_folders.cend(), [&](const Folder& folder) { return folder.id == folderID; });
        if (found != m_folders.cend())
            choice = FolderChoice::folder(found->id, found->name);
    }
    // Folder and session are set before the section, so that whatever reacts to the section change
    // already finds both selections.
    setSelectedFolder(choice);
    setPendingNotesSessionID(sessionID);
    if (m_mainWindowSection != MainSidebarItem::notes)
        setMainWindowSection(MainSidebarItem::notes);
}

// Observed fields.

template <typename T>
void AppViewModel::assign(T& field, T value, void (AppViewModel::*changed)())
{
    // An equal value ends here without a signal. This also stops a loop when a listener sets the
    // same value again.
    if (field == value)
        return;
    // Stored before the signal goes out, so a listener that reads the field back gets the new
    // value.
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
    // No comparison is made: a reload that brings equal folders still signals, so the signal does
    // not prove that anything differs.
    m_folders = std::move(value);
    Q_EMIT foldersChanged();
}

void AppViewModel::setFoldersLoadFailed(bool value)
{
    assign(m_foldersLoadFailed, value, &AppViewModel::foldersLoadFailedChanged);
}

void AppViewModel::setPinnedRoutinesStore(std::shared_ptr<PinnedRoutinesStore> value)
{
    // The model gives up its share of the former store before it signals; the store itself lives
    // on for as long as someone else shares it.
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
    // Signals on every call, so choosing the same template twice is announced twice.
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
    // Runs after the flag is cleared, so a listener to the banner's signal already sees the new
    // precedence.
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
    // Lists are compared element by element, so the same detections in the same order give no
    // signal. Appending, removing and clearing below signal without comparing.
    assign(m_detectedMeetings, std::move(value), &AppViewModel::detectedMeetingsChanged);
}

void AppViewModel::appendDetectedMeeting(MeetingDetection detection)
{
    m_detectedMeetings.append(std::move(detection));
    Q_EMIT detectedMeetingsChanged();
}

void AppViewModel::removeDetectedMeetings(const std::function<bool(const MeetingDetection&)>& matches)
{
    // The predicate runs while the list is being changed, so it must not touch the detected
    // meetings itself. The signal follows even if nothing matched.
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

// Suppose the model was launched for production and another value is set: that value is stored and
// signalled, then the nested call stores and signals production. The nested value equals the
// launch environment, so the recursion ends there after two signals. The test after the signal
// reads the field rather than the argument, so if a listener has already put the launch
// environment back, nothing more happens.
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
    // Only a number different from the current one is announced, so a caller that wants observers
    // to react has to change it.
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
    // The closures hold the model weakly, because the access object is handed out and may be kept
    // longer than the model. Each one needs an answer for the case that the model is gone.
    const QPointer<AppViewModel> self(this);
    AppDelegate::Model access;
    // A model that is gone counts as having no active recording.
    access.hasActiveRecording = [self] { return self && self->recording().hasActiveRecording(); };
    // The caller gets a task to await in either case. The lambda only returns a task and does not
    // suspend, so its captured pointer is not read after it has returned.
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
        // A section name that matches no sidebar item is ignored, and the current section stays.
        if (const auto item = mainSidebarItemFromRawValue(section); self && item)
            self->setMainWindowSection(*item);
    };
    return access;
}

} // namespace orvane
