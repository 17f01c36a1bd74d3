// Recordings of real audio from the sound server, run by the recording driver
// in a process of its own against the stateful back-end peer, killed with
// SIGKILL at random moments and started again: the launch recovery must bring
// every chunk that was stored and not yet acknowledged to the server, and
// leave the queue empty.
#include "OrvaneClient/Auth/AuthManager.h"
#include "OrvaneClient/Auth/DefaultAuthWebSession.h"
#include "OrvaneClient/Auth/TokenStore.h"
#include "OrvaneClient/Auth/UrlHandOff.h"
#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Keychain/Keychain.h"
#include "OrvaneClient/Storage/CacheKeyStore.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/UserDefaults.h"

#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"
#include "support/ChildProcess.h"
#include "support/NodePeer.h"
#include "support/QueueDamage.h"
#include "support/RunTask.h"
#include "support/TestPaths.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

const QString clientID = QStringLiteral("312345678901234567");
const QString orgID = QStringLiteral("298765432109876543");
const QString environmentName = QStringLiteral("local");

// The driver as a child process.
class DriverProcess : public ChildProcess {
public:
    DriverProcess(const QStringList& arguments, const QString& logFile)
        : ChildProcess(QStringLiteral(ORVANE_RECORDING_DRIVER), arguments, logFile)
    {
    }
};

// What the server holds of one recording: chunk number -> (segment, sha256).
struct HeldChunks {
    // Ordered by chunk number, which lets the last entry serve as the highest chunk held.
    std::map<qint64, std::pair<qint64, QString>> chunks;
    // Counts the entries the server lists, so it exceeds chunks.size() if a chunk number is listed
    // more than once.
    qint64 copies = 0;
    qint64 duplicates = 0;
};

// A chunk as the queue holds it, with the hash as hex text so that it can be compared directly
// with what the server reports.
struct ChunkAddress {
    qint64 segment = 0;
    qint64 chunk = 0;
    QString sha256;
};

// What the network does during a run: nothing, a loss that lasts past the
// kill, or a loss that heals before it.
enum class Network { steady, lostUntilKill, lostAndBack };

// Text for the run report. The switch has no default, so a compiler that warns about unhandled
// enumerators can point out a new one; the final return covers values outside the enum.
const char* name(Network network)
{
    switch (network) {
    case Network::steady:
        return "steady";
    case Network::lostUntilKill:
        return "lost until the kill";
    case Network::lostAndBack:
        return "lost and back";
    }
    return "";
}

// Sums over all runs of the kill test. neverReceived is a part of pendingAtKill: the chunks that
// were not merely unacknowledged but absent from the server.
struct Totals {
    qint64 stored = 0;
    qint64 pendingAtKill = 0;
    qint64 neverReceived = 0;
    qint64 delivered = 0;
    qint64 duplicates = 0;
    qint64 lost = 0;
};

class RecordingCrashTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The identity provider starts first because the server is given its URL on the command
        // line. Signing in comes last, since it needs the provider running.
        s_idp = new NodePeer(QStringLiteral("idp.mjs"), {clientID, orgID});
        s_idp->start();
        s_server = new NodePeer(QStringLiteral("server.mjs"), {QStringLiteral("--idp"), s_idp->url().toString()});
        s_server->start();
        s_backendURL = new QUrl(s_server->controlGet(QStringLiteral("/__app")).object().value(u"url"_s).toString());
        // The signed-in user's one organisation, which the driver's
        // application model activates at launch.
        const QJsonObject organisation{
            {u"id"_s, orgID}, {u"name"_s, u"Krasjtest"_s}, {u"slug"_s, u"krasjtest"_s}, {u"role"_s, u"member"_s}};
        s_server->controlPost(u"/__account"_s, QJsonDocument(QJsonObject{{u"organisations"_s, QJsonArray{organisation}}}));
        pactl({QStringLiteral("set-default-source"), QStringLiteral("virtual_mic")});
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
        QDir().mkpath(QStringLiteral(ORVANE_CRASH_LOG_DIR));
        // A failure is kept as text instead of being asserted here; SetUp() then fails each test
        // with that reason.
        s_signInError = new QString(signIn());
    }

    static void TearDownTestSuite()
    {
        // The credentials live in the keyring and would outlast the process, so they are removed
        // explicitly. The server goes before the identity provider it was pointed at.
        runTask(Keychain(OrvaneBrand::bundleIdentifier()).remove(TokenStore::accountFor(OrvaneEnvironment::local)));
        delete s_server;
        delete s_idp;
        delete s_signInError;
        delete s_backendURL;
        s_backendURL = nullptr;
        s_server = nullptr;
        s_idp = nullptr;
        s_signInError = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(s_signInError->isEmpty()) << s_signInError->toStdString(); }

    // One interactive sign-in through the identity provider's pages, as the
    // application does it; the credentials land in the application's own
    // keyring item, where every driver process finds them. Empty on success.
    static QString signIn()
    {
        // Holds only the defaults file and vanishes when the function returns. The credentials are
        // not stored here, so they survive for the driver processes.
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
        Configuration configuration;
        // driverArguments() strips the trailing slash too, so the sign-in and the drivers name the
        // issuer with the same text.
        configuration.oauth.issuer = s_idp->url().adjusted(QUrl::StripTrailingSlash);
        configuration.oauth.clientID = clientID;
        configuration.oauth.orgID = orgID;
        configuration.oauth.redirectURI = QUrl(QStringLiteral("orvane://oauth/callback"));
        configuration.oauth.logoutRedirectURI = QUrl(QStringLiteral("orvane://oauth/logout"));
        configuration.oauth.scopes = OAuthConfiguration::scopesFor(orgID);
        QNetworkAccessManager nam;
        UrlHandOff handOff;
        // The browser callback can only answer true or false, so it leaves the detail here. When
        // sign-in throws, this text is preferred over the exception's own.
        QString problem;
        // Declared before it is assigned because the callback passed to the constructor reads this
        // pointer. The callback runs during signIn(), when the pointer is set.
        std::unique_ptr<DefaultAuthWebSession> web;
        web = std::make_unique<DefaultAuthWebSession>(handOff, [&](const QUrl& url) {
            // The user's browser: follows the pages and logs in, then the
            // desktop hands the callback URL to the waiting sign-in.
            QProcess browser;
            browser.start(QStringLiteral("node"),
                          {peersDir() + QStringLiteral("/browser.mjs"), url.toString(QUrl::FullyEncoded)});
            if (!browser.waitForFinished(30000) || browser.exitCode() != 0) {
                problem = QStringLiteral("browser: ") + QString::fromUtf8(browser.readAll());
                return false;
            }
            const QString line = QString::fromUtf8(browser.readAllStandardOutput()).trimmed();
            if (!line.startsWith(QStringLiteral("callback "))) {
                problem = QStringLiteral("browser: ") + line;
                return false;
            }
            // Nine characters are the length of "callback " with its space; the rest of the line
            // is the URL.
            const QUrl callback(line.mid(9), QUrl::StrictMode);
            DefaultAuthWebSession* session = web.get();
            // Delivered on a later pass of the event loop, so this callback can first return true
            // to the session that called it. With the session as context object, the timer does
            // nothing if the session is destroyed before then.
            QTimer::singleShot(0, session, [session, callback] { session->deliver(callback); });
            return true;
        });
        AuthManager auth([&] { return configuration; }, [&] { return TokenStore(OrvaneEnvironment::local, defaults); }, nam, *web,
                         [](const QString&) {}, SystemClock::wall());
        try {
            runTask(auth.signIn(), 60s);
        } catch (const std::exception& error) {
            return problem.isEmpty() ? QString::fromUtf8(error.what()) : problem;
        }
        return QString();
    }

    // The mode comes last, after the options. Recovery runs leave seconds at 0, but the option is
    // still passed.
    static QStringList driverArguments(const QString& mode, double seconds = 0)
    {
        return {QStringLiteral("--api"),
                s_backendURL->toString(),
                QStringLiteral("--idp"),
                s_idp->url().adjusted(QUrl::StripTrailingSlash).toString(),
                QStringLiteral("--org"),
                orgID,
                QStringLiteral("--client-id"),
                clientID,
                QStringLiteral("--seconds"),
                QString::number(seconds),
                mode};
    }

    static QString logFile(const QString& name) { return QDir(QStringLiteral(ORVANE_CRASH_LOG_DIR)).filePath(name); }

    // For tests that search the log for a message, where a cut-off beginning could hide it. A log
    // that cannot be opened reads as empty.
    static QString readWholeLog(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // For failure messages: only the last 6000 bytes, which keeps the output readable while
    // showing how the run ended.
    static QString readLog(const QString& file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("(no log)");
        const QByteArray all = f.readAll();
        return QString::fromUtf8(all.right(6000));
    }

    // Asks the server afresh on each call, so the same recording can be compared before and after
    // recovery. A recording the server does not list gives empty JSON objects along the chain and
    // so an empty result, not an error.
    static HeldChunks held(const QString& recordingID)
    {
        HeldChunks out;
        const QJsonObject recording = s_server->controlGet(QStringLiteral("/__chunks"))
                                          .object()
                                          .value(u"recordings"_s)
                                          .toObject()
                                          .value(recordingID)
                                          .toObject();
        for (const QJsonValue& c : recording.value(u"chunks"_s).toArray()) {
            const QJsonObject o = c.toObject();
            // A repeated chunk number replaces the earlier entry here, while copies still counts
            // it.
            out.chunks[o.value(u"chunk"_s).toInteger()] = {o.value(u"segment"_s).toInteger(), o.value(u"sha256"_s).toString()};
            ++out.copies;
        }
        out.duplicates = recording.value(u"duplicates"_s).toInteger();
        return out;
    }

    // Looks the key up by the same environment and organisation the drivers work under. It must be
    // the key they use, or the tests could not open the queue file they leave behind.
    static QByteArray queueKey()
    {
        CacheKeyStore keys(OrvaneBrand::bundleIdentifier(), QStringLiteral("queue_key."));
        return runTask(keys.key(environmentName, orgID));
    }

    // The queue's chunks of the recording that wait for an acknowledgement,
    // read while no driver runs. The queue's own reader rolls back a
    // transaction the kill interrupted, as the next launch would.
    static std::vector<ChunkAddress> pendingChunks(const QString& queueFile, const QString& recordingID)
    {
        std::vector<ChunkAddress> out;
        // Opening the file with the queue's own class matters after a kill, because a plain copy
        // of the file could still contain half a transaction.
        ChunkQueueDatabase queue(queueFile, queueKey());
        for (const QueuedChunk& c : queue.pendingChunks(recordingID))
            out.push_back({c.segmentNumber, c.chunkNumber,
                           QString::fromLatin1(QCryptographicHash::hash(c.audio, QCryptographicHash::Sha256).toHex())});
        // Closed before returning, so that the next driver does not meet a second open connection
        // to the file.
        queue.close();
        return out;
    }

    // The rows of a query over the queue file, read by a different SQLite
    // build with the raw key from the keyring.
    static QJsonArray queueRows(const QString& queueFile, const QString& sql)
    {
        QProcess node;
        node.start(QStringLiteral("node"),
                   {peersDir() + QStringLiteral("/dbcheck.mjs"), queueFile, QString::fromLatin1(queueKey().toHex()), sql});
        // A failed or slow query is recorded as a test failure and returned as an empty array.
        // Callers that expect no rows would otherwise take the failure for success.
        if (!node.waitForFinished(30000) || node.exitCode() != 0) {
            ADD_FAILURE() << "dbcheck: " << node.readAllStandardError().toStdString();
            return {};
        }
        return QJsonDocument::fromJson(node.readAllStandardOutput()).array();
    }

    // The query run once per parameter list by the other SQLite build: one
    // entry per list, {"rows": [...]} or {"error": "..."}.
    static QJsonArray queueRowsEach(const QString& queueFile, const QString& sql, const QJsonArray& parameterLists)
    {
        // One process handles all the lists, given as compact JSON such as [[1],[2],[3]]. A row
        // that cannot be read yields an error entry in its place, so the results stay aligned with
        // the lists by index.
        QProcess node;
        node.start(QStringLiteral("node"),
                   {peersDir() + QStringLiteral("/dbcheck.mjs"), queueFile, QString::fromLatin1(queueKey().toHex()), sql,
                    QString::fromUtf8(QJsonDocument(parameterLists).toJson(QJsonDocument::Compact))});
        if (!node.waitForFinished(30000) || node.exitCode() != 0) {
            ADD_FAILURE() << "dbcheck: " << node.readAllStandardError().toStdString();
            return {};
        }
        return QJsonDocument::fromJson(node.readAllStandardOutput()).array();
    }

    // The recording ids that have rows in one of the queue's two tables.
    static QSet<QString> queuedIDs(const QString& queueFile, const QString& table)
    {
        // SQL cannot bind a table name as a parameter, so it is joined into the text; the callers
        // pass literals.
        QSet<QString> out;
        for (const QJsonValue& row : queueRows(queueFile, QStringLiteral("SELECT DISTINCT recording_id FROM ") + table))
            out.insert(row.toObject().value(u"recording_id"_s).toString());
        return out;
    }

    // A decimal number in ORVANE_CRASH_SEED repeats an earlier run's choices. When the variable is
    // unset, empty or not a number, the conversion fails and a random seed is used.
    static std::mt19937::result_type seed()
    {
        const QByteArray given = qgetenv("ORVANE_CRASH_SEED");
        bool ok = false;
        const auto value = given.toUInt(&ok);
        return ok ? value : std::random_device()();
    }

    // The server is shared by the whole suite, so an outage left on would carry over to whatever
    // runs next.
    static void setOutage(bool on)
    {
        s_server->controlPost(QStringLiteral("/__outage"), QJsonDocument(QJsonObject{{u"on"_s, on}}));
    }

    // The delay stays in force on the shared server until it is set again, which is why each test
    // sets its own value before starting a driver.
    static void setAckDelay(int milliseconds)
    {
        s_server->controlPost(QStringLiteral("/__config"), QJsonDocument(QJsonObject{{u"ackDelayMs"_s, milliseconds}}));
    }

    AudioFiles files;
    // Shared by all tests of the suite, since starting the peers and signing in once is enough.
    // Null outside the span between SetUpTestSuite() and TearDownTestSuite().
    static inline NodePeer* s_idp = nullptr;
    static inline NodePeer* s_server = nullptr;
    static inline QString* s_signInError = nullptr;
    static inline QUrl* s_backendURL = nullptr;
};

