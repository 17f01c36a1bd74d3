// Quitting during a recording, with the application's quit road running in
// a process of its own against the stateful back-end peer and the sound
// server: SIGTERM, and a shutdown announced by a logind that
// python3-dbusmock plays on a bus of its own.
#include "OrvaneAppCore/Application/AppDelegate.h"
#include "OrvaneAppCore/Application/BackendPeer.h"
#include "OrvaneClient/Storage/CacheKeyStore.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"

#include "support/ChildProcess.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::waitUntil;

const QString orgID = u"quit-test-org"_s;
// The keyring service of the driver's items, apart from the application's.
const QString keyringService = u"orvane-quit-test"_s;

// What a quit may take beyond the bound of the pause: the capture's own
// stop, writing the marker and leaving the event loop.
constexpr auto exitMargin = 5s;
// However the back-end behaves, a quit ends within this.
constexpr auto quitLimit = 5s;

// The driver as a child process.
class QuitDriver : public test::ChildProcess {
public:
    QuitDriver(const QStringList& arguments, const QString& logFile,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
        : ChildProcess(QStringLiteral(ORVANE_QUIT_DRIVER), arguments, logFile, environment)
    {
    }

    qint64 stored() const { return lastLine(u"stored "_s).value_or(u"0"_s).toLongLong(); }
};

class QuitDuringARecording : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_peer = new test::BackendPeer();
        // The signed-in user's one organisation, which the model activates.
        s_peer->account(
            QJsonObject{{u"organisations"_s, QJsonArray{QJsonObject{{u"id"_s, orgID}, {u"name"_s, u"Avslutningstest"_s}}}}});
        test::pactl({u"set-default-source"_s, u"virtual_mic"_s});
    }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }

    QStringList arguments(const QString& mode) const
    {
        return {u"--api"_s, s_peer->api.toString(), u"--data"_s,    data.path(), u"--org"_s,
                orgID,      u"--service"_s,         keyringService, mode};
    }
    QString markFile() const { return data.filePath(u"session-state"_s); }
    QString mark() const
    {
        QFile file(markFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    static QString logFile(const QString& name)
    {
        QDir().mkpath(QStringLiteral(ORVANE_QUIT_LOG_DIR));
        return QDir(QStringLiteral(ORVANE_QUIT_LOG_DIR)).filePath(name);
    }
    static QString readLog(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    static qint64 pendingChunks(const QString& queueFile, const QString& inputID)
    {
        CacheKeyStore keys(keyringService, u"queue_key."_s);
        ChunkQueueDatabase queue(queueFile, test::runTask(keys.key(u"local"_s, orgID)));
        const qint64 pending = queue.pendingChunkCount(inputID);
        queue.close();
        return pending;
    }

    // Starts a recording and waits until some of its audio is queued.
    std::pair<QString, QString> record(QuitDriver& driver, qint64 chunks)
    {
        const auto started = driver.waitForLine(u"recording "_s, 60s);
        EXPECT_TRUE(started.has_value()) << driver.lines().join(u'\n').toStdString();
        if (!started)
            return {};
        EXPECT_TRUE(waitUntil([&] { return driver.stored() >= chunks; }, 30s));
        return {started->section(u' ', 0, 0), *driver.lastLine(u"queue "_s)};
    }

    // The back-end takes connections and requests but answers nothing, as a
    // stopped process does; what waited is handled once it is thawed.
    static void freeze(bool on) { s_peer->server().controlPost(u"/__freeze"_s, QJsonDocument(QJsonObject{{u"on"_s, on}})); }
    static void silence(bool on) { s_peer->silence(on); }

    // A recording that ended, and what it left.
    struct EndedRecording {
        QString inputID;
        QString queueFile;
        qint64 stored = 0;
        int exitStatus = -1;
    };

    // Records until some audio is queued, stalls the back-end, records two
    // chunks more that it does not take, quits with SIGTERM and waits at most
    // `limit` for the exit; the back-end answers again after.
    EndedRecording quitWhileStalled(const QString& log, void (*stall)(bool), std::chrono::milliseconds limit)
    {
        EndedRecording ended;
        QuitDriver driver(arguments(u"record"_s), log);
        std::tie(ended.inputID, ended.queueFile) = record(driver, 2);
        if (ended.inputID.isEmpty())
            return ended;
        stall(true);
        const qint64 beforeStall = driver.stored();
        EXPECT_TRUE(waitUntil([&] { return driver.stored() >= beforeStall + 2; }, 30s));
        driver.signal(SIGTERM);
        ended.exitStatus = driver.waitForExit(limit);
        ended.stored = driver.stored();
        stall(false);
        return ended;
    }

    // The next launch, which runs the recovery of the queue and exits, gets
    // every chunk of the recording to the back-end.
    void expectTheNextLaunchDelivers(const EndedRecording& ended, const QString& log) const
    {
        QuitDriver recovery(arguments(u"recover"_s), logFile(log));
        ASSERT_EQ(recovery.waitForExit(120s), 0) << recovery.lines().join(u'\n').toStdString();
        EXPECT_TRUE(recovery.line(u"recovery replayed=1 "_s).has_value()) << recovery.lines().join(u'\n').toStdString() << "\n"
                                                                          << readLog(logFile(log)).toStdString();
        expectHeld(ended.inputID, ended.stored);
        EXPECT_EQ(pendingChunks(ended.queueFile, ended.inputID), 0);
    }

    static void expectHeld(const QString& inputID, qint64 stored)
    {
        const QList<qint64> held = s_peer->chunks(inputID);
        for (qint64 n = 0; n < stored; ++n)
            EXPECT_TRUE(held.contains(n)) << "chunk " << n << " of " << stored << " missing";
    }

    static inline test::BackendPeer* s_peer = nullptr;
    QTemporaryDir data;
    test::AudioFiles files;
};

TEST_F(QuitDuringARecording, SigtermPausesTheInputKeepsTheUnacknowledgedAudioAndExitsCleanly)
{
    test::Player mic(files.tone(440, 60.0, 0.4), u"mic_feed"_s);
    // The server keeps every chunk but acknowledges none in time.
    s_peer->ackDelay(600'000);
    const QString log = logFile(u"sigterm.log"_s);
    QuitDriver driver(arguments(u"record"_s), log);
    const auto [inputID, queueFile] = record(driver, 3);
    ASSERT_FALSE(inputID.isEmpty()) << readLog(log).toStdString();

    driver.signal(SIGTERM);
    ASSERT_EQ(driver.waitForExit(AppDelegate::pauseBound + exitMargin), 0) << readLog(log).toStdString();
    s_peer->ackDelay(0);
    EXPECT_EQ(s_peer->inputStatus(inputID), u"paused"_s);
    EXPECT_EQ(mark(), u"clean"_s);
    EXPECT_EQ(driver.lines().filter(u"clean exit recorded"_s).size(), 1);
    EXPECT_LT(driver.lines().indexOf(u"clean exit recorded"_s), driver.lines().indexOf(u"terminating"_s));
    EXPECT_TRUE(readLog(log).contains(u"paused for quit"_s)) << readLog(log).toStdString();
    EXPECT_GE(pendingChunks(queueFile, inputID), driver.stored());
}

TEST_F(QuitDuringARecording, AServerThatNoLongerAnswersHoldsTheQuitForTheBoundAndTheNextLaunchDeliversTheAudio)
{
    test::Player mic(files.tone(523.25, 60.0, 0.4), u"mic_feed"_s);
    s_peer->ackDelay(0);
    const QString log = logFile(u"silent-server.log"_s);
    const EndedRecording ended = quitWhileStalled(log, silence, AppDelegate::pauseBound + exitMargin);
    ASSERT_FALSE(ended.inputID.isEmpty()) << readLog(log).toStdString();
    ASSERT_EQ(ended.exitStatus, 0) << readLog(log).toStdString();
    EXPECT_EQ(mark(), u"clean"_s);
    EXPECT_TRUE(readLog(log).contains(u"pause on quit got no answer within %1 s"_s.arg(AppDelegate::pauseBound.count())))
        << readLog(log).toStdString();
    EXPECT_EQ(s_peer->inputStatus(ended.inputID), u"active"_s);
    ASSERT_GE(pendingChunks(ended.queueFile, ended.inputID), 2);

    expectTheNextLaunchDelivers(ended, u"silent-server-recover.log"_s);
    // Nothing records it any more: paused, it is offered to be finished or resumed.
    EXPECT_EQ(s_peer->inputStatus(ended.inputID), u"paused"_s);
}

TEST_F(QuitDuringARecording, AFrozenServerDoesNotHoldTheQuitAndTheNextLaunchDeliversTheAudioOfThePausedInput)
{
    test::Player mic(files.tone(587.33, 60.0, 0.4), u"mic_feed"_s);
    s_peer->ackDelay(0);
    const QString log = logFile(u"frozen-server.log"_s);
    const EndedRecording ended = quitWhileStalled(log, freeze, quitLimit);
    ASSERT_FALSE(ended.inputID.isEmpty()) << readLog(log).toStdString();
    ASSERT_EQ(ended.exitStatus, 0) << readLog(log).toStdString();
    EXPECT_EQ(mark(), u"clean"_s);
    // The pause the frozen server took is applied when it wakes.
    ASSERT_TRUE(waitUntil([&] { return s_peer->inputStatus(ended.inputID) == u"paused"_s; }));
    ASSERT_GE(pendingChunks(ended.queueFile, ended.inputID), 2);

    expectTheNextLaunchDelivers(ended, u"frozen-server-recover.log"_s);
    // Still paused: the user finishes or resumes it.
    EXPECT_EQ(s_peer->inputStatus(ended.inputID), u"paused"_s);
}

TEST_F(QuitDuringARecording, ARecordingKilledMidwayIsDeliveredAndPausedForTheUserAtTheNextLaunch)
{
    test::Player mic(files.tone(698.46, 60.0, 0.4), u"mic_feed"_s);
    // Nothing is acknowledged before the kill, so all of it is queued.
    s_peer->ackDelay(600'000);
    const QString log = logFile(u"killed.log"_s);
    EndedRecording ended;
    {
        QuitDriver driver(arguments(u"record"_s), log);
        std::tie(ended.inputID, ended.queueFile) = record(driver, 3);
        ASSERT_FALSE(ended.inputID.isEmpty()) << readLog(log).toStdString();
        driver.killHard();
        ended.stored = driver.stored();
    }
    s_peer->ackDelay(0);
    EXPECT_NE(mark(), u"clean"_s);
    EXPECT_EQ(s_peer->inputStatus(ended.inputID), u"active"_s);

    expectTheNextLaunchDelivers(ended, u"killed-recover.log"_s);
    // Not recording for ever: paused, it is offered to be finished or resumed.
    EXPECT_EQ(s_peer->inputStatus(ended.inputID), u"paused"_s);
}

TEST_F(QuitDuringARecording, AStopThatAStalledServerLeftUnfinishedIsDeliveredWithItsStopOnceTheServerAnswers)
{
    test::Player mic(files.tone(783.99, 60.0, 0.4), u"mic_feed"_s);
    s_peer->ackDelay(0);
    const QString log = logFile(u"stalled-stop.log"_s);
    QuitDriver driver(arguments(u"stop"_s), log);
    const auto [inputID, queueFile] = record(driver, 2);
    ASSERT_FALSE(inputID.isEmpty()) << readLog(log).toStdString();
    freeze(true);
    const qint64 beforeFreeze = driver.stored();
    ASSERT_TRUE(waitUntil([&] { return driver.stored() >= beforeFreeze + 2; }, 30s));

    QFile request(data.filePath(u"stop"_s));
    ASSERT_TRUE(request.open(QIODevice::WriteOnly));
    request.close();
    const auto stopped = driver.waitForLine(u"stopped "_s, 60s);
    ASSERT_TRUE(stopped.has_value()) << readLog(log).toStdString();
    EXPECT_EQ(*stopped, u"opptak stoppet — noe lyd ble bevart lokalt"_s);
    const qint64 stored = driver.stored();
    // The next recording can be started while the server still says nothing.
    EXPECT_TRUE(driver.waitForLine(u"ready"_s, 30s).has_value()) << readLog(log).toStdString();
    EXPECT_EQ(s_peer->inputStatus(inputID), u"active"_s);
    ASSERT_GE(pendingChunks(queueFile, inputID), 2);

    freeze(false);
    EXPECT_TRUE(waitUntil([&] { return s_peer->inputStatus(inputID) == u"processing"_s; }, 120s))
        << readLog(log).toStdString();
    expectHeld(inputID, stored);
    EXPECT_TRUE(waitUntil([&] { return driver.lines().filter(u"recovery replayed=1 "_s).size() == 1; }, 60s))
        << driver.lines().join(u'\n').toStdString();
    driver.signal(SIGTERM);
    EXPECT_EQ(driver.waitForExit(quitLimit), 0) << readLog(log).toStdString();
}

// A bus of its own standing in for the system bus, with python3-dbusmock's
// logind on it.
class FakeLogind {
public:
    FakeLogind()
    {
        m_bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        if (m_bus.waitForReadyRead(10000))
            address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, address);
        m_logind.setProcessEnvironment(environment);
        m_logind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_logind.setStandardOutputFile(QProcess::nullDevice());
        m_logind.start(u"/usr/bin/python3"_s, {u"-m"_s, u"dbusmock"_s, u"--template"_s, u"logind"_s});
        waitUntil([&] { return call(u"org.freedesktop.login1.Manager.CanPowerOff"_s, {}).contains(u"yes"_s); }, 20s);
    }
    ~FakeLogind()
    {
        for (QProcess* p : {&m_logind, &m_bus}) {
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    QString call(const QString& method, const QStringList& arguments) const
    {
        QProcess gdbus;
        gdbus.start(u"gdbus"_s, QStringList{u"call"_s, u"--address"_s, address, u"--dest"_s, u"org.freedesktop.login1"_s,
                                            u"--object-path"_s, u"/org/freedesktop/login1"_s, u"--method"_s, method} +
                                    arguments);
        gdbus.waitForFinished(10000);
        return QString::fromUtf8(gdbus.readAllStandardOutput());
    }
    QString inhibitors() const { return call(u"org.freedesktop.login1.Manager.ListInhibitors"_s, {}); }
    void announceShutdown() const
    {
        call(u"org.freedesktop.DBus.Mock.EmitSignal"_s,
             {u"org.freedesktop.login1.Manager"_s, u"PrepareForShutdown"_s, u"b"_s, u"[<true>]"_s});
    }

    QString address;

private:
    QProcess m_bus;
    QProcess m_logind;
};

TEST_F(QuitDuringARecording, AShutdownWaitsOnTheDelayLockWhileTheRecordingIsPaused)
{
    FakeLogind logind;
    ASSERT_FALSE(logind.address.isEmpty());
    test::Player mic(files.tone(660, 60.0, 0.4), u"mic_feed"_s);
    s_peer->ackDelay(0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, logind.address);
    const QString log = logFile(u"shutdown.log"_s);
    QuitDriver driver(arguments(u"record"_s), log, environment);
    const auto [inputID, queueFile] = record(driver, 1);
    ASSERT_FALSE(inputID.isEmpty()) << readLog(log).toStdString();
    EXPECT_TRUE(logind.inhibitors().contains(u"'shutdown', 'Orvane', 'Pauses a live recording on the server before the "
                                             u"computer shuts down', 'delay'"_s))
        << logind.inhibitors().toStdString();

    logind.announceShutdown();
    ASSERT_EQ(driver.waitForExit(AppDelegate::pauseBound + exitMargin), 0) << readLog(log).toStdString();
    EXPECT_EQ(s_peer->inputStatus(inputID), u"paused"_s);
    EXPECT_EQ(mark(), u"clean"_s);
    EXPECT_TRUE(waitUntil([&] { return !logind.inhibitors().contains(u"Orvane"_s); }));
}

} // namespace
} // namespace orvane
