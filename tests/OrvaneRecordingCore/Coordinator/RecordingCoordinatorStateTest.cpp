/*
 * Drives a recording coordinator through its states with the network down: start, pause, resume,
 * stop, microphone switch, teardown and quit. The fixture gives it a queue on disk, a tone
 * capture, and a REST client and socket aimed at a closed port; the tests judge it by its return
 * values, log, status text and the rows in the queue. A start sets up the capture, the segment
 * pump and the chunk sender, feed pushes audio through them, and advancing the manual clock lets
 * timed waits end. Chunks that were fed stay unacknowledged, which is what makes a pause wait and
 * a stop be deferred.
 */
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvaneClient/Realtime/SegmentPump.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/QueuedChunk.h"
#include "OrvaneClient/Storage/QueuedRecordingStatus.h"
#include "OrvanePlatform/ManualClock.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneRecordingCore/RecordingCoordinatorTestPeer.h"
#include "OrvaneRecordingCore/ToneCapture.h"

#include "support/DriveOnClock.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

const QString kInput = QStringLiteral("0123456789abcdef");

// A coordinator whose socket and REST client point at a loopback port that
// nobody serves: the start never waits for a connection, so everything that
// happens while the network is down can be driven here by the manual clock.
struct RecordingCoordinatorStateTest : ::testing::Test {
    QTemporaryDir dir;
    ManualClock clock{std::chrono::seconds(1'780'000'000)};
    // The socket's and the REST client's clocks are never advanced in these tests, so nothing
    // timed by them comes due.
    ManualClock socketClock;
    ManualClock clientClock;
    QNetworkAccessManager nam;
    OfflineSimulation offline;
    // Binds a free port to learn its number and lets go of it as the probe is destroyed, so a
    // connection to it finds no listener.
    quint16 deadPort = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort();
    }();
    // The coordinator gets only a bare pointer to it; declared earlier, it is destroyed later.
    std::unique_ptr<DravikClient> client;
    std::shared_ptr<ChunkQueueDatabase> queue =
        std::make_shared<ChunkQueueDatabase>(dir.filePath(u"org.db"_s), QByteArray(32, '\x17'));
    std::shared_ptr<ToneCaptureProvider> provider = std::make_shared<ToneCaptureProvider>();
    std::unique_ptr<RecordingCoordinator> coordinator;
    QStringList logs;
    // While set, a start stops at the token request until the gate is finished, which leaves the
    // operation in flight for a test to look at.
    std::optional<Channel<bool>> tokenGate;

    void SetUp() override
    {
        Configuration api;
        api.apiBaseURL = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(deadPort));
        client = std::make_unique<DravikClient>(
            api, []() -> QCoro::Task<QString> { co_return QStringLiteral("t"); }, nam, std::nullopt, std::nullopt, [] {}, offline,
            clientClock);
        RecordingCoordinator::Platform platform;
        platform.wallClock = &clock;
        platform.monotonicClock = &clock;
        platform.socketClock = &socketClock;
        platform.offlineSimulation = &offline;
        // Drops each retry, so none starts at a moment the test did not choose.
        platform.scheduleRetry = [](double, std::function<void()>) {};
        const quint16 port = deadPort;
        platform.configuration = [port](OrvaneEnvironment) {
            Configuration c;
            c.socketURL = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
            c.frontendURL = QUrl(QStringLiteral("https://app.orvane.example"));
            return c;
        };
        coordinator = std::make_unique<RecordingCoordinator>(
            client.get(), provider, [this](const QString& line) { logs << line; }, OrvaneEnvironment::local,
            [this]() -> QCoro::Task<QString> {
                if (tokenGate)
                    co_await tokenGate->next();
                co_return QStringLiteral("rec-token");
            },
            [] { return false; }, [] { return true; }, [this] { return queue; }, platform);
    }

    void TearDown() override
    {
        if (coordinator->hasActiveRecording())
            drive(coordinator->teardown());
    }