// The baseline without a kill: the driver records for 4 seconds and exits by itself. Every chunk
// it reported as stored must be at the server, and neither queue table may still mention the
// recording.
TEST_F(RecordingCrashTest, CleanStopDeliversEveryChunkAndEmptiesTheQueue)
{
    setAckDelay(0);
    Player mic(files.tone(523.25, 20.0, 0.4), QStringLiteral("mic_feed"));
    const QString log = logFile(QStringLiteral("clean-stop.log"));
    DriverProcess driver(driverArguments(QStringLiteral("record"), 4), log);
    const int status = driver.waitForExit(90s);
    ASSERT_EQ(status, 0) << driver.lines().join(u'\n').toStdString() << "\n" << readLog(log).toStdString();
    const auto recording = driver.line(QStringLiteral("recording "));
    ASSERT_TRUE(recording.has_value());
    // line() gives the text after the prefix, and the recording's id is the first word of it.
    const QString recordingID = recording->section(u' ', 0, 0);
    EXPECT_EQ(driver.lastLine(QStringLiteral("stopped ")), QStringLiteral("opptak ferdig — fortsett i webappen"));

    // A missing line counts as 0, so a driver that never stored audio fails the next check with
    // its log instead of passing an empty loop.
    const qint64 stored = driver.lastLine(QStringLiteral("stored ")).value_or(QStringLiteral("0")).toLongLong();
    ASSERT_GE(stored, 1) << "no audio reached the queue\n" << readLog(log).toStdString();
    const HeldChunks atServer = held(recordingID);
    // Chunks are numbered from 0, so a stored count of 4 means chunks 0 to 3.
    for (qint64 n = 0; n < stored; ++n)
        EXPECT_TRUE(atServer.chunks.count(n)) << "chunk " << n << " missing";
    const QString queueFile = *driver.line(QStringLiteral("queue "));
    EXPECT_FALSE(queuedIDs(queueFile, QStringLiteral("queued_recordings")).contains(recordingID));
    EXPECT_FALSE(queuedIDs(queueFile, QStringLiteral("queued_chunks")).contains(recordingID));
}

