// The faults a laptop's sound server meets during a meeting, on a PulseAudio
// daemon of the test's own: the server killed and started again, and the
// microphone's source removed (with only monitors left) and returned.
#include "OrvaneDesktopAudioCore/Capture/CaptureSession.h"
#include "OrvaneDesktopAudioCore/Capture/MicrophoneCapture.h"
#include "OrvaneDesktopAudioCore/Devices/AudioDeviceListObserver.h"
#include "OrvaneDesktopAudioCore/Devices/AudioInputDevices.h"
#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingDetector.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerConnection.h"
#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"
#include "OrvanePlatform/ManualClock.h"
#include "support/DriveOnClock.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>
#include <pulse/pulseaudio.h>

#include <array>
#include <functional>
#include <stdexcept>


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

// A capture session of both sources, on clocks the test moves, and what it
// handed out so far.
struct SessionRecording {
    ManualClock firstFrames;
    ManualClock routeRestart;
    CaptureSession session{64000,
                           CaptureSourceMode::both,
                           nullptr,
                           std::nullopt,
                           false,
                           48000,
                           30,
                           0.005f,
                           CaptureSession::Dependencies{.firstFramesClock = &firstFrames, .routeRestartClock = &routeRestart}};
    std::vector<FMP4AACEncoder::Segment> segments;
    std::vector<CaptureDiagnosticEvent> events;

    void take()
    {
        while (auto segment = session.segments().tryNext())
            segments.push_back(std::move(*segment));
        while (auto event = session.diagnostics().tryNext())
            events.push_back(std::move(*event));
    }
    bool logged(const QString& text)
    {
        take();
        return std::any_of(events.begin(), events.end(), [&](const auto& e) { return e.message.contains(text); });
    }
    std::string log() const
    {
        QStringList lines;
        for (const auto& event : events)
            lines << event.message;
        return lines.join(u'\n').toStdString();
    }
    void stop()
    {
        firstFrames.advance(2s);
        test::runTask(session.stop(), 60s);
        take();
    }
};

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

    SessionRecording recording;
    CaptureSession& session = recording.session;
    std::vector<FMP4AACEncoder::Segment>& segments = recording.segments;
    const auto take = [&] { recording.take(); };
    const auto logged = [&](const QString& text) { return recording.logged(text); };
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
    // The loss and the reconnect are two lines.
    EXPECT_TRUE(logged(QStringLiteral("system: ✗ system tap stopped unexpectedly: ")));
    EXPECT_TRUE(logged(QStringLiteral("system: reconnecting when the sound server returns")));
    EXPECT_FALSE(logged(QStringLiteral(" — reconnecting when the sound server returns")));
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
    recording.stop();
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
    // Nor does a restart make a monitor the microphone; it fails, and the
    // capture goes on waiting.
    EXPECT_THROW(mic.restart(std::nullopt), MicrophoneCapture::CaptureError);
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
    try {
        mic.restart(device);
        ADD_FAILURE() << "a restart without a sound server succeeded";
    } catch (const MicrophoneCapture::CaptureError& error) {
        // Which step meets the dead server first depends on how soon the
        // connection hears of it: choosing the source or starting its stream.
        using Kind = MicrophoneCapture::CaptureError::Kind;
        EXPECT_TRUE(error.kind() == Kind::engineStart || error.kind() == Kind::setDeviceFailed)
            << error.description().toStdString();
    }
    EXPECT_FALSE(log.contains(QStringLiteral("restart: complete"))) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(mic.soundServerLost());

    server.start();
    ASSERT_TRUE(test::waitUntil([&] { return !mic.soundServerLost() && mic.currentDevice(); }, 30s))
        << log.lines().join(u'\n').toStdString();
    EXPECT_GT(test::toneLevel(recordedWhilePlaying(mic, files.tone(700, 1.5, 0.4)), 700), 0.05)
        << "no microphone after the server returned";
    mic.stop();
}

