// A recording of real audio from the sound server against the stateful
// back-end peer, whose network goes away for a minute and a half in the
// middle: the live stream must come back by itself, replay what it stored
// meanwhile, report the stretch, and stop as if nothing had happened.
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Wire/OfflineSpanBody.h"
#include "OrvaneDesktopAppCore/DesktopRecordingCaptureProvider.h"
#include "OrvanePlatform/ManualClock.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/UserDefaults.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneRecordingCore/Starters/QuickRecordingStarter.h"

#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"
#include "support/NodePeer.h"
#include "support/RunTask.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

constexpr auto recordingLength = 150s;
constexpr auto outageFrom = 20s;
constexpr auto outageUntil = 110s;

double seconds(std::chrono::nanoseconds d)
{
    return std::chrono::duration<double>(d).count();
}

struct RecordingLongOutageTest : ::testing::Test {
    NodePeer backend{QStringLiteral("server.mjs")};
    QUrl app;
    QTemporaryDir dir;
    QNetworkAccessManager nam;
    OfflineSimulation offline;
    // The socket's reconnection waits on this clock; the test keeps it in
    // step with the real time (see run()).
    ManualClock socketClock;
    QTemporaryDir settingsDir;
    UserDefaults defaults{settingsDir.filePath(QStringLiteral("defaults.json"))};
    QStringList logs;
    std::unique_ptr<DravikClient> client;
    std::shared_ptr<ChunkQueueDatabase> queue;
    std::unique_ptr<RecordingCoordinator> coordinator;
    AudioFiles files;

    void SetUp() override
    {
        backend.start();
        app = QUrl(backend.controlGet(QStringLiteral("/__app")).object().value(QStringLiteral("url")).toString());
        pactl({QStringLiteral("set-default-source"), QStringLiteral("virtual_mic")});
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});

        Configuration configuration;
        configuration.apiBaseURL = app;
        configuration.socketURL = app;
        configuration.frontendURL = QUrl(QStringLiteral("https://app.orvane.example"));
        const auto token = []() -> QCoro::Task<QString> { co_return QStringLiteral("token-of-the-user"); };
        client = std::make_unique<DravikClient>(
            configuration, token, nam, std::nullopt, std::nullopt, [] {}, offline, SystemClock::uptime());
        queue = std::make_shared<ChunkQueueDatabase>(dir.filePath(QStringLiteral("org.db")), QByteArray(32, '\x42'));

        RecordingCoordinator::Platform platform;
        platform.wallClock = &SystemClock::wall();
        platform.monotonicClock = &SystemClock::uptime();
        platform.socketClock = &socketClock;
        platform.offlineSimulation = &offline;
        platform.configuration = [configuration](OrvaneEnvironment) { return configuration; };
        auto provider = std::make_shared<DesktopRecordingCaptureProvider>(
            std::make_shared<MicDeviceStore>(defaults, [this](const QString& line) { logs << line; }));
        coordinator = std::make_unique<RecordingCoordinator>(
            client.get(), provider, [this](const QString& line) { logs << line; }, OrvaneEnvironment::local, token,
            [] { return false; }, [] { return false; }, [this] { return queue; }, platform);
    }

    void TearDown() override
    {
        if (HasFailure()) {
            std::printf("the recording's connection log:\n%s\n", connectionLog().toStdString().c_str());
            std::printf("the recording's last log lines:\n%s\n", tail().toStdString().c_str());
        }
        if (coordinator && coordinator->hasActiveRecording())
            runTask(coordinator->teardown());
        coordinator.reset();
    }

    void setOutage(bool on) const { backend.controlPost(QStringLiteral("/__outage"), QJsonDocument(QJsonObject{{u"on"_s, on}})); }

    // Chunk number -> how many copies under any segment the peer holds.
    std::map<qint64, int> heldChunks(const QString& inputID) const
    {
        std::map<qint64, int> out;
        const QJsonObject recording = backend.controlGet(QStringLiteral("/__chunks"))
                                          .object()
                                          .value(QStringLiteral("recordings"))
                                          .toObject()
                                          .value(inputID)
                                          .toObject();
        for (const QJsonValue& c : recording.value(QStringLiteral("chunks")).toArray())
            ++out[c.toObject().value(QStringLiteral("chunk")).toInteger()];
        return out;
    }

    QJsonArray spansOf(const QString& inputID) const
    {
        QJsonArray out;
        for (const QJsonValue& s : backend.controlGet(QStringLiteral("/__spans")).array())
            if (s.toObject().value(QStringLiteral("input_id")).toString() == inputID)
                out.append(s);
        return out;
    }

    QString inputStatus(const QString& inputID) const
    {
        for (const QJsonValue& i : backend.controlGet(QStringLiteral("/__inputs")).array())
            if (i.toObject().value(QStringLiteral("id")).toString() == inputID)
                return i.toObject().value(QStringLiteral("status")).toString();
        return {};
    }

    QString tail() const { return logs.mid(std::max<qsizetype>(0, logs.size() - 60)).join(u'\n'); }

    // The capture's steady lines bury how the connection went; these are
    // what a failed span or replay is read from.
    QString connectionLog() const
    {
        QStringList out;
        for (const QString& line : logs)
            if (line.contains(u"socket"_s) || line.contains(u"offline"_s) || line.contains(u"replay"_s) || line.contains(u"span"_s))
                out << line;
        return out.join(u'\n');
    }
};

