// A sound server that hangs (stopped, not killed) during a recording, on a
// PulseAudio daemon of the test's own: the thread that runs the views keeps
// answering, the recording still stops, the hang is told while it lasts,
// and nothing the server held back meanwhile is lost.
#include "OrvaneDesktopAudioCore/Capture/CaptureSession.h"
#include "OrvaneDesktopAudioCore/Devices/AudioDeviceListObserver.h"
#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingDetector.h"
#include "OrvaneDesktopAudioCore/SoundServer/CoreAudioError.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerConnection.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerError.h"
#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"
#include "OrvanePlatform/ManualClock.h"
#include "support/DriveOnClock.h"
#include "support/RunTask.h"

#include <QTimer>

#include <pulse/def.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// The longest time the event loop of this thread went without turning: a
// timer that asks for a turn every few milliseconds notes how late it came.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const Steady::time_point now = Steady::now();
            m_longest = std::max(m_longest, std::chrono::duration_cast<std::chrono::milliseconds>(now - m_last - interval));
            m_last = now;
        });
        m_last = Steady::now();
        m_timer.start();
    }

    std::chrono::milliseconds longest() const { return m_longest; }

private:
    static constexpr std::chrono::milliseconds interval{5};
    QTimer m_timer;
    Steady::time_point m_last;
    std::chrono::milliseconds m_longest{0};
};

// What a capture session needs to run its first-frames check and route
// restarts on the test's clocks.
CaptureSession::Dependencies onClocks(ManualClock& firstFrames, ManualClock& routeRestart)
{
    CaptureSession::Dependencies dependencies;
    dependencies.firstFramesClock = &firstFrames;
    dependencies.routeRestartClock = &routeRestart;
    return dependencies;
}

// SIGCONT follows the SIGSTOP whatever the test meets in between.
class HungServer {
public:
    explicit HungServer(test::PrivateSoundServer& server) : m_server(server) { m_server.pause(); }
    ~HungServer() { m_server.resume(); }
    HungServer(const HungServer&) = delete;
    HungServer& operator=(const HungServer&) = delete;

private:
    test::PrivateSoundServer& m_server;
};

TEST(SoundServerHangTest, AServerThatStopsAnsweringCountsAsLostAndIsReachedAgainOnceItAnswers)
{
    test::PrivateSoundServer server;
    server.use();
    SoundServerConnection connection;
    std::atomic<int> lostWith{PA_OK};
    connection.setOnLost([&](int code) { lostWith = code; });
    {
        HungServer hung(server);
        try {
            connection.serverDefaults();
            ADD_FAILURE() << "a hung server answered";
        } catch (const CoreAudioError& error) {
            EXPECT_EQ(error.status(), -PA_ERR_TIMEOUT);
        }
        EXPECT_EQ(lostWith, PA_ERR_TIMEOUT);
        EXPECT_FALSE(connection.isConnected());
        try {
            SoundServerConnection another;
            ADD_FAILURE() << "connected to a hung server";
        } catch (const SoundServerError& error) {
            EXPECT_EQ(error.code(), PA_ERR_TIMEOUT);
        }
    }
    SoundServerConnection again;
    EXPECT_FALSE(again.serverDefaults().defaultSinkName.isEmpty());
}

