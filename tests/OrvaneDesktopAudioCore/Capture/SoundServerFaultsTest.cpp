// The faults a laptop's sound server meets during a meeting, on a PulseAudio
// daemon of the test's own: the server killed and started again, and the
// microphone's source removed (with only monitors left) and returned.
#include "OrvaneDesktopAudioCore/Capture/CaptureSession.h"
#include "OrvaneDesktopAudioCore/Capture/MicrophoneCapture.h"
#include "OrvaneDesktopAudioCore/Devices/AudioDeviceListObserver.h"
#include "OrvaneDesktopAudioCore/Devices/AudioInputDevices.h"
#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingDetector.h"
#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"
#include "OrvanePlatform/ManualClock.h"
#include "support/DriveOnClock.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>


namespace orvane {
namespace {

using namespace std::chrono_literals;

const QStringList virtualMicModule{QStringLiteral("module-remap-source"), QStringLiteral("master=mic_feed.monitor"),
                                   QStringLiteral("source_name=virtual_mic"), QStringLiteral("channels=1"),
                                   QStringLiteral("channel_map=mono"),
                                   QStringLiteral("source_properties=device.description=VirtualMic")};

std::optional<std::uint32_t> sourceIndex(const QString& name)
{
    const QString listing = test::pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        if (line.section(QLatin1Char('\t'), 1, 1) == name)
            return line.section(QLatin1Char('\t'), 0, 0).toUInt();
    }
    return std::nullopt;
}

QString moduleIndex(const QString& moduleName, const QString& argumentFragment)
{
    const QString listing = test::pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")});
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        if (line.section(QLatin1Char('\t'), 1, 1) == moduleName && line.contains(argumentFragment))
            return line.section(QLatin1Char('\t'), 0, 0);
    }
    return {};
}

std::vector<float> decode(const std::vector<FMP4AACEncoder::Segment>& segments)
{
    QByteArray file;
    for (const auto& segment : segments)
        file += segment.data;
    return test::decodeMP4(file);
}

int mediaSegments(const std::vector<FMP4AACEncoder::Segment>& segments)
{
    return int(std::count_if(segments.begin(), segments.end(),
                             [](const auto& s) { return s.kind == FMP4AACEncoder::Segment::Kind::media; }));
}

// What the microphone records, from now on, while a tone plays into its feed.
std::vector<float> recordedWhilePlaying(MicrophoneCapture& mic, const QString& tone)
{
    while (mic.stream().tryNext()) {
    }
    std::vector<float> samples;
    test::Player player(tone, QStringLiteral("mic_feed"));
    EXPECT_TRUE(test::waitUntil(
        [&] {
            while (auto frame = mic.stream().tryNext()) {
                const float* data = frame->buffer.floatChannelData(0);
                samples.insert(samples.end(), data, data + frame->buffer.frameLength());
            }
            return player.waitForEnd(0);
        },
        30s))
        << "the tone did not end";
    return samples;
}

class SoundServerFaultsTest : public ::testing::Test {
protected:
    void SetUp() override { server.use(); }

    test::PrivateSoundServer server;
    test::AudioFiles files;
};

TEST_F(SoundServerFaultsTest, ACaptureGoesOnInTheSameStreamWhenTheSoundServerIsKilledAndStartedAgain)
{
    int deviceListChanges = 0;
    AudioDeviceListObserver observer;
    observer.start([&] { ++deviceListChanges; });

    ManualClock firstFrames;
    ManualClock routeRestart;
    CaptureSession::Dependencies dependencies;
    dependencies.firstFramesClock = &firstFrames;
    dependencies.routeRestartClock = &routeRestart;
    CaptureSession session(64000, CaptureSourceMode::both, nullptr, std::nullopt, false, 48000, 30, 0.005f, dependencies);
    std::vector<FMP4AACEncoder::Segment> segments;
    std::vector<CaptureDiagnosticEvent> events;
    const auto take = [&] {
        while (auto segment = session.segments().tryNext())
            segments.push_back(std::move(*segment));
        while (auto event = session.diagnostics().tryNext())
            events.push_back(std::move(*event));
    };
    const auto logged = [&](const QString& text) {
        take();
        return std::any_of(events.begin(), events.end(), [&](const auto& e) { return e.message.contains(text); });
    };
    session.start();
    {
        test::Player tone(files.tone(1000, 3.0, 0.4), QStringLiteral("mic_feed"));
        ASSERT_TRUE(test::waitUntil([&] { return take(), mediaSegments(segments) >= 2; }, 30s));
    }
    EXPECT_EQ(session.sourceHealth(), CaptureSourceHealth{});

    server.kill();
    ASSERT_TRUE(test::waitUntil([&] { return take(), session.sourceHealth().soundServerLost; }, 30s));
    const int changesBeforeReturn = deviceListChanges;
    server.start();
    ASSERT_TRUE(test::waitUntil([&] { return take(), !session.sourceHealth().soundServerLost; }, 30s))
        << "the capture did not reconnect";
    // Each side clears its flag a moment before it says so in the log.
    EXPECT_TRUE(test::waitUntil(
        [&] { return logged(QStringLiteral("mic: sound server is back — reopening the microphone")); }, 10s));
    EXPECT_TRUE(test::waitUntil([&] { return logged(QStringLiteral("system: system tap reconnected")); }, 10s));
    EXPECT_FALSE(logged(QStringLiteral("recovery failed")));
    // The device list is read again: the restarted server numbers its
    // devices anew.
    EXPECT_TRUE(test::waitUntil([&] { return deviceListChanges > changesBeforeReturn; }, 30s));

    // The same streams carry what is recorded after the return.
    const int beforeReturn = mediaSegments(segments);
    {
        test::Player tone(files.tone(1000, 3.0, 0.4), QStringLiteral("mic_feed"));
        test::Player system(files.tone(440, 3.0, 0.4), QStringLiteral("speakers"));
        ASSERT_TRUE(test::waitUntil([&] { return take(), tone.waitForEnd(0) && system.waitForEnd(0); }, 30s));
    }
    firstFrames.advance(2s);
    test::runTask(session.stop(), 60s);
    take();
    EXPECT_GE(mediaSegments(segments), beforeReturn + 2);
    ASSERT_EQ(segments.front().kind, FMP4AACEncoder::Segment::Kind::initialization);
    EXPECT_EQ(std::count_if(segments.begin(), segments.end(),
                            [](const auto& s) { return s.kind == FMP4AACEncoder::Segment::Kind::initialization; }),
              1);
    const std::vector<float> decoded = decode(segments);
    ASSERT_GT(decoded.size(), std::size_t(48000 * 3));
    const std::span<const float> lastTwoSeconds(decoded.data() + decoded.size() - 48000 * 2, 48000 * 2);
    EXPECT_GT(test::toneLevelAcrossJumps(lastTwoSeconds, 1000), 0.05) << "no microphone after the return";
    EXPECT_GT(test::toneLevelAcrossJumps(lastTwoSeconds, 440), 0.05) << "no system audio after the return";
    observer.stop();
}