    template <typename T>
    T drive(QCoro::Task<T> task)
    {
        return driveOnClock(clock, std::move(task));
    }

    // Turns the event loop and the clock until the condition holds.
    bool advanceUntil(const std::function<bool()>& condition, int turns = 200)
    {
        // 200 turns of 100 ms come to 20 s of manual time for about a second of real waiting, 5 ms
        // a turn. The event loop turns before each step, so work set off by one step can settle
        // before the next.
        for (int turn = 0; turn < turns; ++turn) {
            if (waitUntil(condition, 5ms))
                return true;
            clock.advance(100ms);
        }
        return condition();
    }

    void start(const QString& input = kInput) { drive(coordinator->startCapture(u"ses-1"_s, input)); }
    // Needs a start first. The provider keeps the capture it made last, so a test can still
    // inspect it after a teardown.
    ToneCapture& capture() { return *provider->last; }
    const std::shared_ptr<SegmentPump>& segmentPump() const { return RecordingCoordinatorTestPeer::segmentPump(*coordinator); }
    const std::shared_ptr<DurableChunkSender>& chunkSender() const
    {
        return RecordingCoordinatorTestPeer::chunkSender(*coordinator);
    }
    // Runs without being given the manual clock, so feeding audio does not use up a timeout.
    void feed(double seconds) { runTask(capture().feed(seconds), 30s); }

    QStringList logsContaining(const QString& text) const
    {
        QStringList out;
        for (const auto& l : logs)
            if (l.contains(text))
                out << l;
        return out;
    }
};

