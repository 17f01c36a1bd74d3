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
        queue.connection().close();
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
    QString inputID;
    QString queueFile;
    qint64 stored = 0;
    {
        QuitDriver driver(arguments(u"record"_s), log);
        std::tie(inputID, queueFile) = record(driver, 2);
        ASSERT_FALSE(inputID.isEmpty()) << readLog(log).toStdString();
        s_peer->silence(true);
        const qint64 beforeSilence = driver.stored();
        ASSERT_TRUE(waitUntil([&] { return driver.stored() >= beforeSilence + 2; }, 30s));

        driver.signal(SIGTERM);
        const int status = driver.waitForExit(AppDelegate::pauseBound + exitMargin);
        s_peer->silence(false);
        ASSERT_EQ(status, 0) << readLog(log).toStdString();
        stored = driver.stored();
        EXPECT_EQ(mark(), u"clean"_s);
        EXPECT_TRUE(readLog(log).contains(u"pause on quit got no answer within 5 s"_s)) << readLog(log).toStdString();
    }
    EXPECT_EQ(s_peer->inputStatus(inputID), u"active"_s);
    ASSERT_GE(pendingChunks(queueFile, inputID), 2);

    const QString recoverLog = logFile(u"silent-server-recover.log"_s);
    QuitDriver recovery(arguments(u"recover"_s), recoverLog);
    ASSERT_EQ(recovery.waitForExit(120s), 0) << readLog(recoverLog).toStdString();
    EXPECT_TRUE(recovery.line(u"recovery replayed=1 "_s).has_value()) << recovery.lines().join(u'\n').toStdString() << "\n"
                                                                      << readLog(recoverLog).toStdString();
    const QList<qint64> held = s_peer->chunks(inputID);
    for (qint64 n = 0; n < stored; ++n)
        EXPECT_TRUE(held.contains(n)) << "chunk " << n << " of " << stored << " missing";
    EXPECT_EQ(pendingChunks(queueFile, inputID), 0);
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