TEST_F(RecordingLongOutageTest, TheLiveStreamComesBackAfterANinetySecondOutageAndLosesNothing)
{
    Player mic(files.tone(440, seconds(recordingLength) + 20, 0.4), QStringLiteral("mic_feed"));
    QuickRecordingStarter starter(*client, *coordinator, InputOrigin::macApp);
    const StartedQuickRecording started = runTask(starter.start());
    ASSERT_TRUE(waitUntil([&] { return coordinator->socketConnected(); })) << tail().toStdString();
    QElapsedTimer recording;
    recording.start();
    const auto at = [&] { return std::chrono::nanoseconds(recording.nsecsElapsed()); };
    // The socket's clock runs with the real one, so its reconnection backoff
    // plays out as it would in the application.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { socketClock.advanceTo(at()); });
    ticker.start(50);
    // The audio runs in real time; the waits below only let it play on.
    const auto until = [&](std::chrono::nanoseconds reading) {
        waitUntil([&] { return at() >= reading; }, std::chrono::duration_cast<std::chrono::milliseconds>(reading - at()) + 5s);
    };

    until(outageFrom);
    const auto cutAt = at();
    // The program stamps a span with the wall clock, which a machine may set
    // while the outage lasts (a virtual machine's clock after a pause); the
    // outage is measured on that clock too.
    const QDateTime wallAtCut = QDateTime::currentDateTimeUtc();
    setOutage(true);
    ASSERT_TRUE(waitUntil([&] { return !coordinator->socketConnected(); })) << tail().toStdString();
    const auto heldAtCut = heldChunks(started.inputID).size();
    EXPECT_TRUE(coordinator->offlineSpanStartedAt().has_value());

    until(outageUntil);
    // Every attempt of the last ninety seconds failed; many more than the
    // six retries a refused handshake gets.
    const qsizetype failedAttempts = [&] {
        qsizetype n = 0;
        for (const QString& line : logs)
            n += line.contains(QStringLiteral("socket lifecycle: reconnectAttempt")) ? 1 : 0;
        return n;
    }();
    EXPECT_GT(failedAttempts, 6);
    EXPECT_FALSE(coordinator->socketConnected());
    const auto backAt = at();
    const QDateTime wallAtBack = QDateTime::currentDateTimeUtc();
    setOutage(false);
    // The socket's next attempt comes at most one capped backoff later; it
    // is brought forward, so the reported stretch is the outage itself and
    // not the outage plus a wait that only the backoff's spread decides.
    // An attempt can be under way at the very moment the outage ends: it
    // settles into a connection or into the next attempt on the clock.
    ASSERT_TRUE(waitUntil([&] { return coordinator->socketConnected() || socketClock.pendingAlarms() > 0; }, 10s))
        << tail().toStdString();
    const bool connectedAtOnce = coordinator->socketConnected();
    const auto backoffLeft = connectedAtOnce ? 0ns : socketClock.nextDeadline() - socketClock.now();
    EXPECT_LE(backoffLeft, 7500ms);
    if (!connectedAtOnce)
        socketClock.advanceTo(socketClock.nextDeadline());
    ASSERT_TRUE(waitUntil([&] { return heldChunks(started.inputID).size() > heldAtCut; }, 35s)) << tail().toStdString();
    const auto deliveredAgainAfter = at() - backAt + backoffLeft;
    EXPECT_LE(deliveredAgainAfter, 35s);

    until(recordingLength);
    ASSERT_TRUE(coordinator->hasActiveRecording());
    runTask(coordinator->stop(), 60s);
    const qint64 produced = coordinator->chunkCount();
    EXPECT_EQ(coordinator->lastStatus(), u"opptak ferdig — fortsett i webappen"_s) << tail().toStdString();
    EXPECT_EQ(inputStatus(started.inputID), u"processing"_s);
    EXPECT_EQ(queue->pendingChunkCount(started.inputID), 0);

    ASSERT_TRUE(waitUntil([&] { return !spansOf(started.inputID).isEmpty(); })) << tail().toStdString();
    const QJsonArray spans = spansOf(started.inputID);
    ASSERT_EQ(spans.size(), 1);
    const QJsonObject span = spans[0].toObject();
    const double spanSeconds = double(span.value(QStringLiteral("offline_duration_ms")).toInteger()) / 1000.0;
    const double wallOutageSeconds = double(wallAtCut.msecsTo(wallAtBack)) / 1000.0;
    EXPECT_NEAR(spanSeconds, wallOutageSeconds, 1.0);
    const auto secondsFrom = [&](const QDateTime& reading, const char* field) {
        const std::optional<QDateTime> stamp = OfflineSpanBody::parseTimestamp(span.value(QLatin1String(field)).toString());
        EXPECT_TRUE(stamp) << field;
        return stamp ? double(reading.msecsTo(*stamp)) / 1000.0 : std::nan("");
    };
    EXPECT_NEAR(secondsFrom(wallAtCut, "offline_started_at"), 0.0, 1.0);
    EXPECT_NEAR(secondsFrom(wallAtBack, "offline_ended_at"), 0.0, 1.0);
    EXPECT_EQ(span.value(QStringLiteral("outcome")).toString(), u"replayed"_s);
    EXPECT_EQ(span.value(QStringLiteral("chunks_replayed")).toInteger(),
              span.value(QStringLiteral("chunks_buffered")).toInteger());
    EXPECT_NEAR(double(span.value(QStringLiteral("chunks_buffered")).toInteger()), seconds(outageUntil - outageFrom), 3.0);

    const std::map<qint64, int> held = heldChunks(started.inputID);
    EXPECT_GE(produced, 140);
    EXPECT_EQ(qint64(held.size()), produced);
    for (qint64 n = 0; n < produced; ++n)
        EXPECT_EQ(held.count(n) ? held.at(n) : 0, 1) << "chunk " << n;

    std::printf("outage %.1f s .. %.1f s: %lld failed reconnect attempts; the next attempt was due %.2f s after the "
                "outage ended; chunks reached the peer again %.2f s after it; span reported %.3f s of a %.3f s outage on the "
                "wall clock; %lld chunks, all held once\n",
                seconds(cutAt), seconds(backAt), static_cast<long long>(failedAttempts), seconds(backoffLeft),
                seconds(deliveredAgainAfter), spanSeconds, wallOutageSeconds, static_cast<long long>(produced));
}

} // namespace