// The prefix is the first eight characters of the input: 0123456789abcdef becomes 01234567, abc
// stays whole, and without an input there is none.
TEST_F(RecordingCoordinatorStateTest, PrefixesEveryLineWithTheLiveInput)
{
    struct Case {
        std::optional<QString> input;
        QString expected;
    };
    const std::array cases{
        Case{kInput, u"[rec 01234567] hello"_s},
        Case{QStringLiteral("abc"), u"[rec abc] hello"_s},
        Case{std::nullopt, u"hello"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // The start is held at the token so that the input is live while hello is logged.
        tokenGate = Channel<bool>();
        std::optional<QCoro::Task<void>> pending;
        if (c.input)
            pending = coordinator->startCapture(u"ses-1"_s, *c.input);
        // Removes what the start logged, since the whole list is compared next.
        logs.clear();
        coordinator->log(u"hello"_s);
        EXPECT_EQ(logs, QStringList{c.expected});
        tokenGate->finish();
        if (pending) {
            drive(std::move(*pending));
            drive(coordinator->teardown());
        }
        tokenGate.reset();
    }
}

TEST_F(RecordingCoordinatorStateTest, TellsWhetherTheCaptureIsAliveFromTheHeartbeat)
{
    EXPECT_FALSE(coordinator->isCaptureAlive(SystemClock::toDateTime(clock.now())));
    tokenGate = Channel<bool>();
    // Held at the token with no audio fed, so the heartbeat dates from the start and the clock has
    // not moved. The 42.5 is elapsed time handed in by the caller, which the coordinator counts on
    // from.
    auto pending = coordinator->startCapture(u"ses-1"_s, kInput, 42.5);
    EXPECT_EQ(coordinator->capturedElapsed(), 42.5);
    const QDateTime startedAt = SystemClock::toDateTime(clock.now());
    struct Case {
        int afterMs;
        bool alive;
    };
    // The limit is inclusive: 5000 ms after the last sign of life still counts as alive, 5100 ms
    // does not.
    for (const Case& c : std::array{Case{4000, true}, Case{5000, true}, Case{5100, false}}) {
        SCOPED_TRACE(c.afterMs);
        EXPECT_EQ(coordinator->isCaptureAlive(startedAt.addMSecs(c.afterMs)), c.alive);
    }
    // One operation at a time: the refusal names the one that holds the slot.
    EXPECT_EQ(coordinator->beginOperation(u"cancel"_s), RecordingActionOutcome::refused(u"busy:start"_s));
    EXPECT_EQ(coordinator->operationInFlight(), QStringLiteral("start"));
    tokenGate->finish();
    drive(std::move(pending));
    EXPECT_FALSE(coordinator->operationInFlight());
}

TEST_F(RecordingCoordinatorStateTest, ChangesTheCaptureModeOnlyWhenItCanBeApplied)
{
    int changed = 0;
    QObject::connect(coordinator.get(), &RecordingCoordinator::captureModeChanged, [&] { ++changed; });
    // Already the mode in force, so nothing is signalled.
    coordinator->setCaptureMode(CaptureSourceMode::both);
    EXPECT_EQ(changed, 0);
    coordinator->setCaptureMode(CaptureSourceMode::microphone);
    EXPECT_EQ(coordinator->captureMode(), CaptureSourceMode::microphone);
    EXPECT_EQ(changed, 1);

    start();
    EXPECT_EQ(provider->made.value(0), std::make_pair(CaptureSourceMode::microphone, true));
    EXPECT_EQ(logsContaining(u"capture started (48 kHz mono, mode=Mic, mic=systemets standard)"_s).size(), 1);
    // A live capture has the last word: when it rejects the mode, the coordinator logs that and
    // keeps the old one, so the two still agree.
    capture().rejectModes = true;
    coordinator->setCaptureMode(CaptureSourceMode::systemAudio);
    EXPECT_EQ(coordinator->captureMode(), CaptureSourceMode::microphone);
    EXPECT_EQ(logsContaining(u"setCaptureMode failed: mode rejected"_s).size(), 1);
    capture().rejectModes = false;
    coordinator->setCaptureMode(CaptureSourceMode::systemAudio);
    EXPECT_EQ(capture().modeSet, CaptureSourceMode::systemAudio);
    EXPECT_EQ(coordinator->captureMode(), CaptureSourceMode::systemAudio);
}

TEST_F(RecordingCoordinatorStateTest, AnOfflinePauseWithUnackedChunksWaitsAndAResumeCancelsIt)
{
    start();
    feed(2.2);
    ASSERT_TRUE(advanceUntil([&] { return coordinator->chunkCount() >= 2; }));
    // The pause holds locally at once; telling the server waits for the chunks, and a second
    // request meanwhile is a no-op.
    EXPECT_EQ(coordinator->setPaused(true).kind, RecordingActionOutcome::Kind::ok);
    EXPECT_EQ(coordinator->setPaused(true), RecordingActionOutcome::noop(u"already-paused"_s));
    EXPECT_FALSE(coordinator->operationInFlight());
    // The drain gives up after 5 s with chunks pending and no connection.
    QCoreApplication::processEvents();
    // The loop turned first so that the drain is already waiting when 6 s pass its 5 s limit; the
    // turn afterwards lets it act on that.
    clock.advance(6s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(coordinator->pauseEmitPending());
    EXPECT_TRUE(coordinator->isPaused());
    EXPECT_EQ(coordinator->lastStatus(), u"paused"_s);

    // The server never heard of a pause, so there is nothing to resume there: the segment stays
    // and no resume is owed. The next test takes the other branch, where the pause was emitted and
    // the segment moves on.
    const qint64 segment = segmentPump()->currentSegment();
    EXPECT_EQ(coordinator->setPaused(false),
              RecordingActionOutcome::ok(
                  {{u"isPaused"_s, u"false"_s}, {u"pauseEmitPending"_s, u"false"_s}, {u"resumeEmitPending"_s, u"false"_s}}));
    EXPECT_EQ(segmentPump()->currentSegment(), segment);
    EXPECT_EQ(
        logsContaining(u"resume inside the pause window — pause never reached the server; staying on this segment"_s).size(), 1);
    EXPECT_EQ(coordinator->setPaused(false), RecordingActionOutcome::noop(u"not-paused"_s));
    EXPECT_EQ(coordinator->lastStatus(), u"resumed"_s);
}

TEST_F(RecordingCoordinatorStateTest, AResumeAfterAnEmittedPauseWhileOfflineIsRememberedInTheQueue)
{
    start();
    // The queued recording exists with nothing pending: the drain completes,
    // so the pause is handed to the socket although it is down.
    queue->insertChunk(QueuedChunk{kInput, 0, 0, 1000, u"audio/mp4"_s, "x"}, QDateTime::currentDateTimeUtc());
    // Deleting the chunk leaves the recording's row behind, which is the state wanted here.
    queue->deleteChunk(kInput, 0, 0);
    EXPECT_EQ(coordinator->setPaused(true).kind, RecordingActionOutcome::Kind::ok);
    ASSERT_TRUE(advanceUntil([&] { return !coordinator->pauseEmitPending(); }));
    EXPECT_EQ(coordinator->setPaused(false),
              RecordingActionOutcome::ok(
                  {{u"isPaused"_s, u"false"_s}, {u"pauseEmitPending"_s, u"false"_s}, {u"resumeEmitPending"_s, u"true"_s}}));
    // Segment 0 ended with the emitted pause, so the resumed audio goes into segment 1.
    EXPECT_EQ(segmentPump()->currentSegment(), 1);
    EXPECT_EQ(logsContaining(u"resume decided offline — will push it on reconnect"_s).size(), 1);
    auto rows = queue->recordings();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].resumePending);

    // A new pause cancels the owed resume both in memory and in the queue row, so a reconnect has
    // no resume left to push for a paused recording.
    EXPECT_EQ(coordinator->setPaused(true).kind, RecordingActionOutcome::Kind::ok);
    EXPECT_FALSE(coordinator->resumeEmitPending());
    EXPECT_FALSE(queue->recordings().value(0).resumePending);
}

