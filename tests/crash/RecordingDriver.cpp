// A recording client in a process of its own, wired from the real pieces the
// way the application model wires them: the configuration points at the test
// peers, the access token comes from the signed-in credentials in the keyring
// (through the sign-in manager, which refreshes them when due), the
// organisation's encrypted chunk queue is opened by the chunk-queue handle,
// which runs the recovery of stranded recordings at launch, and recordings
// run through the quick starter, the coordinator and the desktop capture
// provider on the sound server.
//
//   orvane-recording-driver --api <url> --idp <url> --org <id> [--client-id <id>]
//                           (record --seconds <n> | recover)
//
// record:  launch recovery, then one recording of <n> seconds, stopped cleanly.
// recover: launch recovery only, then exit.
//
// Progress goes to standard output, one line per fact, flushed at once:
//   queue <path>                     the organisation's queue file is open
//   recovery replayed=<n> finalized=<n> preserved=<n> deleted=<n>
//   recording <input id> <session id>
//   stored <n>                       n chunks of the recording are in the queue
//   stopped <status text>
//   failed <reason>                  (exit status 1)
// Everything the pieces log goes to standard error.
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Auth/AuthManager.h"
#include "OrvaneClient/Auth/DefaultAuthWebSession.h"
#include "OrvaneClient/Auth/TokenStore.h"
#include "OrvaneClient/Auth/UrlHandOff.h"
#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Config/DebugSettings.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Realtime/OrvaneSocket.h"
#include "OrvaneClient/Storage/CacheKeyStore.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/ChunkQueueManager.h"
#include "OrvaneDesktopAppCore/DesktopRecordingCaptureProvider.h"
#include "OrvaneDesktopAppCore/MicDeviceStore.h"
#include "OrvaneInfo.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvanePlatform/Sleep.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/UserDefaults.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"
#include "OrvaneRecordingCore/Recovery/OrvaneRecoverySocket.h"
#include "OrvaneRecordingCore/Starters/QuickRecordingStarter.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneRecordingCore/Recovery/StrandedRecordingUploader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

using namespace orvane;

