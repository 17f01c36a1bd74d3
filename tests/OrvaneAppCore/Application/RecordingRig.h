/*
 * Assembles the recording side of the application for one test and keeps what it reports in
 * members the test can read. The constructor builds the services bottom up: client, session
 * coordinator, recording coordinator, post-stop state and last the commands, which get raw
 * pointers to earlier ones. Calls go in through commands or recording, and results come back
 * through hooks that write to logs, tracked, parked and the like. Between two cases, freshCase()
 * ends a live recording and clears the logs. The hooks capture the rig by address, so it must stay
 * where it was built.
 */
#pragma once

#include "OrvaneAppCore/Application/FloatingPanel.h"
#include "OrvaneAppCore/Application/PostStopState.h"
#include "OrvaneAppCore/Application/RecordingCommands.h"
#include "OrvaneAppCore/Session/SessionCoordinator.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Auth/AuthManager.h"
#include "OrvaneClient/Auth/DefaultAuthWebSession.h"
#include "OrvaneClient/Auth/TokenStore.h"
#include "OrvaneClient/Auth/UrlHandOff.h"
#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Realtime/OrvaneSocket.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneDesktopPermissions/ScreenCaptureAPI.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/UserDefaults.h"
#include "OrvaneRecordingCore/Capture/RecordingCaptureProviding.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include "OrvaneAppCore/Application/BackendPeer.h"
#include "support/RunTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace orvane::test {

// The sound server's monitor cannot be reached, or can.
class ScreenCaptureStub final : public ScreenCaptureAPI {
public:
    // Read by both methods and by the rig's screenPermission hook, so changing it in mid-test
    // changes all three answers together.
    bool granted = true;
    int requests = 0;
    bool preflightAccess() const override { return granted; }
    bool requestAccess() override
    {
        ++requests;
        return granted;
    }
};

// The application's recording services against the peer, on the system
// clocks, with the chunk queue in a temporary folder: a session coordinator
// in the ready phase, the recording coordinator with the given captures and
// the recording commands, whose hooks are recorded.
class RecordingRig {
public:
    // The arguments of one call of the track hook, without its date, which the hook drops.
    struct Tracked {
        QString sessionID;
        std::optional<QString> title;
        qint64 expectedNotes = 0;
        std::optional<QString> folderID;
    };

    // The peer is only read for its address. The provider is shared, so a test that keeps its own
    // pointer can feed the same captures the coordinator records from.
    RecordingRig(const BackendPeer& peer, std::shared_ptr<RecordingCaptureProviding> provider)
        : defaults(dir.filePath(QStringLiteral("defaults.json"))),
          webSession(handOff, [](const QUrl&) { return false; }),
          auth([this] { return configuration; }, [this] { return TokenStore(OrvaneEnvironment::local, defaults); }, nam,
               webSession, [](const QString&) {}, SystemClock::wall()),
          queue(std::make_shared<ChunkQueueDatabase>(dir.filePath(QStringLiteral("queue.db")), QByteArray(32, '\x42')))
    {
        // The API and the socket go to the same server, so an outage of the peer hits both.
        configuration.apiBaseURL = peer.api;
        configuration.socketURL = peer.api;
        configuration.frontendURL = QUrl(QStringLiteral("http://127.0.0.1"));
        client = std::make_unique<DravikClient>(
            configuration, []() -> QCoro::Task<QString> { co_return QStringLiteral("token-of-the-test"); }, nam,
            QStringLiteral("1.0 (build 1)"), QStringLiteral("macos"), [] {}, offline, SystemClock::uptime());
        // org is declared further down, but member initialisers have all run before this body
        // starts, so its id is already there.
        client->setActiveOrganisationID(org.id);
        session = std::make_unique<SessionCoordinator>(auth, *client, [this](const QString& line) { logs << line; });
        session->setPhase(SessionPhase::ready(user, org));

        // The platform points at the rig's offline member, which is declared before recording and
        // therefore outlives it.
        RecordingCoordinator::Platform platform;
        platform.wallClock = &SystemClock::wall();
        platform.monotonicClock = &SystemClock::uptime();
        platform.socketClock = &SystemClock::uptime();
        platform.offlineSimulation = &offline;
        platform.scheduleRetry = OrvaneSocket::defaultScheduleRetry();
        // A copy, not the member: the coordinator gets the addresses as they are now, whichever
        // environment it asks for, and later changes to configuration do not reach it.
        const Configuration c = configuration;
        platform.configuration = [c](OrvaneEnvironment) { return c; };
        // The queue hook hands out the rig's own shared database, so a test can count rows in the
        // very file the coordinator writes.
        recording = std::make_unique<RecordingCoordinator>(
            client.get(), std::move(provider), [this](const QString& line) { logs << line; }, OrvaneEnvironment::local,
            []() -> QCoro::Task<QString> { co_return QStringLiteral("token-of-the-test"); }, [] { return false; },
            [] { return false; }, [this] { return queue; }, platform);
        recording->setCaptureMode(CaptureSourceMode::microphone);
        // What the model's started callback does first.
        recording->onStarted = [this](const QString& sessionID, const QString& inputID) {
            // A fixture that assigns its own onStarted replaces this step and must then get the
            // session into the recording phase some other way.
            session->setPhase(SessionPhase::recording(sessionID, inputID));
        };

        postStop = std::make_unique<PostStopState>(
            *client, SystemClock::continuous(), [this](const QString& line) { logs << line; }, PostStopState::State{});
        RecordingCommands::Hooks hooks;
        hooks.log = [this](const QString& line) { logs << line; };
        hooks.routines = [this] { return routines; };
        hooks.folders = [this] { return folders; };
        hooks.microphonePermission = [] { return QStringLiteral("granted"); };
        hooks.screenPermission = [this] { return screen.granted ? QStringLiteral("granted") : QStringLiteral("denied"); };
        hooks.track = [this](const QString& sessionID, const std::optional<QString>& title, const QDateTime&,
                             qint64 expectedNotes, const std::optional<QString>& folderID) {
            tracked.push_back({sessionID, title, expectedNotes, folderID});
        };
        hooks.untrack = [this](const QString& sessionID) { untracked << sessionID; };
        hooks.mergeTemplateNames = [this](const QMap<QString, QString>& names) { templateNames.insert(names); };
        hooks.showParkedRecording = [this](const std::optional<QString>& id) { parked.push_back(id); };
        hooks.forgetLastFinished = [this] { postStop->forgetLastFinished(); };
        // The member is looked up at each call, so a test may set or clear it after the rig is
        // built. An empty one falls back to nothingQueued().
        hooks.deliverQueued = [this](QString inputID) {
            return deliverQueued ? deliverQueued(std::move(inputID)) : nothingQueued();
        };
        RecordingCommands::State state;
        state.composerSessionID.set = [this](std::optional<QString> id) { composerSessionIDs.push_back(id); };
        // Built last because it takes the addresses of the services above. Hooks and state are
        // moved in, so from here on the state is reached through state().
        commands = std::make_unique<RecordingCommands>(
            RecordingCommands::Services{session.get(), recording.get(), client.get(), &screen, &SystemClock::wall()},
            std::move(hooks), std::move(state));
    }

