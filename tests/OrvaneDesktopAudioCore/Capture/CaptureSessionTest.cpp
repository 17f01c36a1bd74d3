/*
 * Runs whole capture sessions against a live sound server and judges them by what they emit:
 * encoded segments, level readings and diagnostic messages. Tones are played into mic_feed and
 * speakers in real time, while the first-frames and route-restart delays run on clocks that move
 * only when a test advances them. Each test drains the session's channels on its own thread and
 * reads their contents as a growing history. Further tests cover calls made in the wrong state,
 * changes of the default input, a system source that cannot start, and what remains after a
 * session is stopped or dropped.
 */
#include "OrvaneDesktopAudioCore/Capture/CaptureSession.h"
#include "OrvaneDesktopAudioCore/Devices/AudioInputDevices.h"
#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"
#include "OrvanePlatform/ManualClock.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <array>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Kind = CaptureDiagnosticEvent::Kind;

// Drains a channel as it fills, on the test's thread.
template <typename T>
class Drain {
public:
    explicit Drain(Channel<T> channel) : m_channel(std::move(channel)) {}
    // Returns everything drained so far and not only what is new, so counts made on it are totals
    // since the Drain was created. The reference is to the member itself and shows later additions
    // too.
    std::vector<T>& take()
    {
        // Stops as soon as nothing is buffered and does not wait for more, so it can be called
        // inside a polling loop.
        while (auto value = m_channel.tryNext())
            m_values.push_back(std::move(*value));
        return m_values;
    }
    // A finished channel may still hold values, so take() has to run after the stop before this
    // can be true.
    bool ended() const { return m_channel.isFinished() && m_channel.bufferedCount() == 0; }

private:
    Channel<T> m_channel;
    std::vector<T> m_values;
};