TEST(SoundServerHangTest, TheEventLoopKeepsTurningWhileTheSoundServerHangsAndStopEndsTheRecording)
{
    test::PrivateSoundServer server;
    server.use();
    test::AudioFiles files;

    // What asks the server on this thread while a recording runs: the
    // meeting detector's scans, the device list, the capture's own recovery.
    ManualClock detectorClock;
    QStringList detectorLog;
    MeetingDetector detector(KnownMeetingApp::defaults(), 1.0, 2.0, MeetingDetector::Dependencies{&detectorClock, {}});
    detector.start([](const MeetingDetectorEvent&) {}, [&](const QString& line) { detectorLog << line; });
    const auto scans = [&] {
        return std::count_if(detectorLog.begin(), detectorLog.end(),
                             [](const QString& line) { return line.startsWith(QStringLiteral("meeting-detector scan:")); });
    };
    AudioDeviceListObserver observer;
    observer.start([] {});

    ManualClock firstFrames;
    ManualClock routeRestart;
    CaptureSession session(64000, CaptureSourceMode::both, nullptr, std::nullopt, false, 48000, 30, 0.005f,
                           onClocks(firstFrames, routeRestart));
    int segments = 0;
    const auto take = [&] {
        while (auto segment = session.segments().tryNext())
            ++segments;
        while (session.diagnostics().tryNext()) {}
    };
    session.start();
    test::Player tone(files.tone(1000, 60.0, 0.4), QStringLiteral("mic_feed"));
    ASSERT_TRUE(test::waitUntil([&] { return take(), segments >= 3; }, 30s));

    StallMeter meter;
    {
        HungServer hung(server);
        // Twenty seconds of a hung server, scanned again and again: each scan
        // meets the hang without an answer.
        const Steady::time_point end = Steady::now() + 20s;
        while (Steady::now() < end) {
            const auto before = scans();
            // The scans run on the detector's manual clock; what they wait
            // for runs on this thread's loop in between.
            ASSERT_TRUE(test::stepUntil(
                detectorClock, [&] { return take(), scans() > before; }, 5s))
                << "a scan never ended";
        }
        firstFrames.advance(2s);
        EXPECT_NO_THROW(test::runTask(session.stop(), 30s)) << "the recording did not stop while the server hung";
    }
    take();
    // Far under the hang; above what one bounded wait and a busy machine
    // take together.
    EXPECT_LT(meter.longest(), 10 * SoundServerConnection::replyBound)
        << "the event loop stood still for " << meter.longest().count() << " ms";
    std::cout << "longest stall of the event loop: " << meter.longest().count() << " ms\n";

    // The hang counted as a lost server: the detector reaches it again.
    EXPECT_TRUE(test::waitUntil(
        [&] { return detectorLog.contains(QStringLiteral("meeting-detector: sound server reached again")); }, 30s))
        << detectorLog.join(u'\n').toStdString();
    detector.stop();
    observer.stop();
}

// The sound server hangs for twenty seconds of a recording. Its record
// streams bring nothing meanwhile, which the capture says as it says a gone
// server; once it answers again it hands over what it held back at once, and
// every second of it reaches the recording once and in order: the
// microphone hears a clock tone throughout.
TEST(SoundServerHangTest, AStallIsToldWhileItLastsAndEverySecondComesOutOnceInOrder)
{
    test::PrivateSoundServer server;
    server.use();
    constexpr int clockSeconds = 30;
    test::ClockMicrophone clock(clockSeconds);
    ManualClock firstFrames;
    ManualClock routeRestart;
    CaptureSession session(64000, CaptureSourceMode::both, nullptr, std::nullopt, false, 48000, 30, 0.005f,
                           onClocks(firstFrames, routeRestart));
    std::vector<FMP4AACEncoder::Segment> segments;
    QStringList log;
    const auto take = [&] {
        while (auto segment = session.segments().tryNext())
            segments.push_back(std::move(*segment));
        while (auto event = session.diagnostics().tryNext())
            log << event->message;
    };
    const auto told = [&] { return take(), session.sourceHealth().soundServerLost; };
    session.start();
    clock.start();
    ASSERT_TRUE(test::waitUntil([&] { return take(), session.micSamplesFed() >= 10 * 48000; }, 30s));
    EXPECT_FALSE(told());
    {
        HungServer hung(server);
        const Steady::time_point stalledAt = Steady::now();
        ASSERT_TRUE(test::waitUntil(told, 20s)) << "the stall was not told";
        // And it stays told to the end of the stall.
        bool untold = false;
        test::waitUntil([&] { return untold = untold || !told(), Steady::now() >= stalledAt + 20s; }, 30s);
        EXPECT_FALSE(untold) << "the stall was told only for a while";
    }
    ASSERT_TRUE(test::waitUntil([&] { return !told(); }, 30s)) << "still told after the server answered again";
    ASSERT_TRUE(test::waitUntil([&] { return take(), clock.waitForEnd(0); }, 60s));
    firstFrames.advance(2s);
    test::runTask(session.stop(), 60s);
    take();

    QByteArray file;
    for (const auto& segment : segments)
        file += segment.data;
    const std::vector<float> decoded = test::decodeMP4(file);
    const std::vector<test::HeardSecond> heard = test::clockSecondsHeard(decoded, clockSeconds);
    QStringList shown;
    for (const auto& second : heard)
        shown << QStringLiteral("%1×%2").arg(second.second).arg(second.quarters);
    const std::string trace = shown.join(u' ').toStdString() + "\n" + log.join(u'\n').toStdString();
    ASSERT_EQ(int(heard.size()), clockSeconds) << trace;
    for (int k = 0; k < clockSeconds; ++k) {
        EXPECT_EQ(heard[std::size_t(k)].second, k) << trace;
        // Four quarters a second; a quarter more at either side of a piece
        // that does not start on the quarter, none of it twice.
        EXPECT_GE(heard[std::size_t(k)].quarters, 3) << "second " << k << "\n" << trace;
        EXPECT_LE(heard[std::size_t(k)].quarters, 6) << "second " << k << "\n" << trace;
    }
}

} // namespace
} // namespace orvane