// Record streams of the test's own on a source until the server takes no
// more, so that a stream opened on it next fails to start, as on a source
// that refuses. They go with the object.
class FullSource {
public:
    explicit FullSource(const QString& source) : m_connection(QStringLiteral("Orvane test filler"))
    {
        SoundServerConnection::Lock lock(m_connection);
        const QByteArray name = source.toUtf8();
        const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, 48000, 1};
        for (;;) {
            pa_stream* stream = pa_stream_new(m_connection.context(), "filler", &format, nullptr);
            if (!stream)
                throw std::runtime_error("no stream");
            pa_stream_set_state_callback(
                stream, [](pa_stream*, void* connection) { static_cast<SoundServerConnection*>(connection)->signal(); },
                &m_connection);
            pa_stream_state_t state = PA_STREAM_FAILED;
            // Not moved along when the default input changes, as the server
            // would move them otherwise, and fill the next source as well.
            const auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE);
            if (pa_stream_connect_record(stream, name.constData(), nullptr, flags) == 0) {
                const auto deadline = SoundServerConnection::deadlineIn(SoundServerConnection::streamStartBound);
                while ((state = pa_stream_get_state(stream)) != PA_STREAM_READY && PA_STREAM_IS_GOOD(state))
                    if (!m_connection.wait(deadline))
                        break;
            }
            if (state != PA_STREAM_READY) {
                pa_stream_set_state_callback(stream, nullptr, nullptr);
                pa_stream_unref(stream);
                break;
            }
            m_streams.push_back(stream);
        }
        if (m_streams.empty())
            throw std::runtime_error("the source took no stream at all");
    }
    ~FullSource() { release(); }

    void release()
    {
        SoundServerConnection::Lock lock(m_connection);
        for (pa_stream* stream : m_streams) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        m_streams.clear();
    }

private:
    SoundServerConnection m_connection;
    std::vector<pa_stream*> m_streams;
};