// Joins the segments in the order they were emitted, which gives a playable file only with the
// initialization segment first. ffmpeg turns it into mono 32-bit floats at 48000 Hz, so an index
// divided by 48000 is a time in seconds.
std::vector<float> decode(const std::vector<FMP4AACEncoder::Segment>& segments)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.mp4"));
    QFile file(path);
    // The ASSERT macros return without a value and cannot be used in a function that returns
    // samples, hence EXPECT here.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    for (const auto& segment : segments)
        file.write(segment.data);
    file.close();
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-f"),
                  QStringLiteral("f32le"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                  QStringLiteral("48000"), QStringLiteral("-")});
    EXPECT_TRUE(ffmpeg.waitForFinished(60000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    // Four bytes make a sample, so 192000 bytes are 48000 samples, or one second. The division
    // drops an incomplete sample at the end.
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

bool containsMessage(const std::vector<CaptureDiagnosticEvent>& events, Kind kind, const QString& text)
{
    return std::any_of(events.begin(), events.end(),
                       [&](const CaptureDiagnosticEvent& e) { return e.kind == kind && e.message.contains(text); });
}

// Matches any part of the message and ignores the kind, so a short text such as "restarting mic
// capture" also counts the longer messages that contain it.
int countMessages(const std::vector<CaptureDiagnosticEvent>& events, const QString& text)
{
    return int(
        std::count_if(events.begin(), events.end(), [&](const CaptureDiagnosticEvent& e) { return e.message.contains(text); }));
}

class CaptureSessionTest : public ::testing::Test {
protected:
    // Some tests move the server's defaults, which would otherwise carry over into the next test.
    void TearDown() override
    {
        test::pactl({QStringLiteral("set-default-source"), QStringLiteral("virtual_mic")});
        test::pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
    }

    std::unique_ptr<CaptureSession> makeSession(CaptureSourceMode mode)
    {
        // The session gets pointers to the fixture's clocks, so it has to be gone before the
        // fixture is.
        CaptureSession::Dependencies dependencies;
        dependencies.firstFramesClock = &firstFramesClock;
        dependencies.routeRestartClock = &routeClock;
        return std::make_unique<CaptureSession>(64000, mode, nullptr, std::nullopt, false, 48000, 30, 0.005f, dependencies);
    }

    void stop(CaptureSession& session)
    {
        // Manual time does not pass by itself, so whatever the session still has waiting on this
        // clock within two seconds is let through before the stop.
        firstFramesClock.advance(2s);
        test::runTask(session.stop(), 60s);
    }

    ManualClock firstFramesClock;
    ManualClock routeClock;
    test::AudioFiles files;
};

TEST_F(CaptureSessionTest, EncodesMicrophoneAndSystemAudioTogetherInModeBoth)
{
    const QString micTone = files.tone(1000, 3.0, 0.4);
    const QString systemTone = files.tone(440, 3.0, 0.4);
    auto session = makeSession(CaptureSourceMode::both);
    // The drains are made before start(), so the history begins with the first message, such as
    // the one naming the capture mode.
    Drain segments(session->segments());
    Drain levels(session->levels());
    Drain diagnostics(session->diagnostics());
    session->start();

    test::Player mic(micTone, QStringLiteral("mic_feed"));
    test::Player system(systemTone, QStringLiteral("speakers"));
    CaptureLevelReading loudest;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            segments.take();
            // Each turn goes over the whole history again, which does no harm because only the
            // maximum is kept.
            for (const auto& reading : levels.take()) {
                loudest.mic = std::max(loudest.mic, reading.mic);
                loudest.system = std::max(loudest.system, reading.system);
            }
            return mic.waitForEnd(0) && system.waitForEnd(0);
        },
        30s));
    stop(*session);

    const auto& all = segments.take();
    // These results are not needed; the calls empty the buffers, without which ended() would stay
    // false.
    levels.take();
    diagnostics.take();
    EXPECT_TRUE(segments.ended());
    EXPECT_TRUE(levels.ended());
    EXPECT_TRUE(diagnostics.ended());
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all.front().kind, FMP4AACEncoder::Segment::Kind::initialization);

    const std::vector<float> decoded = decode(all);
    // The tones differ in pitch, 1000 Hz for the microphone and 440 Hz for the system, so each
    // level shows that its own source reached the mix.
    const double micLevel = test::toneLevelAcrossJumps(decoded, 1000);
    const double systemLevel = test::toneLevelAcrossJumps(decoded, 440);
    std::printf("decoded %.2f s: microphone tone %.1f dB, system tone %.1f dB; live levels mic %.3f, system %.3f\n",
                double(decoded.size()) / 48000, test::decibels(micLevel), test::decibels(systemLevel), loudest.mic,
                loudest.system);
    EXPECT_GT(micLevel, 0.05);
    EXPECT_GT(systemLevel, 0.05);
    EXPECT_GT(loudest.mic, 0.1f);
    EXPECT_GT(loudest.system, 0.1f);

    // Every frame fed before the stop is in the recording.
    const auto& events = diagnostics.take();
    EXPECT_TRUE(containsMessage(events, Kind::info, QStringLiteral("capture mode: Begge")));
    EXPECT_TRUE(containsMessage(events, Kind::info, QStringLiteral("mixer format: 48000Hz 1ch float32 planar")));
    EXPECT_TRUE(containsMessage(events, Kind::info, QStringLiteral("mic: start policy:")));
    EXPECT_TRUE(containsMessage(events, Kind::info, QStringLiteral("system: system tap started")));
    const std::int64_t fed = std::max(session->micSamplesFed(), session->systemSamplesFed());
    // Up to 1024 samples may be missing at the end: with 144000 fed, at least 142976 must be
    // decoded.
    EXPECT_GE(std::int64_t(decoded.size()), fed - 1024) << "decoded " << decoded.size() << " of " << fed;
    EXPECT_FALSE(session->echoCancellationActive());
}

TEST_F(CaptureSessionTest, StopAndStartOutsideTheirStatesFail)
{
    auto session = makeSession(CaptureSourceMode::microphone);
    try {
        test::runTask(session->stop());
        FAIL();
    } catch (const CaptureSession::SessionError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("CaptureSession not started"));
    }
    // Switching needs a started session just as stopping does, even when it asks only for the
    // default device.
    EXPECT_THROW(session->switchMicrophone(std::nullopt), CaptureSession::SessionError);
    session->start();
    try {
        session->start();
        FAIL();
    } catch (const CaptureSession::SessionError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("CaptureSession already started"));
    }
    stop(*session);
    // A stopped session does not count as started any more, so a second stop fails like one made
    // too early.
    EXPECT_THROW(test::runTask(session->stop()), CaptureSession::SessionError);
}

