// The application's quit road in a process of its own: the application
// model, built as the application builds it, for the local environment with
// its configuration pointing at the stateful back-end peer (which takes any
// bearer token), its keyring items under a service of the test's own and its
// support folder in the folder given; and the delegate, the signal watcher
// and the logind delay lock of the application shell, attached to the model
// as the application attaches them.
//
//   orvane-quit-driver --api <url> --data <folder> --org <id> --service <keyring service> (record | stop | recover)
//
// Before the model is built the driver stores credentials that stay valid
// for an hour, as a sign-in would. The model restores them, activates the
// organisation, opens its chunk queue and runs the launch recovery.
// record:  then a recording through the model's recording commands, which
//          runs until the process is asked to quit (SIGTERM, SIGINT, SIGHUP
//          or a logind shutdown).
// stop:    the same recording, stopped through the pill's stop once the
//          file <folder>/stop exists; the process then runs on until it is
//          asked to quit.
// recover: then exit.
//
// Progress on standard output, one line per fact:
//   queue <path>                    the organisation's queue file is open
//   recovery replayed=<n> finalized=<n> preserved=<n> deleted=<n>
//   recording <input id> <session id>
//   stored <n>
//   stopped <last status>           (stop) the stop has ended
//   ready                           (stop) the session is ready for the next
//                                   recording again
//   clean exit recorded             the marker <folder>/session-state says "clean"
//   terminating
//   failed <reason>                 (exit status 1)
// Everything the application logs goes to standard error.
#include "QuitRequests.h"

#include "OrvaneAppCore/Application/AppDelegate.h"
#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Application/RecordingPillState.h"
#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvaneAppCore/Session/SessionCoordinator.h"
#include "OrvaneClient/Auth/DefaultAuthWebSession.h"
#include "OrvaneClient/Auth/OAuthCredentials.h"
#include "OrvaneClient/Auth/TokenStore.h"
#include "OrvaneClient/Auth/UrlHandOff.h"
#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Storage/ChunkQueueManager.h"
#include "OrvanePlatform/Sleep.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/UserDefaults.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdio>

using namespace orvane;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const OrvaneEnvironment environment = OrvaneEnvironment::local;
constexpr auto launchLimit = 60s;