// The default input changes during a recording and the microphone is
// restarted on it, but the new source does not start. The microphone must
// not stay silent for the rest of the recording: the views learn that it is
// missing, and the capture takes a microphone as soon as one starts.
TEST_F(SoundServerFaultsTest, AMicrophoneWhoseNewSourceDoesNotStartIsMissingUntilOneStartsInTheSameRecording)
{
    struct Case {
        const char* name;
        // Offers a working microphone; the failed source's filler is given.
        std::function<void(FullSource&, std::vector<std::unique_ptr<test::LoadedModule>>&)> offer;
    };
    const std::array cases{
        Case{"the new source starts after all", [](FullSource& full, auto&) { full.release(); }},
        Case{"another source becomes the default",
             [](FullSource&, auto& modules) {
                 modules.push_back(std::make_unique<test::LoadedModule>(
                     QStringList{QStringLiteral("module-remap-source"), QStringLiteral("master=mic_feed.monitor"),
                                 QStringLiteral("source_name=desk_mic"), QStringLiteral("channels=1"),
                                 QStringLiteral("channel_map=mono")}));
                 test::pactl({QStringLiteral("set-default-source"), QStringLiteral("desk_mic")});
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::pactl({QStringLiteral("set-default-source"), QStringLiteral("virtual_mic")});
        SessionRecording recording;
        CaptureSession& session = recording.session;
        session.start();
        ASSERT_TRUE(test::waitUntil([&] { return session.micSamplesFed() > 0; }, 30s));

        // A headset comes and becomes the default input, but its source takes
        // no stream of ours.
        std::vector<std::unique_ptr<test::LoadedModule>> modules;
        modules.push_back(std::make_unique<test::LoadedModule>(
            QStringList{QStringLiteral("module-remap-source"), QStringLiteral("master=mic_feed.monitor"),
                        QStringLiteral("source_name=headset_mic"), QStringLiteral("channels=1"),
                        QStringLiteral("channel_map=mono")}));
        FullSource full(QStringLiteral("headset_mic"));
        test::pactl({QStringLiteral("set-default-source"), QStringLiteral("headset_mic")});
        ASSERT_TRUE(test::waitUntil([&] { return recording.logged(QStringLiteral("audio route changed — debouncing")); }, 30s))
            << recording.log();
        recording.routeRestart.advance(1s);
        ASSERT_TRUE(recording.logged(QStringLiteral("mic capture restart failed: record stream start failed: ")))
            << recording.log();
        EXPECT_EQ(session.sourceHealth(), (CaptureSourceHealth{.microphoneMissing = true}));
        // Nor does the user's own switch to it pass for done.
        EXPECT_THROW(session.switchMicrophone(std::nullopt), MicrophoneCapture::CaptureError);
        EXPECT_FALSE(recording.logged(QStringLiteral("mic capture restarted successfully")));
        EXPECT_FALSE(recording.logged(QStringLiteral("mic device switch complete")));
        // It keeps trying the source, and keeps telling while it refuses.
        ASSERT_TRUE(test::waitUntil(
            [&] { return recording.logged(QStringLiteral("mic: engine.start() recovery failed: ")); }, 30s))
            << recording.log();
        EXPECT_TRUE(session.sourceHealth().microphoneMissing);

        // A working microphone is offered: the recording has it again. A
        // route change it brings is restarted on once its debounce is over.
        c.offer(full, modules);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                if (recording.routeRestart.pendingAlarms() > 0)
                    recording.routeRestart.advance(1s);
                return recording.take(), !session.sourceHealth().microphoneMissing;
            },
            30s))
            << recording.log();
        const int beforeTone = mediaSegments(recording.segments);
        {
            test::Player tone(files.tone(1000, 3.0, 0.4), QStringLiteral("mic_feed"));
            ASSERT_TRUE(test::waitUntil([&] { return recording.take(), tone.waitForEnd(0); }, 30s));
        }
        recording.stop();
        EXPECT_GE(mediaSegments(recording.segments), beforeTone + 2);
        const std::vector<float> decoded = decode(recording.segments);
        ASSERT_GT(decoded.size(), std::size_t(48000 * 3));
        const std::span<const float> lastTwoSeconds(decoded.data() + decoded.size() - 48000 * 2, 48000 * 2);
        EXPECT_GT(test::toneLevelAcrossJumps(lastTwoSeconds, 1000), 0.05) << "no microphone after a working one came";
    }
}

// No microphone at all, only monitors: a monitor is never taken for the
// microphone, so a start fails, and the capture that needs it does not start.
TEST_F(SoundServerFaultsTest, AStartWithOnlyMonitorsLeftFails)
{
    test::pactl({QStringLiteral("unload-module"),
                 moduleIndex(QStringLiteral("module-remap-source"), QStringLiteral("source_name=virtual_mic"))});
    ASSERT_FALSE(sourceIndex(QStringLiteral("virtual_mic")));

    test::LogRecorder log;
    MicrophoneCapture mic(std::nullopt, 48000, false);
    mic.setLogger(log.logger());
    try {
        mic.start();
        ADD_FAILURE() << "the microphone started with only monitors";
    } catch (const MicrophoneCapture::CaptureError& error) {
        // Which step meets the dead server first depends on how soon the
        // connection hears of it: choosing the source or starting its stream.
        using Kind = MicrophoneCapture::CaptureError::Kind;
        EXPECT_TRUE(error.kind() == Kind::engineStart || error.kind() == Kind::setDeviceFailed)
            << error.description().toStdString();
    }
    EXPECT_TRUE(test::sourceOutputIndexes().isEmpty()) << "a stream records from a monitor";
    EXPECT_FALSE(mic.microphoneMissing());
    EXPECT_FALSE(log.contains(QStringLiteral("engine.start() returned"))) << log.lines().join(u'\n').toStdString();
    mic.stop();
    EXPECT_TRUE(mic.stream().isFinished());

    SessionRecording recording;
    EXPECT_THROW(recording.session.start(), MicrophoneCapture::CaptureError);
    recording.stop();
    EXPECT_TRUE(test::sourceOutputIndexes().isEmpty());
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
