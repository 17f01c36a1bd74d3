// The application's quit road in a process of its own: the recording
// services wired as the application wires them, a recording started through
// the recording commands, and the delegate, the signal watcher and the
// logind delay lock of the application shell. The back-end is the stateful
// peer, which takes any bearer token; the chunk queue is keyed by a fixed
// test key in the folder given.
//
//   orvane-quit-driver --api <url> --data <folder> --org <id> --mark <file> (record | recover)
//
// record:  launch recovery, then a recording that runs until the process is
//          asked to quit (SIGTERM, SIGINT, SIGHUP or a logind shutdown).
// recover: launch recovery only, then exit.
//
// Progress on standard output, one line per fact:
//   queue <path>                    the organisation's queue file is open
//   recovery replayed=<n> finalized=<n> preserved=<n> deleted=<n>
//   recording <input id> <session id>
//   stored <n>
//   clean exit recorded
//   terminating
//   failed <reason>                 (exit status 1)
// Everything the pieces log goes to standard error.
#include "QuitRequests.h"

#include "OrvaneAppCore/Application/AppDelegate.h"
#include "OrvaneAppCore/Application/RecordingCommands.h"
#include "OrvaneAppCore/Session/SessionCoordinator.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Auth/AuthManager.h"
#include "OrvaneClient/Auth/DefaultAuthWebSession.h"
#include "OrvaneClient/Auth/TokenStore.h"
#include "OrvaneClient/Auth/UrlHandOff.h"
#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Realtime/OrvaneSocket.h"
#include "OrvaneClient/Storage/CacheKeyProviding.h"
#include "OrvaneClient/Storage/ChunkQueueManager.h"
#include "OrvaneDesktopAppCore/DesktopRecordingCaptureProvider.h"
#include "OrvaneDesktopAppCore/MicDeviceStore.h"
#include "OrvaneDesktopPermissions/SystemScreenCaptureAPI.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/UserDefaults.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneRecordingCore/Recovery/OrvaneRecoverySocket.h"
#include "OrvaneRecordingCore/Recovery/StrandedRecordingUploader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTimer>

#include <cstdio>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

const OrvaneEnvironment environment = OrvaneEnvironment::local;
const QString token = u"token-of-the-quit-test"_s;

void say(const QString& line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void logLine(const QString& line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stderr);
    std::fflush(stderr);
}

// The queue's key without the keyring: the test reads the queue with it.
class FixedKey final : public CacheKeyProviding {
public:
    QCoro::Task<QByteArray> key(QString, QString) override { co_return QByteArray(32, '\x5a'); }
    QCoro::Task<void> deleteKey(QString, QString) override { co_return; }
};

struct Options {
    QUrl api;
    QString data;
    QString org;
    QString mark;
    bool record = false;
};

QCoro::Task<void> recoverAndReport(StrandedRecordingUploader* uploader, std::shared_ptr<ChunkQueueDatabase> queue,
                                   std::optional<QString> leaveAlone, std::function<bool()> isValid)
{
    const StrandedRecordingUploader::Outcome outcome =
        co_await uploader->recover(std::move(queue), std::move(leaveAlone), std::move(isValid));
    say(u"recovery replayed=%1 finalized=%2 preserved=%3 deleted=%4"_s.arg(
        QString::number(outcome.replayed), QString::number(outcome.finalized), QString::number(outcome.preserved),
        QString::number(outcome.deleted)));
}

QCoro::Task<QString> fixedToken()
{
    co_return token;
}