TEST_F(CaptureSessionTest, ABurstOfDefaultInputChangesRestartsTheMicrophoneOnceWithoutEndingItsStream)
{
    // Declared before the session, so it is unloaded only after the session that records from it
    // is destroyed.
    test::LoadedModule second({QStringLiteral("module-remap-source"), QStringLiteral("master=mic_feed.monitor"),
                               QStringLiteral("source_name=second_mic"), QStringLiteral("channels=1")});
    auto session = makeSession(CaptureSourceMode::microphone);
    Drain diagnostics(session->diagnostics());
    session->start();
    ASSERT_TRUE(test::waitUntil([&] { return session->micSamplesFed() > 0; }));

    const std::array sources{QStringLiteral("second_mic"), QStringLiteral("virtual_mic"), QStringLiteral("second_mic")};
    for (std::size_t i = 0; i < sources.size(); ++i) {
        test::pactl({QStringLiteral("set-default-source"), sources[i]});
        // The message shows that the delay has begun at the present reading of the clock.
        // Advancing earlier would use up time before the change was seen.
        ASSERT_TRUE(test::waitUntil([&] {
            return countMessages(diagnostics.take(), QStringLiteral("audio route changed — debouncing for 0.75s")) == int(i + 1);
        }));
        routeClock.advance(300ms);
    }
    // By now 900 ms have passed since the first change but only 300 ms since the last, so no
    // restart shows that each change begins the delay anew.
    EXPECT_EQ(countMessages(diagnostics.take(), QStringLiteral("restarting mic capture")), 0);
    // Completes the delay counted from the last change: 300 ms plus 450 ms is exactly 0.75 s.
    routeClock.advance(450ms);
    const QString secondIndex = QString::number(AudioInputDevices::device(QStringLiteral("second_mic"))->id);
    EXPECT_EQ(countMessages(diagnostics.take(), QStringLiteral("restarting mic capture on default device ") + secondIndex), 1);
    EXPECT_EQ(countMessages(diagnostics.take(), QStringLiteral("mic capture restarted successfully on device ") + secondIndex),
              1);
    // Goes far past another delay, to show that the earlier changes left no restart of their own
    // behind.
    routeClock.advance(5s);
    EXPECT_EQ(countMessages(diagnostics.take(), QStringLiteral("restarting mic capture")), 1);

    const std::int64_t before = session->micSamplesFed();
    // Asks for more than one further second of samples, so that audio left over from before the
    // restart is unlikely to be enough.
    ASSERT_TRUE(test::waitUntil([&] { return session->micSamplesFed() > before + 48000; }));
    EXPECT_FALSE(diagnostics.ended());
    stop(*session);
}

TEST_F(CaptureSessionTest, ASessionWithoutMicrophoneNeverRestartsOrSwitchesIt)
{
    auto session = makeSession(CaptureSourceMode::systemAudio);
    Drain diagnostics(session->diagnostics());
    session->start();
    test::pactl({QStringLiteral("set-default-source"), QStringLiteral("mic_feed.monitor")});
    ASSERT_TRUE(test::waitUntil(
        [&] { return countMessages(diagnostics.take(), QStringLiteral("audio route changed — debouncing for 0.75s")) == 1; }));
    session->switchMicrophone(std::nullopt);
    // Goes past the 0.75 s delay, so a restart would have been announced if one were going to
    // happen.
    routeClock.advance(1s);
    const auto& events = diagnostics.take();
    EXPECT_EQ(countMessages(events, QStringLiteral("restarting mic capture")), 0);
    EXPECT_EQ(countMessages(events, QStringLiteral("mic switch ignored — active mode has no microphone source")), 1);
    // The colon and space matter: the message about the ignored switch starts with "mic " but does
    // not match.
    EXPECT_EQ(countMessages(events, QStringLiteral("mic: ")), 0);

    // The buffered copy holds the same events, oldest first, once.
    const auto buffered = session->drainBufferedDiagnostics();
    ASSERT_FALSE(buffered.empty());
    EXPECT_EQ(buffered.front().message, QStringLiteral("capture mode: System"));
    // Draining hands the buffered events over, so a second call finds none. Reading the channel
    // through Drain had not used them up.
    EXPECT_TRUE(session->drainBufferedDiagnostics().empty());
    stop(*session);
    EXPECT_EQ(session->micSamplesFed(), 0);
}