TEST_F(SoundServerFaultsTest, TheMicrophoneWaitsInsteadOfRecordingAMonitorAndTakesTheInputWhenItReturns)
{
    test::LogRecorder log;
    MicrophoneCapture mic(std::nullopt, 48000, false);
    mic.setLogger(log.logger());
    mic.start();
    ASSERT_EQ(mic.currentDevice(), sourceIndex(QStringLiteral("virtual_mic")));
    EXPECT_FALSE(mic.microphoneMissing());

    // The microphone goes; the server falls back to a monitor as its default.
    const QString module = moduleIndex(QStringLiteral("module-remap-source"), QStringLiteral("source_name=virtual_mic"));
    ASSERT_FALSE(module.isEmpty());
    test::pactl({QStringLiteral("unload-module"), module});
    ASSERT_TRUE(test::waitUntil([&] { return mic.microphoneMissing(); }, 30s)) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(test::sourceOutputIndexes().isEmpty()) << "a stream still records from a monitor";
    EXPECT_FALSE(mic.currentDevice());
    EXPECT_FALSE(mic.stream().isFinished());
    // Nor does a restart make a monitor the microphone.
    mic.restart(std::nullopt);
    EXPECT_TRUE(mic.microphoneMissing());
    EXPECT_TRUE(test::sourceOutputIndexes().isEmpty());
    EXPECT_EQ(AudioInputDevices::defaultInputDeviceID(), 0u);
    EXPECT_FALSE(AudioInputDevices::defaultInputDeviceUID());

    // It returns: the capture takes it, and its frames come in the same stream.
    test::LoadedModule returned(virtualMicModule);
    ASSERT_TRUE(test::waitUntil([&] { return !mic.microphoneMissing(); }, 30s)) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(mic.currentDevice(), sourceIndex(QStringLiteral("virtual_mic")));
    EXPECT_GT(test::toneLevel(recordedWhilePlaying(mic, files.tone(700, 1.5, 0.4)), 700), 0.05);
    EXPECT_TRUE(log.contains(QStringLiteral("⚠ no microphone left to record from")));
    mic.stop();
}

// A route change restarts the microphone; when the sound server dies at that
// moment, the restart must not leave the microphone off for good.
TEST_F(SoundServerFaultsTest, AMicrophoneRestartedWhileTheSoundServerIsGoneReturnsWithTheServer)
{
    test::LogRecorder log;
    MicrophoneCapture mic(std::nullopt, 48000, false);
    mic.setLogger(log.logger());
    mic.start();
    const auto device = mic.currentDevice();
    ASSERT_TRUE(device);

    server.kill();
    EXPECT_NO_THROW(mic.restart(device)) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(mic.soundServerLost());

    server.start();
    ASSERT_TRUE(test::waitUntil([&] { return !mic.soundServerLost() && mic.currentDevice(); }, 30s))
        << log.lines().join(u'\n').toStdString();
    EXPECT_GT(test::toneLevel(recordedWhilePlaying(mic, files.tone(700, 1.5, 0.4)), 700), 0.05)
        << "no microphone after the server returned";
    mic.stop();
}

TEST_F(SoundServerFaultsTest, AMeetingThatStartsAfterTheSoundServerRestartsIsStillDetected)
{
    ManualClock clock;
    std::vector<MeetingDetectorEvent> events;
    QStringList lines;
    MeetingDetector detector(KnownMeetingApp::defaults(), 1.0, 2.0, MeetingDetector::Dependencies{&clock, {}});
    detector.start([&](const MeetingDetectorEvent& event) { events.push_back(event); },
                   [&](const QString& line) { lines << line; });

    server.kill();
    server.start();

    test::FakeMeetingApp app({QStringLiteral("application.name=Zoom Meeting"), QStringLiteral("application.id=us.zoom.Zoom")});
    // The detector's scans run on its manual clock; the server's events and
    // the reconnection run on this thread's loop in between.
    ASSERT_TRUE(test::stepUntil(clock, [&] { return !events.empty(); }, 100ms)) << lines.join(u'\n').toStdString();
    EXPECT_EQ(events[0].kind, MeetingDetectorEvent::Kind::started);
    EXPECT_EQ(events[0].pid, app.pid());
    detector.stop();
}

} // namespace
} // namespace orvane