class Driver {
public:
    explicit Driver(Options options)
        : m_options(std::move(options)),
          m_defaults(QDir(m_options.data).filePath(u"defaults.json"_s)),
          m_webSession(m_handOff, [](const QUrl&) { return false; }),
          m_auth([this] { return m_configuration; }, [this] { return TokenStore(environment, m_defaults); }, m_nam,
                 m_webSession, logLine, SystemClock::wall())
    {
        m_configuration.apiBaseURL = m_options.api;
        m_configuration.socketURL = m_options.api;
        m_configuration.frontendURL = QUrl(u"http://127.0.0.1"_s);
        m_client = std::make_unique<DravikClient>(m_configuration, fixedToken, m_nam, u"1.0 (build 1)"_s, u"macos"_s,
                                                  [] {}, m_offline, SystemClock::uptime());
        m_client->setActiveOrganisationID(m_options.org);
        m_session = std::make_unique<SessionCoordinator>(m_auth, *m_client, logLine);
        m_session->setPhase(SessionPhase::ready(UserProfile{u"user-1"_s, std::nullopt, std::nullopt},
                                                Organisation{m_options.org, u"Quit Test"_s, std::nullopt, std::nullopt}));

        const Configuration configuration = m_configuration;
        OfflineSimulation* offline = &m_offline;
        m_uploader = std::make_unique<StrandedRecordingUploader>(
            *m_client,
            [configuration, offline]() -> std::shared_ptr<RecoverySocket> {
                return std::make_shared<OrvaneRecoverySocket>(configuration, u"1.0 (build 1)"_s, u"macos"_s, *offline);
            },
            fixedToken, SystemClock::wall(), logLine);
        m_queues = std::make_unique<ChunkQueueManager>(m_options.data, std::make_shared<FixedKey>(), SystemClock::wall(),
                                                       logLine);

        auto micDevices = std::make_shared<MicDeviceStore>(m_defaults, logLine);
        RecordingCoordinator::Platform platform;
        platform.wallClock = &SystemClock::wall();
        platform.monotonicClock = &SystemClock::uptime();
        platform.socketClock = &SystemClock::uptime();
        platform.offlineSimulation = &m_offline;
        platform.scheduleRetry = OrvaneSocket::defaultScheduleRetry();
        platform.configuration = [configuration](OrvaneEnvironment) { return configuration; };
        m_recording = std::make_unique<RecordingCoordinator>(
            m_client.get(), std::make_shared<DesktopRecordingCaptureProvider>(micDevices), logLine, environment,
            fixedToken, [] { return false; }, [] { return false; },
            [this]() -> std::shared_ptr<ChunkQueueDatabase> { return m_handle ? m_handle->activeQueue() : nullptr; },
            platform);
        m_recording->setCaptureMode(CaptureSourceMode::microphone);
        RecordingCoordinator* recording = m_recording.get();
        m_recording->onStarted = [this](const QString& sessionID, const QString& inputID) {
            m_session->setPhase(SessionPhase::recording(sessionID, inputID));
        };
        QObject::connect(recording, &RecordingCoordinator::chunkCountChanged, recording, [recording] {
            if (recording->chunkCount() > 0)
                say(u"stored "_s + QString::number(recording->chunkCount()));
        });

        StrandedRecordingUploader* uploader = m_uploader.get();
        const QString org = m_options.org;
        m_handle = std::make_unique<ChunkQueueStoreHandle>(
            *m_queues,
            [uploader](std::shared_ptr<ChunkQueueDatabase> queue, std::optional<QString> leaveAlone,
                       std::function<bool()> isValid) {
                return recoverAndReport(uploader, std::move(queue), std::move(leaveAlone), std::move(isValid));
            },
            [org]() -> std::optional<std::pair<OrvaneEnvironment, QString>> { return std::pair(environment, org); },
            [recording] { return recording->activeInputID(); }, [org](const QString& orgID) { return orgID == org; },
            logLine);

        RecordingCommands::Hooks hooks;
        hooks.log = logLine;
        m_commands = std::make_unique<RecordingCommands>(
            RecordingCommands::Services{m_session.get(), recording, m_client.get(), &m_screenCapture, &SystemClock::wall()},
            std::move(hooks), RecordingCommands::State{});

        AppDelegate::Shell shell;
        const QString mark = m_options.mark;
        shell.markCleanExit = [mark] {
            QFile file(mark);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write("clean");
            say(u"clean exit recorded"_s);
        };
        shell.terminate = [this] {
            m_quitRequests->finished();
            say(u"terminating"_s);
            QCoreApplication::exit(0);
        };
        shell.urlScheme = OrvaneBrand::urlScheme();
        m_delegate = std::make_unique<AppDelegate>(std::move(shell), SystemClock::uptime());
        AppDelegate::Model access;
        access.hasActiveRecording = [recording] { return recording->hasActiveRecording(); };
        access.pauseForTermination = [recording] { return recording->pauseForTermination(); };
        access.log = logLine;
        m_delegate->attachModel(&m_model, std::move(access));
        m_quitRequests = std::make_unique<QuitRequests>(*m_delegate);
    }