TEST_F(RecordingCoordinatorStateTest, AStopDuringThePauseDrainMakesTheDelayedPauseSkipAndDefersOffline)
{
    start();
    feed(2.2);
    ASSERT_TRUE(advanceUntil([&] { return coordinator->chunkCount() >= 2; }));
    EXPECT_EQ(coordinator->setPaused(true).kind, RecordingActionOutcome::Kind::ok);
    QCoreApplication::processEvents();
    // The two chunks are still pending, so the pause has not been emitted when the stop comes. The
    // stop clears it and, without a network, marks the row for finalizing later.
    drive(coordinator->stop());
    EXPECT_TRUE(logsContaining(u"socket emit: pause"_s).isEmpty());
    EXPECT_FALSE(coordinator->pauseEmitPending());
    EXPECT_FALSE(coordinator->isPaused());
    EXPECT_EQ(coordinator->lastStatus(), u"opptaket fullføres når nettet er tilbake"_s);
    EXPECT_EQ(queue->recordings().value(0).status, QueuedRecordingStatus::pendingFinalize);
}

TEST_F(RecordingCoordinatorStateTest, SwitchesTheMicrophoneOnlyWhereTheModeHasOne)
{
    struct Case {
        const char* name;
        CaptureSourceMode mode;
        // Empty means the system's default device, logged as uid=default.
        std::optional<QString> uid;
        // What the provider reports as the selected device's name; empty falls back to the words
        // for the default device.
        std::optional<QString> providerName;
        bool fails;
        QString logText;
        // Empty means the status is expected to stay as it was.
        QString status;
    };
    const std::array cases{
        Case{"system audio only", CaptureSourceMode::systemAudio, QStringLiteral("usb-1"), std::nullopt, false,
             u"mic switch ignored — mode System has no microphone source"_s, u""_s},
        Case{"default device", CaptureSourceMode::both, std::nullopt, std::nullopt, false,
             u"switching mic device → systemets standard (uid=default, mode=Begge)"_s,
             u"mikrofon byttet til systemets standard"_s},
        Case{"named device", CaptureSourceMode::microphone, QStringLiteral("usb-1"), QStringLiteral("USB Mic"), false,
             u"mic device switch complete → USB Mic"_s, u"mikrofon byttet til USB Mic"_s},
        Case{"switch fails", CaptureSourceMode::both, QStringLiteral("usb-1"), QStringLiteral("USB Mic"), true,
             u"⚠ mic device switch failed: device vanished — recording continues; mic may be silent until you pick "_s
             "another device or stop/start",
             u"mikrofonbytte feilet — sjekk mikrofon"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coordinator->setCaptureMode(c.mode);
        start();
        logs.clear();
        provider->selectedName = c.providerName;
        provider->switchFails = c.fails;
        const int switchesBefore = provider->switches;
        const QString statusBefore = coordinator->lastStatus();
        coordinator->switchMicrophone(c.uid);
        EXPECT_EQ(logsContaining(c.logText).size(), 1) << logs.join(u"\n"_s).toStdString();
        EXPECT_EQ(coordinator->lastStatus(), c.status.isEmpty() ? statusBefore : c.status);
        // A failed switch still counts as one attempt; with system audio only, the provider is not
        // asked at all.
        EXPECT_EQ(provider->switches - switchesBefore, c.mode == CaptureSourceMode::systemAudio ? 0 : 1);
        drive(coordinator->teardown());
    }
}

TEST_F(RecordingCoordinatorStateTest, TeardownReleasesEverythingButKeepsWhatTheViewsShow)
{
    start();
    EXPECT_EQ(coordinator->setPaused(true).kind, RecordingActionOutcome::Kind::ok);
    drive(coordinator->teardown());
    EXPECT_FALSE(coordinator->hasActiveRecording());
    EXPECT_FALSE(coordinator->socket());
    EXPECT_FALSE(coordinator->capture());
    EXPECT_FALSE(chunkSender());
    EXPECT_FALSE(segmentPump());
    EXPECT_FALSE(coordinator->pauseEmitPending());
    // Unlike the pending emit, the paused flag survives, since the views still show it.
    EXPECT_TRUE(coordinator->isPaused());
    EXPECT_EQ(capture().stopCalls, 1);
}

TEST_F(RecordingCoordinatorStateTest, PauseOnQuitStopsTheCaptureAndLeavesTheRecordingAndQueue)
{
    // With no recording there is nothing to pause and nothing is logged.
    drive(coordinator->pauseForTermination());
    EXPECT_TRUE(logs.isEmpty());
    start();
    feed(1.2);
    ASSERT_TRUE(advanceUntil([&] { return coordinator->chunkCount() >= 1; }));
    const auto rowsBefore = queue->recordings();
    drive(coordinator->pauseForTermination());
    EXPECT_TRUE(capture().stopFinished);
    EXPECT_EQ(logsContaining(u"app will terminate — pausing input "_s + kInput + u" via REST"_s).size(), 1);
    // The REST call finds no server; the failure is logged, not thrown, and the recording and its
    // rows stay as they were.
    EXPECT_EQ(logsContaining(u"pause on quit failed: "_s).size(), 1);
    EXPECT_TRUE(coordinator->hasActiveRecording());
    EXPECT_EQ(queue->recordings(), rowsBefore);
}

TEST_F(RecordingCoordinatorStateTest, ARemoteEndTearsDownLocallyWithTheServersStatus)
{
    start();
    int finishing = 0;
    coordinator->onFinishing = [&] { ++finishing; };
    // The status handed in is shown in brackets, and the finishing callback is told once.
    drive(coordinator->teardownLocally(u"processing"_s));
    EXPECT_EQ(coordinator->lastStatus(), u"opptak stoppet fra web (processing)"_s);
    EXPECT_EQ(finishing, 1);
    EXPECT_FALSE(coordinator->hasActiveRecording());
    EXPECT_TRUE(capture().stopFinished);
}

} // namespace