TEST_F(CaptureSessionTest, ASystemAudioSourceThatCannotStartIsReportedAsAnErrorNotAsIdle)
{
    auto session = makeSession(CaptureSourceMode::microphone);
    Drain diagnostics(session->diagnostics());
    session->start();
    ASSERT_TRUE(test::waitUntil([&] { return session->micSamplesFed() > 0; }));
    const QByteArray previous = qgetenv("PULSE_SERVER");
    // PulseAudio clients read this variable when they connect, so only connections opened from
    // here on fail; the microphone already has its own.
    qputenv("PULSE_SERVER", "unix:/nonexistent/orvane-no-server");
    session->setSourceMode(CaptureSourceMode::both);
    // Restored right after the mode change, so that later connections find the real server again.
    // An empty value is treated like an unset one.
    if (previous.isEmpty())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", previous);

    firstFramesClock.advance(2s);
    const auto& events = diagnostics.take();
    EXPECT_TRUE(
        containsMessage(events, Kind::error, QStringLiteral("system audio capture failed to start: monitor record stream startCapture: ")));
    EXPECT_TRUE(containsMessage(events, Kind::info, QStringLiteral("capture mode changed: Mic → Begge")));
    // The clock was moved on by two seconds first, so a late message calling the source idle would
    // have had its chance to appear.
    EXPECT_FALSE(containsMessage(events, Kind::info, QStringLiteral("system audio idle")));
    stop(*session);
}

TEST_F(CaptureSessionTest, StartingAndStoppingFiftyTimesLeaksNoStreamThreadOrDescriptor)
{
    int threadsWhileRunning = 0;
    auto cycle = [&] {
        auto session = makeSession(CaptureSourceMode::both);
        Drain segments(session->segments());
        session->start();
        // Read while the session runs, to prove later that the thread count does rise with a
        // capture and that the comparison means something.
        threadsWhileRunning = test::threadCount();
        stop(*session);
        segments.take();
        EXPECT_TRUE(segments.ended());
    };
    cycle(); // lets process-wide facilities start once
    const int fds = test::openFileDescriptors();
    const int threads = test::threadCount();
    for (int i = 0; i < 50; ++i)
        cycle();
    // The counts do see what a running capture holds.
    EXPECT_GT(threadsWhileRunning, threads);
    // The server lets go of streams, and threads end, a little after the stop, so both are waited
    // for.
    EXPECT_TRUE(test::waitUntil([] { return test::sourceOutputIndexes().isEmpty(); }));
    EXPECT_TRUE(test::waitUntil([&] { return test::threadCount() <= threads; })) << test::threadCount() << " > " << threads;
    EXPECT_EQ(test::openFileDescriptors(), fds);
    std::printf("after 50 captures: %d descriptors, %d threads, %lld record streams\n", test::openFileDescriptors(),
                test::threadCount(), static_cast<long long>(test::sourceOutputIndexes().size()));
}

TEST_F(CaptureSessionTest, ASessionDroppedWithoutStopLetsGoOfTheServer)
{
    // Taken before the session exists, as the level to which the descriptors must return.
    const int fds = test::openFileDescriptors();
    {
        auto session = makeSession(CaptureSourceMode::both);
        session->start();
        // Something plays, so that the tap holds a record stream too.
        test::Player system(files.tone(440, 10.0, 0.4), QStringLiteral("speakers"));
        ASSERT_TRUE(test::waitUntil([&] { return session->micSamplesFed() > 0; }));
        // The microphone and the tap's stream of that player.
        EXPECT_TRUE(test::waitUntil([] { return test::sourceOutputIndexes().size() == 2; }));
    }
    EXPECT_TRUE(test::waitUntil([] { return test::sourceOutputIndexes().isEmpty(); }));
    // Moves time on after the session is destroyed, so that anything it left waiting on the clock
    // would run now, while the test can still notice.
    firstFramesClock.advance(2s);
    EXPECT_TRUE(test::waitUntil([&] { return test::openFileDescriptors() <= fds; }));
}

} // namespace
} // namespace orvane