    QCoro::Task<int> run()
    {
        co_await m_handle->reload();
        if (!m_handle->activeQueue()) {
            say(u"failed the organisation's chunk queue did not open"_s);
            co_return 1;
        }
        say(u"queue "_s + m_queues->queueFileURL(rawValue(environment), m_options.org));
        if (!m_options.record)
            co_return 0;
        const RecordingActionOutcome outcome = co_await m_commands->startRecording();
        if (outcome.kind != RecordingActionOutcome::Kind::ok) {
            say(u"failed recording start: "_s + outcome.reason);
            co_return 1;
        }
        say(u"recording %1 %2"_s.arg(outcome.details.value(u"inputID"_s), outcome.details.value(u"sessionID"_s)));
        co_return -1;
    }

private:
    Options m_options;
    UserDefaults m_defaults;
    OfflineSimulation m_offline;
    QNetworkAccessManager m_nam;
    UrlHandOff m_handOff;
    DefaultAuthWebSession m_webSession;
    Configuration m_configuration;
    AuthManager m_auth;
    SystemScreenCaptureAPI m_screenCapture;
    QObject m_model;
    std::unique_ptr<DravikClient> m_client;
    std::unique_ptr<SessionCoordinator> m_session;
    std::unique_ptr<StrandedRecordingUploader> m_uploader;
    std::unique_ptr<ChunkQueueManager> m_queues;
    std::unique_ptr<RecordingCoordinator> m_recording;
    std::unique_ptr<ChunkQueueStoreHandle> m_handle;
    std::unique_ptr<RecordingCommands> m_commands;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<QuitRequests> m_quitRequests;
};

// The recording runs on until the quit road ends the event loop.
QCoro::Task<void> runUntilDone(Driver& driver)
{
    int status = 1;
    try {
        status = co_await driver.run();
    } catch (const std::exception& error) {
        say(u"failed "_s + QString::fromUtf8(error.what()));
    }
    if (status >= 0)
        QCoreApplication::exit(status);
}

std::optional<Options> parse(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption api(u"api"_s, u"Back-end URL (REST and socket)."_s, u"url"_s);
    const QCommandLineOption data(u"data"_s, u"Folder of the chunk queue."_s, u"folder"_s);
    const QCommandLineOption org(u"org"_s, u"Organisation id."_s, u"id"_s);
    const QCommandLineOption mark(u"mark"_s, u"The clean-exit marker file."_s, u"file"_s);
    parser.addOptions({api, data, org, mark});
    parser.addPositionalArgument(u"mode"_s, u"record or recover"_s);
    parser.process(app);
    Options options;
    options.api = QUrl(parser.value(api));
    options.data = parser.value(data);
    options.org = parser.value(org);
    options.mark = parser.value(mark);
    const QStringList mode = parser.positionalArguments();
    if (!options.api.isValid() || options.data.isEmpty() || options.org.isEmpty() || options.mark.isEmpty() ||
        mode.size() != 1 || (mode.first() != u"record" && mode.first() != u"recover"))
        return std::nullopt;
    options.record = mode.first() == u"record";
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"orvane-quit-driver"_s);
    const auto options = parse(app);
    if (!options) {
        logLine(u"usage: orvane-quit-driver --api <url> --data <folder> --org <id> --mark <file> (record | recover)"_s);
        return 2;
    }
    Driver driver(*options);
    QTimer::singleShot(0, &app, [&driver] { runUntilDone(driver); });
    return app.exec();
}
