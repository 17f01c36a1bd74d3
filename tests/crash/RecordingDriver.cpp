// A recording client in a process of its own: the application model, built
// as the application builds it, for the local environment with its
// configuration pointing at the test peers. The model restores the sign-in
// from the keyring at launch, activates the remembered (or only)
// organisation, opens its encrypted chunk queue and runs the recovery of
// stranded recordings; recordings then run through the quick starter and the
// model's recording coordinator on the sound server.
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
// Everything the application logs goes to standard error.
#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvaneClient/Auth/DefaultAuthWebSession.h"
#include "OrvaneClient/Auth/UrlHandOff.h"
#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Storage/ChunkQueueManager.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvanePlatform/Sleep.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneRecordingCore/Starters/QuickRecordingStarter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

using namespace orvane;
using namespace std::chrono_literals;

namespace {

const OrvaneEnvironment environment = OrvaneEnvironment::local;
// How long the launch may take to reach the organisation's queue.
constexpr auto launchLimit = 60s;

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

struct Options {
    QUrl api;
    QUrl idp;
    QString org;
    QString clientID;
    bool record = false;
    double seconds = 0;
};

class Driver {
public:
    explicit Driver(Options options) : m_options(std::move(options)), m_webSession(m_handOff, [](const QUrl&) { return false; })
    {
        Configuration configuration;
        configuration.apiBaseURL = m_options.api;
        configuration.socketURL = m_options.api;
        configuration.frontendURL = QUrl(QStringLiteral("https://app.orvane.example"));
        configuration.oauth.issuer = m_options.idp;
        configuration.oauth.clientID = m_options.clientID;
        configuration.oauth.orgID = m_options.org;
        configuration.oauth.redirectURI = QUrl(QStringLiteral("orvane://oauth/callback"));
        configuration.oauth.logoutRedirectURI = QUrl(QStringLiteral("orvane://oauth/logout"));
        configuration.oauth.scopes = OAuthConfiguration::scopesFor(m_options.org);

        AppViewModel::Platform platform;
        platform.configuration = [configuration](OrvaneEnvironment) { return configuration; };
        platform.webSession = &m_webSession;
        platform.launchArguments = QCoreApplication::arguments();
        m_model = std::make_unique<AppViewModel>(environment, std::move(platform));

        AppLogger* logger = &m_model->logger();
        QObject::connect(logger, &AppLogger::linesChanged, logger, [logger] {
            if (!logger->lines().isEmpty())
                logLine(logger->lines().last());
        });
        QObject::connect(m_model.get(), &AppViewModel::recoveryRunFinished, m_model.get(),
                         [](const StrandedRecordingUploader::Outcome& outcome) {
                             say(QStringLiteral("recovery replayed=%1 finalized=%2 preserved=%3 deleted=%4")
                                     .arg(QString::number(outcome.replayed), QString::number(outcome.finalized),
                                          QString::number(outcome.preserved), QString::number(outcome.deleted)));
                         });
        QObject::connect(m_model.get(), &AppViewModel::organisationReady, m_model.get(), [this] { m_ready = true; });
        RecordingCoordinator* coordinator = &m_model->recording();
        QObject::connect(coordinator, &RecordingCoordinator::chunkCountChanged, coordinator, [coordinator] {
            if (coordinator->chunkCount() > 0)
                say(QStringLiteral("stored ") + QString::number(coordinator->chunkCount()));
        });
    }

    QCoro::Task<int> run()
    {
        // The model's launch restores the sign-in and activates the
        // organisation by itself.
        const Clock::duration giveUp = SystemClock::uptime().now() + launchLimit;
        while (!m_ready && SystemClock::uptime().now() < giveUp)
            co_await sleep(SystemClock::uptime(), 50ms);
        if (!m_ready) {
            say(QStringLiteral("failed the launch did not reach the organisation (phase %1)").arg(int(m_model->phaseKind())));
            co_return 1;
        }
        ChunkQueueStoreHandle* handle = m_model->chunkQueueHandle();
        if (!handle || !handle->activeQueue()) {
            say(QStringLiteral("failed the organisation's chunk queue did not open"));
            co_return 1;
        }
        say(QStringLiteral("queue ") + m_model->chunkQueueManager().queueFileURL(rawValue(environment), m_options.org));
        if (!m_options.record)
            co_return 0;

        RecordingCoordinator& coordinator = m_model->recording();
        QuickRecordingStarter starter(m_model->client(), coordinator, InputOrigin::macApp);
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
        co_await coordinator.stop();
        say(QStringLiteral("stopped ") + coordinator.lastStatus());
        co_return 0;
    }

private:
    Options m_options;
    UrlHandOff m_handOff;
    DefaultAuthWebSession m_webSession;
    std::unique_ptr<AppViewModel> m_model;
    bool m_ready = false;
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
    const QCommandLineOption api(QStringLiteral("api"), QStringLiteral("Back-end URL (REST and socket)."), QStringLiteral("url"));
    const QCommandLineOption idp(QStringLiteral("idp"), QStringLiteral("Identity provider issuer URL."), QStringLiteral("url"));
    const QCommandLineOption org(QStringLiteral("org"), QStringLiteral("Organisation id."), QStringLiteral("id"));
    const QCommandLineOption clientID(QStringLiteral("client-id"), QStringLiteral("OAuth client id."), QStringLiteral("id"),
                                      QStringLiteral("312345678901234567"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("Length of the recording."), QStringLiteral("s"),
                                     QStringLiteral("10"));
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