void say(const QString& line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

struct Options {
    QUrl api;
    QString data;
    QString org;
    QString service;
    bool record = false;
    bool stopOnRequest = false;
};

// A sign-in's credentials for the peer, which takes any bearer token.
QCoro::Task<void> storeCredentials(TokenStore store)
{
    OAuthCredentials credentials;
    credentials.accessToken = u"token-of-the-quit-test"_s;
    credentials.tokenType = u"Bearer"_s;
    credentials.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
    co_await store.save(credentials);
}

class Driver {
public:
    explicit Driver(Options options)
        : m_options(std::move(options)),
          m_defaults(QDir(m_options.data).filePath(u"defaults.json"_s)),
          m_webSession(m_handOff, [](const QUrl&) { return false; })
    {
    }

    QCoro::Task<int> run()
    {
        co_await storeCredentials(TokenStore(m_options.service, TokenStore::accountFor(environment), m_defaults));
        buildModel();
        const Clock::duration giveUp = SystemClock::uptime().now() + launchLimit;
        while (!m_ready && SystemClock::uptime().now() < giveUp)
            co_await sleep(SystemClock::uptime(), 50ms);
        ChunkQueueStoreHandle* handle = m_model ? m_model->chunkQueueHandle() : nullptr;
        if (!m_ready || !handle || !handle->activeQueue()) {
            say(u"failed the launch did not open the organisation's queue"_s);
            co_return 1;
        }
        say(u"queue "_s + m_model->chunkQueueManager().queueFileURL(rawValue(environment), m_options.org));
        if (!m_options.record) {
            // The launch recovery may still be sending.
            while (!m_recovered && SystemClock::uptime().now() < giveUp)
                co_await sleep(SystemClock::uptime(), 50ms);
            co_return m_recovered ? 0 : 1;
        }
        m_model->recording().setCaptureMode(CaptureSourceMode::microphone);
        const RecordingActionOutcome outcome = co_await m_model->startRecording();
        if (outcome.kind != RecordingActionOutcome::Kind::ok) {
            say(u"failed recording start: "_s + outcome.reason);
            co_return 1;
        }
        say(u"recording %1 %2"_s.arg(outcome.details.value(u"inputID"_s), outcome.details.value(u"sessionID"_s)));
        if (m_options.stopOnRequest) {
            const QString request = QDir(m_options.data).filePath(u"stop"_s);
            while (!QFile::exists(request))
                co_await sleep(SystemClock::uptime(), 50ms);
            co_await stop();
        }
        // The quit road ends the process.
        co_return -1;
    }

private:
    QCoro::Task<void> stop()
    {
        AppViewModel* model = m_model.get();
        const QPointer<SessionCoordinator> session(&model->session());
        QObject::connect(session, &SessionCoordinator::phaseChanged, session, [session] {
            if (session && session->phase().kind() == SessionPhase::Kind::ready)
                say(u"ready"_s);
        });
        co_await model->recordingPill().stopRecording();
        say(u"stopped "_s + model->recording().lastStatus());
    }

    void buildModel()
    {
        Configuration configuration;
        configuration.apiBaseURL = m_options.api;
        configuration.socketURL = m_options.api;
        configuration.frontendURL = QUrl(u"http://127.0.0.1"_s);
        AppViewModel::Platform platform;
        platform.configuration = [configuration](OrvaneEnvironment) { return configuration; };
        platform.defaults = &m_defaults;
        platform.keyringService = m_options.service;
        platform.supportFolder = QDir(m_options.data).filePath(u"support"_s);
        platform.webSession = &m_webSession;
        platform.watchNetworkPath = false;
        m_model = std::make_unique<AppViewModel>(environment, std::move(platform));

        AppLogger* logger = &m_model->logger();
        QObject::connect(logger, &AppLogger::linesChanged, logger, [logger] {
            if (!logger->lines().isEmpty())
                std::fputs((logger->lines().last() + u'\n').toUtf8().constData(), stderr);
        });
        QObject::connect(m_model.get(), &AppViewModel::recoveryRunFinished, m_model.get(),
                         [this](const StrandedRecordingUploader::Outcome& outcome) {
                             m_recovered = true;
                             say(u"recovery replayed=%1 finalized=%2 preserved=%3 deleted=%4"_s.arg(
                                 QString::number(outcome.replayed), QString::number(outcome.finalized),
                                 QString::number(outcome.preserved), QString::number(outcome.deleted)));
                         });
        QObject::connect(m_model.get(), &AppViewModel::organisationReady, m_model.get(), [this] { m_ready = true; });
        RecordingCoordinator* recording = &m_model->recording();
        QObject::connect(recording, &RecordingCoordinator::chunkCountChanged, recording, [recording] {
            if (recording->chunkCount() > 0)
                say(u"stored "_s + QString::number(recording->chunkCount()));
        });

        AppDelegate::Shell shell;
        const QString mark = QDir(m_options.data).filePath(u"session-state"_s);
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
        m_delegate->attachModel(m_model.get(), m_model->delegateAccess());
        m_quitRequests = std::make_unique<QuitRequests>(*m_delegate);
    }

    Options m_options;
    UserDefaults m_defaults;
    UrlHandOff m_handOff;
    DefaultAuthWebSession m_webSession;
    std::unique_ptr<AppViewModel> m_model;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<QuitRequests> m_quitRequests;
    bool m_ready = false;
    bool m_recovered = false;
};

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
    const QCommandLineOption data(u"data"_s, u"Folder of the defaults, the support folder and the marker."_s, u"folder"_s);
    const QCommandLineOption org(u"org"_s, u"Organisation id."_s, u"id"_s);
    const QCommandLineOption service(u"service"_s, u"Keyring service."_s, u"name"_s);
    parser.addOptions({api, data, org, service});
    parser.addPositionalArgument(u"mode"_s, u"record, stop or recover"_s);
    parser.process(app);
    Options options;
    options.api = QUrl(parser.value(api));
    options.data = parser.value(data);
    options.org = parser.value(org);
    options.service = parser.value(service);
    const QStringList mode = parser.positionalArguments();
    if (!options.api.isValid() || options.data.isEmpty() || options.org.isEmpty() || options.service.isEmpty() ||
        mode.size() != 1 || (mode.first() != u"record" && mode.first() != u"stop" && mode.first() != u"recover"))
        return std::nullopt;
    options.stopOnRequest = mode.first() == u"stop";
    options.record = mode.first() != u"recover";
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"orvane-quit-driver"_s);
    const auto options = parse(app);
    if (!options) {
        std::fputs("usage: orvane-quit-driver --api <url> --data <folder> --org <id> --service <name> "
                   "(record | stop | recover)\n",
                   stderr);
        return 2;
    }
    Driver driver(*options);
    QTimer::singleShot(0, &app, [&driver] { runUntilDone(driver); });
    return app.exec();
}