namespace {

const OrvaneEnvironment environment = OrvaneEnvironment::local;

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void logLine(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
}

QString clientVersion() { return QString::fromUtf8(info::shortVersion); }
// The back-end knows this client by the platform value of the desktop client.
QString clientPlatform() { return QStringLiteral("macos"); }

struct Options {
    QUrl api;
    QUrl idp;
    QString org;
    QString clientID;
    bool record = false;
    double seconds = 0;
};

QCoro::Task<void> recoverAndReport(StrandedRecordingUploader* uploader, std::shared_ptr<ChunkQueueDatabase> queue,
                                   std::optional<QString> leaveAlone, std::function<bool()> isValid)
{
    const StrandedRecordingUploader::Outcome outcome =
        co_await uploader->recover(std::move(queue), std::move(leaveAlone), std::move(isValid));
    say(QStringLiteral("recovery replayed=") + QString::number(outcome.replayed) + QStringLiteral(" finalized=") +
        QString::number(outcome.finalized) + QStringLiteral(" preserved=") + QString::number(outcome.preserved) +
        QStringLiteral(" deleted=") + QString::number(outcome.deleted));
}

// Empty when stored credentials were restored; otherwise why not. The
// credentials stay inside the expression: optional locals across a
// coroutine's early returns have been destroyed twice by g++ 12.
QCoro::Task<QString> restoreSignIn(AuthManager* auth)
{
    try {
        const bool signedIn = (co_await auth->restore()).has_value();
        if (!signedIn)
            co_return QStringLiteral("nobody is signed in");
    } catch (const std::exception& error) {
        co_return QStringLiteral("sign-in restore: ") + describeError(error);
    }
    co_return QString();
}

// The application model's pieces for one organisation of the local
// environment, built in the order the application builds them.
class Driver {
public:
    explicit Driver(Options options)
        : m_options(std::move(options)),
          m_defaults(UserDefaults::shared()),
          m_debug(m_defaults, m_offline),
          m_webSession(m_handOff, [](const QUrl&) { return false; })
    {
        m_configuration.apiBaseURL = m_options.api;
        m_configuration.socketURL = m_options.api;
        m_configuration.frontendURL = QUrl(QStringLiteral("https://app.orvane.example"));
        m_configuration.oauth.issuer = m_options.idp;
        m_configuration.oauth.clientID = m_options.clientID;
        m_configuration.oauth.orgID = m_options.org;
        m_configuration.oauth.redirectURI = QUrl(QStringLiteral("orvane://oauth/callback"));
        m_configuration.oauth.logoutRedirectURI = QUrl(QStringLiteral("orvane://oauth/logout"));
        m_configuration.oauth.scopes = OAuthConfiguration::scopesFor(m_options.org);

        m_auth = std::make_unique<AuthManager>(
            [this] { return m_configuration; }, [this] { return TokenStore(environment, m_defaults); }, m_nam,
            m_webSession, logLine, SystemClock::wall());
        AuthManager* auth = m_auth.get();
        const auto token = [auth]() -> QCoro::Task<QString> { return auth->validCredentials(); };

        m_client = std::make_unique<DravikClient>(m_configuration, token, m_nam, clientVersion(), clientPlatform(),
                                                  [] {}, m_offline, SystemClock::uptime());
        m_client->setActiveOrganisationID(m_options.org);

        const Configuration configuration = m_configuration;
        OfflineSimulation* offline = &m_offline;
        m_uploader = std::make_unique<StrandedRecordingUploader>(
            *m_client,
            [configuration, offline]() -> std::shared_ptr<RecoverySocket> {
                return std::make_shared<OrvaneRecoverySocket>(configuration, clientVersion(), clientPlatform(),
                                                              *offline);
            },
            token, SystemClock::wall(), logLine);

        m_queues = std::make_unique<ChunkQueueManager>(
            ChunkQueueManager::defaultRoot(),
            std::make_shared<CacheKeyStore>(OrvaneBrand::bundleIdentifier(), QStringLiteral("queue_key.")),
            SystemClock::wall(), logLine);

        auto micDevices = std::make_shared<MicDeviceStore>(m_defaults, logLine);
        auto provider = std::make_shared<DesktopRecordingCaptureProvider>(micDevices);

        RecordingCoordinator::Platform platform;
        platform.wallClock = &SystemClock::wall();
        platform.monotonicClock = &SystemClock::uptime();
        platform.socketClock = &SystemClock::uptime();
        platform.offlineSimulation = &m_offline;
        platform.scheduleRetry = OrvaneSocket::defaultScheduleRetry();
        platform.configuration = [configuration](OrvaneEnvironment) { return configuration; };
        const DebugSettings* debug = &m_debug;
        m_coordinator = std::make_unique<RecordingCoordinator>(
            m_client.get(), provider, logLine, environment, token, [debug] { return debug->verboseSocketLogging(); },
            [debug] { return debug->echoCancellationEnabled(); },
            [this]() -> std::shared_ptr<ChunkQueueDatabase> { return m_handle ? m_handle->activeQueue() : nullptr; },
            platform);

        StrandedRecordingUploader* uploader = m_uploader.get();
        RecordingCoordinator* coordinator = m_coordinator.get();
        const QString org = m_options.org;
        m_handle = std::make_unique<ChunkQueueStoreHandle>(
            *m_queues,
            [uploader](std::shared_ptr<ChunkQueueDatabase> queue, std::optional<QString> leaveAlone,
                       std::function<bool()> isValid) {
                return recoverAndReport(uploader, std::move(queue), std::move(leaveAlone), std::move(isValid));
            },
            [org]() -> std::optional<std::pair<OrvaneEnvironment, QString>> { return std::pair(environment, org); },
            [coordinator] { return coordinator->activeInputID(); },
            [org](const QString& orgID) { return orgID == org; }, logLine);

        QObject::connect(m_coordinator.get(), &RecordingCoordinator::chunkCountChanged, m_coordinator.get(),
                         [coordinator] {
                             if (coordinator->chunkCount() > 0)
                                 say(QStringLiteral("stored ") + QString::number(coordinator->chunkCount()));
                         });
    }