// Each of the 20 runs records, kills the driver, reads what the queue still holds, relaunches in
// recovery mode and then compares the server with the queue's earlier contents. The runs share one
// organisation and one queue, so anything a run leaves behind also shows up in the final count.
TEST_F(RecordingCrashTest, KilledRecordingsAreCompletedByTheNextLaunch)
{
    constexpr int runs = 20;
    const auto runSeed = seed();
    // Printed and flushed before the first run, so the seed is known even if the test is aborted.
    std::printf("crash test seed=%u (ORVANE_CRASH_SEED repeats it)\n", unsigned(runSeed));
    std::fflush(stdout);
    // All choices are drawn from this one generator, so adding, removing or reordering a draw
    // changes every later run for a given seed. The seed repeats the choices, not the exact timing
    // of the processes.
    std::mt19937 random(runSeed);
    std::uniform_int_distribution<int> killAfterMs(0, 7000);
    std::uniform_int_distribution<int> ackDelayMs(0, 1500);
    std::uniform_int_distribution<int> networkKind(0, 2);

    const QString tone = files.tone(440, 30.0, 0.4);
    Totals totals;
    QString queueFile;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const int killAfter = killAfterMs(random);
        const int ackDelay = ackDelayMs(random);
        const auto network = static_cast<Network>(networkKind(random));
        // The loss falls between 0 and the kill, and the return between the loss and the kill.
        // With a kill at 5000, a loss at 1200 and a return at 3400, the waits below are 1200, 2200
        // and 1600 ms, which add up to 5000. Without a return backAt equals killAfter, so the last
        // wait is 0.
        const int lossAt = std::uniform_int_distribution<int>(0, killAfter)(random);
        const int backAt =
            network == Network::lostAndBack ? std::uniform_int_distribution<int>(lossAt, killAfter)(random) : killAfter;
        setAckDelay(ackDelay);
        const auto pass = [](int milliseconds) {
            // Lets the recording run on: the wait itself checks nothing.
            waitUntil([] { return false; }, std::chrono::milliseconds(std::max(milliseconds, 0)));
        };

        const QString recordLog = logFile(QStringLiteral("run-%1-record.log").arg(run));
        const QString recoverLog = logFile(QStringLiteral("run-%1-recover.log").arg(run));
        QString recordingID;
        qint64 stored = 0;
        qint64 startMs = 0;
        {
            // Lives only in this block, so the tone stops before the queue is examined and
            // recovery starts.
            Player mic(tone, QStringLiteral("mic_feed"));
            QElapsedTimer launch;
            launch.start();
            // Asks for 120 seconds while the kill comes at most 7 seconds after the start, so the
            // driver does not reach a clean stop first.
            DriverProcess recording(driverArguments(QStringLiteral("record"), 120), recordLog);
            const auto started = recording.waitForLine(QStringLiteral("recording "), 60s);
            // The kill delay counts from the line that reports the recording, not from the process
            // launch. A slow start therefore does not shorten the recorded stretch.
            startMs = launch.elapsed();
            ASSERT_TRUE(started.has_value()) << recording.lines().join(u'\n').toStdString() << "\n"
                                             << readLog(recordLog).toStdString();
            recordingID = started->section(u' ', 0, 0);
            if (network == Network::steady) {
                pass(killAfter);
            } else {
                pass(lossAt);
                setOutage(true);
                pass(backAt - lossAt);
                if (network == Network::lostAndBack)
                    setOutage(false);
                pass(killAfter - backAt);
            }
            // The kill must come before the outage is lifted. In the other order the dying
            // recorder could still deliver chunks that are meant to be left for recovery.
            recording.killHard();
            setOutage(false);
            // Only a lower bound: the kill can strike after a chunk is committed but before the
            // driver reports it. The pending rows below correct the count.
            stored = recording.lastLine(QStringLiteral("stored ")).value_or(QStringLiteral("0")).toLongLong();
            queueFile = *recording.line(QStringLiteral("queue "));
        }

        // Read before the relaunch, because recovery is expected to empty the queue and this would
        // then show nothing.
        const std::vector<ChunkAddress> pending = pendingChunks(queueFile, recordingID);
        const HeldChunks beforeRecovery = held(recordingID);
        qint64 neverReceived = 0;
        for (const ChunkAddress& c : pending) {
            // Chunk numbers start at 0, so a pending chunk 7 proves that at least 8 were stored,
            // even if the last reported count was 7.
            stored = std::max(stored, c.chunk + 1);
            // A pending chunk the server already has only lacked its acknowledgement; recovery may
            // send it again, which is not a loss.
            if (!beforeRecovery.chunks.count(c.chunk))
                ++neverReceived;
        }

        QElapsedTimer relaunch;
        relaunch.start();
        DriverProcess recovery(driverArguments(QStringLiteral("recover")), recoverLog);
        const int status = recovery.waitForExit(120s);
        const qint64 recoveryMs = relaunch.elapsed();
        ASSERT_EQ(status, 0) << recovery.lines().join(u'\n').toStdString() << "\n" << readLog(recoverLog).toStdString();

        const HeldChunks atServer = held(recordingID);
        // Counts every number below stored that the server lacks. This includes chunks
        // acknowledged before the kill, which no longer appear among the pending ones.
        qint64 lost = 0;
        for (qint64 n = 0; n < stored; ++n)
            if (!atServer.chunks.count(n))
                ++lost;
        for (const ChunkAddress& c : pending) {
            // Presence is not enough: the segment number and the hash must also match what the
            // queue held.
            const auto it = atServer.chunks.find(c.chunk);
            EXPECT_TRUE(it != atServer.chunks.end() && it->second.first == c.segment && it->second.second == c.sha256)
                << "stored chunk " << c.chunk << " (segment " << c.segment << ") did not reach the server as stored";
        }
        // No gap up to the last chunk the server holds either.
        const qint64 highest = atServer.chunks.empty() ? -1 : atServer.chunks.rbegin()->first;
        // Unique chunks 0 to n number n + 1. Holding 0, 1 and 3 gives a size of 3 against an
        // expected 4 and fails; holding none gives 0 against -1 + 1 and passes.
        EXPECT_EQ(qint64(atServer.chunks.size()), highest + 1) << "the server's chunks have a gap";
        EXPECT_EQ(lost, 0) << "killed after " << killAfter << " ms, ack delay " << ackDelay << " ms, network " << name(network)
                           << " (" << lossAt << ".." << backAt << " ms)\n"
                           << readLog(recordLog).toStdString() << "\n"
                           << readLog(recoverLog).toStdString();
        EXPECT_FALSE(queuedIDs(queueFile, QStringLiteral("queued_chunks")).contains(recordingID))
            << readLog(recoverLog).toStdString();
        EXPECT_FALSE(queuedIDs(queueFile, QStringLiteral("queued_recordings")).contains(recordingID))
            << readLog(recoverLog).toStdString();

        std::printf("run %2d: killed %4d ms into the recording, acks after %4d ms, network %s: stored %lld, unacked at "
                    "the kill %zu (never received %lld), held by the server %zu, duplicates %lld, lost %lld "
                    "[start %lld ms, relaunch %lld ms]\n",
                    run, killAfter, ackDelay, name(network), static_cast<long long>(stored), pending.size(),
                    static_cast<long long>(neverReceived), atServer.chunks.size(), static_cast<long long>(atServer.duplicates),
                    static_cast<long long>(lost), static_cast<long long>(startMs), static_cast<long long>(recoveryMs));
        // Flushed after each run, so the figures so far remain if a later run hangs or aborts.
        std::fflush(stdout);
        totals.stored += stored;
        totals.pendingAtKill += qint64(pending.size());
        totals.neverReceived += neverReceived;
        totals.delivered += qint64(atServer.chunks.size());
        totals.duplicates += atServer.duplicates;
        totals.lost += lost;
    }

    std::printf("crash test totals: runs=%d chunks stored=%lld (unacked at the kill %lld, of them never received "
                "before the relaunch %lld), delivered=%lld, duplicates received=%lld, lost=%lld\n",
                runs, static_cast<long long>(totals.stored), static_cast<long long>(totals.pendingAtKill),
                static_cast<long long>(totals.neverReceived), static_cast<long long>(totals.delivered),
                static_cast<long long>(totals.duplicates), static_cast<long long>(totals.lost));
    EXPECT_EQ(totals.lost, 0);
    // Counts whole tables, not one recording, so leftovers from any of the runs sharing this file
    // are caught. A failed query also reads as 0 here, but queueRows() has then already recorded a
    // failure.
    EXPECT_EQ(
        queueRows(queueFile, QStringLiteral("SELECT count(*) AS n FROM queued_chunks")).at(0).toObject().value(u"n"_s).toInt(),
        0);
    EXPECT_EQ(queueRows(queueFile, QStringLiteral("SELECT count(*) AS n FROM queued_recordings"))
                  .at(0)
                  .toObject()
                  .value(u"n"_s)
                  .toInt(),
              0);
}

} // namespace