    ~RecordingRig()
    {
        // The null check lets a test reset recording itself. The teardown runs in the destructor's
        // body, while the client, the queue and the logs its hooks use still exist.
        if (recording && recording->hasActiveRecording())
            runTask(recording->teardown());
    }

    // Back to the ready phase with nothing live and nothing recorded.
    void freshCase()
    {
        // Needs recording to be set. It goes first, so that whatever the teardown logs or changes
        // is wiped by the lines below. The queue file is left alone: rows an earlier recording
        // could not delete are still there at the next start.
        if (recording->hasActiveRecording())
            runTask(recording->teardown());
        session->setPhase(SessionPhase::ready(user, org));
        recording->setCaptureMode(CaptureSourceMode::microphone);
        screen.granted = true;
        screen.requests = 0;
        state().startError.set(std::nullopt);
        state().pendingRecordingBanner.set(std::nullopt);
        state().lastRecordingBanner.set(PostRecordingBanner::none());
        state().activeRecordingHome.set(std::nullopt);
        // After this, a search of the logs finds only lines of the new case.
        logs.clear();
        tracked.clear();
        untracked.clear();
        parked.clear();
        composerSessionIDs.clear();
        routines.clear();
        folders.clear();
    }

    RecordingCommands::State& state() { return commands->state(); }

    // Finishes with true without suspending, so a resume has nothing to wait for.
    static QCoro::Task<bool> nothingQueued() { co_return true; }

    // Matches the start of a line only, and is false when nothing has been logged.
    bool logged(const QString& prefix) const
    {
        for (const QString& line : logs)
            if (line.startsWith(prefix))
                return true;
        return false;
    }

    // Members are destroyed in reverse order. The folder comes first so that it is removed only
    // after defaults and the rig's hold on the queue inside it are gone.
    QTemporaryDir dir;
    UserDefaults defaults;
    OfflineSimulation offline;
    QNetworkAccessManager nam;
    UrlHandOff handOff;
    DefaultAuthWebSession webSession;
    // Declared before auth, whose hook reads it when called and so sees the addresses filled in by
    // the constructor's body.
    Configuration configuration;
    AuthManager auth;
    std::shared_ptr<ChunkQueueDatabase> queue;
    std::unique_ptr<DravikClient> client;
    std::unique_ptr<SessionCoordinator> session;
    std::unique_ptr<RecordingCoordinator> recording;
    std::unique_ptr<PostStopState> postStop;
    ScreenCaptureStub screen;
    // Declared after the services it points to, so it is destroyed before them.
    std::unique_ptr<RecordingCommands> commands;

    UserProfile user{QStringLiteral("user-1"), QStringLiteral("tester@orvane.example"), QStringLiteral("Test User")};
    Organisation org{QStringLiteral("org-1"), QStringLiteral("Orvane Test"), std::nullopt, std::nullopt};
    QList<Routine> routines;
    QList<Folder> folders;
    QStringList logs;
    std::vector<Tracked> tracked;
    QStringList untracked;
    std::vector<std::optional<QString>> parked;
    std::vector<std::optional<QString>> composerSessionIDs;
    QMap<QString, QString> templateNames;
    // What a resume waits for before the input records again; none waits
    // for nothing.
    std::function<QCoro::Task<bool>(QString inputID)> deliverQueued;
};

} // namespace orvane::test