    QCoro::Task<int> run()
    {
        const QString signInProblem = co_await restoreSignIn(m_auth.get());
        if (!signInProblem.isEmpty()) {
            say(QStringLiteral("failed ") + signInProblem);
            co_return 1;
        }

        co_await m_handle->reload();
        if (!m_handle->activeQueue()) {
            say(QStringLiteral("failed the organisation's chunk queue did not open"));
            co_return 1;
        }
        say(QStringLiteral("queue ") + m_queues->queueFileURL(rawValue(environment), m_options.org));
        if (!m_options.record)
            co_return 0;

        QuickRecordingStarter starter(*m_client, *m_coordinator, InputOrigin::macApp);
        StartedQuickRecording started;
        QString failure;
        try {
            started = co_await starter.start();
        } catch (const std::exception& error) {
            failure = describeError(error);
        }
        if (!failure.isEmpty()) {
            say(QStringLiteral("failed recording start: ") + failure);
            co_return 1;
        }
        say(QStringLiteral("recording ") + started.inputID + QLatin1Char(' ') + started.sessionID);

        co_await sleep(SystemClock::uptime(),
                       std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_options.seconds)));
        co_await m_coordinator->stop();
        say(QStringLiteral("stopped ") + m_coordinator->lastStatus());
        co_return 0;
    }

private:
    Options m_options;
    UserDefaults& m_defaults;
    OfflineSimulation m_offline;
    DebugSettings m_debug;
    QNetworkAccessManager m_nam;
    UrlHandOff m_handOff;
    DefaultAuthWebSession m_webSession;
    Configuration m_configuration;
    std::unique_ptr<AuthManager> m_auth;
    std::unique_ptr<DravikClient> m_client;
    std::unique_ptr<StrandedRecordingUploader> m_uploader;
    std::unique_ptr<ChunkQueueManager> m_queues;
    std::unique_ptr<RecordingCoordinator> m_coordinator;
    std::unique_ptr<ChunkQueueStoreHandle> m_handle;
};

QCoro::Task<void> runAndQuit(Driver& driver)
{
    int status = 1;
    try {
        status = co_await driver.run();
    } catch (const std::exception& error) {
        say(QStringLiteral("failed ") + describeError(error));
    }
    QCoreApplication::exit(status);
}

std::optional<Options> parse(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Runs a recording or the launch recovery against test peers."));
    parser.addHelpOption();
    const QCommandLineOption api(QStringLiteral("api"), QStringLiteral("Back-end URL (REST and socket)."),
                                 QStringLiteral("url"));
    const QCommandLineOption idp(QStringLiteral("idp"), QStringLiteral("Identity provider issuer URL."),
                                 QStringLiteral("url"));
    const QCommandLineOption org(QStringLiteral("org"), QStringLiteral("Organisation id."), QStringLiteral("id"));
    const QCommandLineOption clientID(QStringLiteral("client-id"), QStringLiteral("OAuth client id."),
                                      QStringLiteral("id"), QStringLiteral("312345678901234567"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("Length of the recording."),
                                     QStringLiteral("s"), QStringLiteral("10"));
    parser.addOptions({api, idp, org, clientID, seconds});
    parser.addPositionalArgument(QStringLiteral("mode"), QStringLiteral("record or recover"));
    parser.process(app);

    Options options;
    options.api = QUrl(parser.value(api));
    options.idp = QUrl(parser.value(idp));
    options.org = parser.value(org);
    options.clientID = parser.value(clientID);
    bool ok = false;
    options.seconds = parser.value(seconds).toDouble(&ok);
    const QStringList mode = parser.positionalArguments();
    if (!options.api.isValid() || options.api.isEmpty() || !options.idp.isValid() || options.idp.isEmpty() ||
        options.org.isEmpty() || !ok || options.seconds < 0 || mode.size() != 1 ||
        (mode.first() != QLatin1String("record") && mode.first() != QLatin1String("recover")))
        return std::nullopt;
    options.record = mode.first() == QLatin1String("record");
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The application's name, so preferences, the queue folder and the
    // keyring items are where the application keeps them.
    QCoreApplication::setApplicationName(QStringLiteral("orvane"));

    const auto options = parse(app);
    if (!options) {
        logLine(QStringLiteral("usage: orvane-recording-driver --api <url> --idp <url> --org <id> "
                               "[--client-id <id>] [--seconds <n>] (record | recover)"));
        return 2;
    }
    Driver driver(*options);
    QTimer::singleShot(0, &app, [&driver] { runAndQuit(driver); });
    return app.exec();
}