// For each kind of damage, builds a queue with known contents, damages the file and works out
// independently which chunks are still readable. Recovery must then deliver exactly those, and a
// new recording must work afterwards.
TEST_F(RecordingCrashTest, ADamagedQueueIsSalvagedAtTheNextLaunchAndRecordingGoesOn)
{
    setAckDelay(0);
    const QString tone = files.tone(660, 20.0, 0.4);
    for (const QueueDamageCase& c : queueDamages) {
        SCOPED_TRACE(c.name);
        const QString tag = QString::number(int(c.damage));
        // Where the application keeps the organisation's queue.
        QString queueFile;
        {
            const QString log = logFile(QStringLiteral("damaged-%1-first.log").arg(tag));
            // This launch serves to learn the queue's path and to let the driver exit, so that the
            // file can be replaced while nothing has it open.
            DriverProcess first(driverArguments(QStringLiteral("recover")), log);
            ASSERT_EQ(first.waitForExit(120s), 0) << readLog(log).toStdString();
            queueFile = *first.line(QStringLiteral("queue "));
        }

        // A queue of 30 chunks of a recording the server has open, and
        // nothing else in the file.
        const QString recordingID =
            s_server->controlPost(QStringLiteral("/__inputs"), QJsonDocument(QJsonObject{})).object().value(u"id"_s).toString();
        ASSERT_FALSE(recordingID.isEmpty());
        // The side files belong to the old database. If they stayed, SQLite might try to apply
        // them to the new file of the same name.
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
            QFile::remove(queueFile + suffix);
        std::map<qint64, QString> sha256;
        {
            ChunkQueueDatabase queue(queueFile, queueKey());
            for (int n = 0; n < 30; ++n) {
                QByteArray audio(8192, Qt::Uninitialized);
                // The bytes depend on both the position and the chunk number, so the chunks differ
                // and a mix-up changes the hash. At i = 0, chunk 0 starts with 0, chunk 1 with
                // 40503 >> 13 = 4 and chunk 29 with 143.
                for (qsizetype i = 0; i < audio.size(); ++i)
                    audio[i] = char(std::uint32_t(i * 2654435761u + n * 40503u) >> 13);
                sha256[n] = QString::fromLatin1(QCryptographicHash::hash(audio, QCryptographicHash::Sha256).toHex());
                queue.insertChunk(QueuedChunk{recordingID, 0, n, 1000, QStringLiteral("audio/mp4"), audio},
                                  QDateTime::currentDateTimeUtc());
            }
            // Closed before another process reads the file and before its size is taken.
            queue.close();
        }
        // Collected while the file is still whole: one parameter list per row for the later reads,
        // and a map from rowid back to chunk number. After the damage the chunk number in a row
        // can no longer be relied on.
        QJsonArray rowids;
        std::map<qint64, qint64> chunkOfRowid;
        for (const QJsonValue& row :
             queueRows(queueFile, QStringLiteral("SELECT rowid AS id, chunk_number AS n FROM queued_chunks"))) {
            rowids.append(QJsonArray{row.toObject().value(u"id"_s)});
            chunkOfRowid[row.toObject().value(u"id"_s).toInteger()] = row.toObject().value(u"n"_s).toInteger();
        }
        ASSERT_EQ(rowids.size(), 30);
        // Taken before the damage, which may change the file's length; the copy used for judging
        // is made with this size.
        const qint64 fullSize = QFileInfo(queueFile).size();

        damageFile(queueFile, c.damage);
        // The intact chunks: the rows the other SQLite build still reads one
        // by one.
        QTemporaryDir judging;
        const QString judged = judging.filePath(QStringLiteral("judged.db"));
        // The judging runs on a copy, so the other SQLite build cannot alter the damaged file that
        // recovery is about to open.
        copyAtFullLength(queueFile, judged, fullSize);
        std::set<qint64> intact;
        // Each row is fetched separately by rowid, so an unreadable one costs only itself. A
        // single scan of the table could stop at the first error and hide intact rows behind it.
        const QJsonArray reads = queueRowsEach(
            judged, QStringLiteral("SELECT chunk_number AS n, hex(audio) AS a FROM queued_chunks WHERE rowid = ?"), rowids);
        for (qsizetype i = 0; i < reads.size(); ++i) {
            const QJsonArray rows = reads[i].toObject().value(u"rows"_s).toArray();
            // An error entry has no "rows" value, which reads as an empty array, so unreadable
            // chunks are skipped here.
            if (rows.size() != 1)
                continue;
            const qint64 n = chunkOfRowid[rowids[i].toArray().at(0).toInteger()];
            const QByteArray audio = QByteArray::fromHex(rows[0].toObject().value(u"a"_s).toString().toLatin1());
            // A row can be read without an error and still hold altered bytes, so only a match
            // with the original hash counts as intact.
            if (QString::fromLatin1(QCryptographicHash::hash(audio, QCryptographicHash::Sha256).toHex()) == sha256[n])
                intact.insert(n);
        }
        // With nothing intact there would be nothing to salvage, and the comparisons below would
        // say little.
        ASSERT_FALSE(intact.empty());
        const qint64 lost = 30 - qint64(intact.size());

        // The next launch sends every intact chunk, says how many were lost
        // and waits for none it cannot send.
        const QString recoverLog = logFile(QStringLiteral("damaged-%1-recover.log").arg(tag));
        DriverProcess recovery(driverArguments(QStringLiteral("recover")), recoverLog);
        ASSERT_EQ(recovery.waitForExit(120s), 0) << readLog(recoverLog).toStdString();
        const QString log = readWholeLog(recoverLog);
        // One recording was in the queue, so one is replayed and one deleted, with none finalized
        // or preserved.
        EXPECT_EQ(recovery.line(QStringLiteral("recovery ")), QStringLiteral("replayed=1 finalized=0 preserved=0 deleted=1"))
            << log.toStdString();
        const HeldChunks atServer = held(recordingID);
        std::set<qint64> delivered;
        for (const auto& [chunk, copy] : atServer.chunks) {
            delivered.insert(chunk);
            // A chunk number that was never queued has no entry, so the lookup gives an empty
            // string and the comparison fails.
            EXPECT_EQ(copy.second, sha256[chunk]) << "chunk " << chunk << " reached the server changed";
        }
        // Comparing whole sets fails both when an intact chunk is missing and when a damaged one
        // was sent. Gaps in the numbering are expected here, unlike in the kill test.
        EXPECT_EQ(delivered, intact) << log.toStdString();
        // The message is required only when something was lost. With 27 intact chunks it must say
        // that 27 were saved and 3 lost.
        if (lost > 0) {
            EXPECT_TRUE(
                log.contains(QStringLiteral(" into the fresh queue — saved %1 chunk(s) of 1 recording(s), lost %2 chunk(s)")
                                 .arg(QString::number(intact.size()), QString::number(lost))))
                << log.toStdString();
        }
        EXPECT_FALSE(log.contains(QStringLiteral("drain timed out"))) << log.toStdString();
        EXPECT_FALSE(queuedIDs(queueFile, QStringLiteral("queued_chunks")).contains(recordingID));
        EXPECT_FALSE(queuedIDs(queueFile, QStringLiteral("queued_recordings")).contains(recordingID));

        // New recordings work on the fresh queue.
        Player mic(tone, QStringLiteral("mic_feed"));
        const QString recordLog = logFile(QStringLiteral("damaged-%1-record.log").arg(tag));
        DriverProcess recording(driverArguments(QStringLiteral("record"), 2), recordLog);
        ASSERT_EQ(recording.waitForExit(90s), 0) << readLog(recordLog).toStdString();
        EXPECT_EQ(recording.lastLine(QStringLiteral("stopped ")), QStringLiteral("opptak ferdig — fortsett i webappen"));
        const QString newID = recording.line(QStringLiteral("recording "))->section(u' ', 0, 0);
        const qint64 stored = recording.lastLine(QStringLiteral("stored ")).value_or(QStringLiteral("0")).toLongLong();
        EXPECT_GE(stored, 1);
        const HeldChunks newAtServer = held(newID);
        // The new recording has its own id, and its chunks are checked from 0 up to the last
        // reported count, as after a clean stop.
        for (qint64 n = 0; n < stored; ++n)
            EXPECT_TRUE(newAtServer.chunks.count(n)) << "chunk " << n << " of the new recording missing";
        EXPECT_FALSE(queuedIDs(queueFile, QStringLiteral("queued_chunks")).contains(newID));
    }
}
