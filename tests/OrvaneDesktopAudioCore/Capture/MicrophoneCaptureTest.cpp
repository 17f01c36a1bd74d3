/*
 * Runs a real MicrophoneCapture against a sound server, and checks the wording of the capture
 * health lines on their own. Tests of the audio play speech or a tone into a sink, drain the
 * capture's channel into a Collected and judge the level; tests of disturbances move, suspend or
 * kill the record stream with the server's tools, then wait for the log, the route monitor or the
 * buffer count to show the reaction. They share the server's state: virtual_mic must be the
 * default source at the start, and some count record streams, so a second recorder on the same
 * server would upset them.
 */
#include "OrvaneDesktopAudioCore/Capture/MicrophoneCapture.h"
#include "OrvaneDesktopAudioCore/Capture/CaptureHealthLine.h"
#include "OrvaneDesktopAudioCore/Devices/SoundServerRouteMonitor.h"
#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"
#include "OrvanePlatform/ManualClock.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>

namespace orvane {
namespace {

using namespace std::chrono_literals;

// What a test drained from the stream. The two "all" flags start true and stay true when no frame
// came, so a test must also look at the frame count or the level.
struct Collected {
    std::vector<float> samples;
    int frames = 0;
    bool ended = false;
    bool allMonoFloat = true;
    // Every frame holds whole 10 ms blocks, as the echo canceller hands them on.
    bool allWholeBlocks = true;
};

// Takes whatever frames are buffered.
void collect(const Channel<MicrophoneCapture::PCMFrame>& stream, Collected& into)
{
    while (auto frame = stream.tryNext()) {
        const PCMBuffer& buffer = frame->buffer;
        into.allMonoFloat = into.allMonoFloat && buffer.format() == PCMFormat::float32Mono(48000) && buffer.frameLength() > 0;
        // At 48000 Hz, 480 samples are 10 ms: a frame of 960 passes, one of 500 leaves 20 over and
        // clears the flag for good.
        into.allWholeBlocks = into.allWholeBlocks && buffer.frameLength() % 480 == 0;
        const float* data = buffer.floatChannelData(0);
        // Copied at once, because the pointer leads into the frame's buffer and the frame goes at
        // the end of this pass.
        into.samples.insert(into.samples.end(), data, data + buffer.frameLength());
        ++into.frames;
    }
    // Set anew by each call, not accumulated. A finished channel can still hold frames, so the
    // stream counts as ended only when it is drained too.
    into.ended = stream.isFinished() && stream.bufferedCount() == 0;
}

// Collects while the player plays, then a little longer.
Collected collectWhile(const Channel<MicrophoneCapture::PCMFrame>& stream, test::Player& player)
{
    Collected collected;
    bool ended = false;
    // EXPECT, not ASSERT: a function that returns a value cannot use ASSERT. After a timeout the
    // test is marked failed and still gets what was collected.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            // Drained before the player is asked, so the pass that sees the end has already taken
            // what was buffered. Frames that come later stay in the channel for the next collect.
            collect(stream, collected);
            if (!ended)
                ended = player.waitForEnd(0);
            return ended;
        },
        60s));
    return collected;
}

using test::LogRecorder;

// Looks the index up by name, since the server hands out the numbers. A name that is not listed
// throws, which fails the calling test.
std::uint32_t sourceIndex(const QString& name)
{
    const QString listing = test::pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        // Fields are separated by tabs, index first and name second: "3", "virtual_mic" gives 3.
        // The whole name must match, so "mic_feed" does not find "mic_feed.monitor".
        if (line.section(QLatin1Char('\t'), 1, 1) == name)
            return line.section(QLatin1Char('\t'), 0, 0).toUInt();
    }
    throw std::runtime_error("no such source");
}

TEST(CaptureHealthLine, TagsASourceWhoseLastBufferIsOlderThanThreeSeconds)
{
    struct Case {
        std::optional<double> age;
        const char* microphone;
    };
    // The limit itself is still healthy: 3.0 carries no tag, 3.1 does. No buffer at all is tagged
    // as well and reads "never", and 0.04 is rounded to 0.0.
    const std::array cases{
        Case{std::nullopt, "⚠ mic-health t=5.0s tapBufferCount=0 engine.isRunning=true lastBufferAge=never"},
        Case{3.0, "mic-health t=5.0s tapBufferCount=7 engine.isRunning=true lastBufferAge=3.0s"},
        Case{3.1, "⚠ mic-health t=5.0s tapBufferCount=7 engine.isRunning=true lastBufferAge=3.1s"},
        Case{0.04, "mic-health t=5.0s tapBufferCount=7 engine.isRunning=true lastBufferAge=0.0s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.microphone);
        // The count follows the age: 0 buffers where there is no last one, otherwise 7.
        EXPECT_EQ(CaptureHealthLine::microphone(5.0, c.age ? 7 : 0, true, c.age), QString::fromUtf8(c.microphone));
    }
    EXPECT_EQ(CaptureHealthLine::systemTap(12.34, 3, false, 3.2),
              QStringLiteral("⚠ system-tap-health t=12.3s bufferCount=3 streamActive=false lastBufferAge=3.2s"));
}

TEST(MicrophoneCapture, SpeechIntoTheVirtualMicrophoneArrivesAsMonoFloatFrames)
{
    test::AudioFiles files;
    const QString speech = files.speech(QStringLiteral("Hello, this is the microphone test speaking clearly."));
    MicrophoneCapture mic(std::nullopt, 48000, false);
    LogRecorder log;
    // Set before start, so that the lines written while starting are recorded too.
    mic.setLogger(log.logger());
    mic.start();
    EXPECT_FALSE(mic.aecActive());
    EXPECT_EQ(mic.currentDevice(), sourceIndex(QStringLiteral("virtual_mic")));

    // Started once the microphone is already recording, so the beginning of the speech is not
    // lost.
    test::Player player(speech, QStringLiteral("mic_feed"));
    const Collected collected = collectWhile(mic.stream(), player);
    mic.stop();

    EXPECT_TRUE(collected.allMonoFloat);
    // Also guards the check above, which would pass with no frames at all.
    EXPECT_GT(collected.frames, 20);
    const double level = test::rms(collected.samples);
    std::printf("microphone speech level: %.1f dBFS\n", test::decibels(level));
    // 0.01 of full scale is -40 dBFS; silence stays below it.
    EXPECT_GT(level, 0.01);
    EXPECT_TRUE(log.contains(QStringLiteral("start policy: defaultInput=")));
    // The server is asked for 20 ms reads.
    EXPECT_TRUE(
        log.contains(QStringLiteral("installing tap: bus=0, buffer=960, format=48000.0Hz 1ch common=1 interleaved=false")));
    // Filtering and counting shows that the line is written once, not for each buffer. The number
    // of frames is left open.
    EXPECT_TRUE(
        log.lines().filter(QStringLiteral("first tap buffer: 48000.0Hz 1ch common=1 interleaved=false, frames=")).size() == 1);
    // Fifty reads of 20 ms are about one second of audio, which the speech outlasts.
    EXPECT_TRUE(log.contains(QStringLiteral("tap buffer count=50")));
}

TEST(MicrophoneCapture, PinsTheChosenSourceAndRestartsWithoutEndingTheStream)
{
    // This source hears the speakers, while virtual_mic hears mic_feed. A tone played into one of
    // the two sinks therefore tells which source is being recorded.
    test::LoadedModule pinned({QStringLiteral("module-remap-source"), QStringLiteral("master=speakers.monitor"),
                               QStringLiteral("source_name=pinned_mic"), QStringLiteral("channels=1")});
    const std::uint32_t pinnedIndex = sourceIndex(QStringLiteral("pinned_mic"));
    test::AudioFiles files;
    const QString tone = files.tone(700, 1.5);

    MicrophoneCapture mic(pinnedIndex, 48000, true);
    LogRecorder log;
    mic.setLogger(log.logger());
    mic.start();
    // Echo cancellation was asked for, but the default input is not built in.
    EXPECT_FALSE(mic.aecActive());
    EXPECT_EQ(mic.currentDevice(), pinnedIndex);
    EXPECT_TRUE(log.contains(QStringLiteral("setDevice=") + QString::number(pinnedIndex)));

    {
        test::Player player(tone, QStringLiteral("speakers"));
        const Collected pinnedAudio = collectWhile(mic.stream(), player);
        EXPECT_GT(test::toneLevel(pinnedAudio.samples, 700), 0.05);
    }

    // No index given: the pin is dropped and the capture goes back to the default input.
    mic.restart(std::nullopt);
    EXPECT_EQ(mic.currentDevice(), sourceIndex(QStringLiteral("virtual_mic")));
    {
        test::Player player(tone, QStringLiteral("mic_feed"));
        const Collected afterRestart = collectWhile(mic.stream(), player);
        // The channel is the one used before the restart; a reader holding it must not see an end.
        EXPECT_FALSE(afterRestart.ended);
        EXPECT_GT(test::toneLevel(afterRestart.samples, 700), 0.05);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("restart: complete, new engine.isRunning=true")));

    mic.stop();
    Collected rest;
    // Stopping finishes the channel but may leave frames in it; they must be drained before ended
    // can become true.
    collect(mic.stream(), rest);
    EXPECT_TRUE(rest.ended);
}

TEST(MicrophoneCapture, PinningToAnUnknownSourceFailsWithTheStatus)
{
    MicrophoneCapture mic(std::uint32_t{987654}, 48000, false);
    try {
        mic.start();
        FAIL() << "start must fail";
    } catch (const MicrophoneCapture::CaptureError& error) {
        EXPECT_EQ(error.kind(), MicrophoneCapture::CaptureError::Kind::setDeviceFailed);
        // Start and end of the text together tie it to the status: with a status of -5 it has to
        // end in "-5".
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("Failed to pin record stream input to device: -")));
        EXPECT_TRUE(error.description().endsWith(QString::number(error.status())));
    }
    // The failed start must not leave a record stream behind on the server.
    EXPECT_EQ(test::sourceOutputIndexes().size(), 0);
}

TEST(MicrophoneCapture, AMovedOrSuspendedStreamIsAConfigurationChangeForTheRouteMonitor)
{
    MicrophoneCapture mic(std::nullopt, 48000, false);
    LogRecorder log;
    mic.setLogger(log.logger());
    mic.start();
    // Atomic, so the count holds whichever thread the callback runs on, and declared before the
    // monitor, so it outlives the callback that refers to it.
    std::atomic<int> configurationChanges = 0;
    SoundServerRouteMonitor monitor;
    monitor.start([&](AudioRouteChange change) {
        if (change == AudioRouteChange::audioEngineConfiguration)
            ++configurationChanges;
    });

    test::LoadedModule other({QStringLiteral("module-remap-source"), QStringLiteral("master=speakers.monitor"),
                              QStringLiteral("source_name=other_mic"), QStringLiteral("channels=1")});
    const QStringList outputs = test::sourceOutputIndexes();
    // Exactly one record stream, so the first index is surely that of this capture.
    ASSERT_EQ(outputs.size(), 1);
    test::pactl({QStringLiteral("move-source-output"), outputs.front(), QStringLiteral("other_mic")});
    ASSERT_TRUE(test::waitUntil([&] { return configurationChanges.load() >= 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return log.contains(QStringLiteral("  notification.userInfo: ")); }));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠ record stream configuration change fired")));
    EXPECT_EQ(mic.currentDevice(), sourceIndex(QStringLiteral("other_mic")));

    // A suspended source is a configuration change as well.
    const int afterMove = configurationChanges.load();
    test::pactl({QStringLiteral("suspend-source"), QStringLiteral("other_mic"), QStringLiteral("1")});
    // Kept in a variable and checked after the source is resumed; an ASSERT here could leave the
    // test with the source still suspended.
    const bool suspendSeen = test::waitUntil([&] { return configurationChanges.load() > afterMove; });
    test::pactl({QStringLiteral("suspend-source"), QStringLiteral("other_mic"), QStringLiteral("0")});
    EXPECT_TRUE(suspendSeen);

    // Moved onto a monitor, it does not stay there: a monitor is no microphone.
    const int afterSuspend = configurationChanges.load();
    // The stream's index is asked for again here, not taken from the list read before the first
    // move.
    test::pactl({QStringLiteral("move-source-output"), test::sourceOutputIndexes().front(),
                 QStringLiteral("mic_feed.monitor")});
    ASSERT_TRUE(test::waitUntil([&] { return configurationChanges.load() > afterSuspend; }));
    ASSERT_TRUE(test::waitUntil([&] { return mic.currentDevice() == sourceIndex(QStringLiteral("virtual_mic")); }))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(", a monitor — a monitor is no microphone; choosing another input")));
    monitor.stop();
    mic.stop();
}

TEST(MicrophoneCapture, AStreamTheServerKillsIsReconnectedAndFramesGoOn)
{
    MicrophoneCapture mic(std::nullopt, 48000, false);
    LogRecorder log;
    mic.setLogger(log.logger());
    mic.start();
    const QStringList outputs = test::sourceOutputIndexes();
    ASSERT_EQ(outputs.size(), 1);
    // pactl has no kill command; the server's command line has.
    QProcess pacmd;
    pacmd.start(QStringLiteral("pacmd"), {QStringLiteral("kill-source-output"), outputs.front()});
    ASSERT_TRUE(pacmd.waitForFinished(10000));
    ASSERT_EQ(pacmd.exitCode(), 0) << pacmd.readAllStandardError().toStdString();
    // This contains belongs to the string list and compares whole lines, so a line with more text
    // after "true" would not match.
    ASSERT_TRUE(test::waitUntil([&] { return log.lines().contains(QStringLiteral("engine.start() recovery: isRunning=true")); }))
        << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("⚠ engine stopped after config-change — restarting")));
    // A different index proves that the server has a new stream and not the killed one.
    ASSERT_TRUE(test::waitUntil([&] {
        const QStringList now = test::sourceOutputIndexes();
        return now.size() == 1 && now.front() != outputs.front();
    }));
    // Read only after the new stream is there, so the eleven or more further buffers must come
    // from it.
    const std::int64_t before = mic.tapBufferCount();
    ASSERT_TRUE(test::waitUntil([&] { return mic.tapBufferCount() > before + 10; }));
    EXPECT_FALSE(mic.stream().isFinished());
    mic.stop();
}

TEST(MicrophoneCapture, LogsAHealthLineEveryFiveSecondsOfItsClock)
{
    ManualClock clock;
    // Time comes from two places: the manual clock fires the health alarm, and this value is what
    // the capture reads as the present. They move separately, which is why a 5 s advance can
    // report t=10.0s.
    std::atomic<std::int64_t> nowNs = 0;
    MicrophoneCapture mic(std::nullopt, 48000, false,
                          MicrophoneCapture::Dependencies{&clock, [&] { return Clock::duration(nowNs.load()); }});
    LogRecorder log;
    mic.setLogger(log.logger());
    mic.start();
    // One buffer must arrive while the time is still 0, or the age would read "never".
    ASSERT_TRUE(test::waitUntil([&] { return mic.tapBufferCount() > 0; }));
    // Moved before the clock, because the alarm reads it when it fires.
    nowNs = std::chrono::nanoseconds(10s).count();
    clock.advance(5s);
    // A copy of the list, so that both ends of the search and the iterator found belong to the
    // same object.
    const QStringList lines = log.lines();
    const auto health =
        std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.contains(QStringLiteral("mic-health")); });
    ASSERT_NE(health, lines.end());
    // Every buffer so far came at fake time 0, ten fake seconds ago.
    EXPECT_TRUE(health->startsWith(QStringLiteral("⚠ mic-health t=10.0s tapBufferCount="))) << health->toStdString();
    EXPECT_TRUE(health->endsWith(QStringLiteral("engine.isRunning=true lastBufferAge=10.0s"))) << health->toStdString();
    mic.stop();
    // A further period after the stop must add no line, so the count stays at one.
    clock.advance(5s);
    EXPECT_EQ(log.lines().filter(QStringLiteral("mic-health")).size(), 1);
}

class EchoPath : public ::testing::Test {
protected:
    // Runs even when an assertion ended the test early, so later tests find virtual_mic as the
    // default source again.
    void TearDown() override { test::pactl({QStringLiteral("set-default-source"), QStringLiteral("virtual_mic")}); }
};

// The speakers leak into a built-in microphone through a loopback; the
// echo canceller, fed with what the speakers play, must remove most of it.
TEST_F(EchoPath, EchoCancellationAttenuatesFarEndAudioInTheMicrophone)
{
    // The internal form factor makes this source count as built in, which the capture requires
    // before it turns echo cancellation on.
    test::LoadedModule builtIn({QStringLiteral("module-remap-source"), QStringLiteral("master=mic_feed.monitor"),
                                QStringLiteral("source_name=builtin_mic"), QStringLiteral("channels=1"),
                                QStringLiteral("source_properties=\"device.description=Internal device.form_factor=internal\"")});
    test::pactl({QStringLiteral("set-default-source"), QStringLiteral("builtin_mic")});
    // Closes the path from speakers to mic_feed to builtin_mic, with the delay that a room would
    // add.
    test::LoadedModule room({QStringLiteral("module-loopback"), QStringLiteral("source=speakers.monitor"),
                             QStringLiteral("sink=mic_feed"), QStringLiteral("latency_msec=40")});
    test::AudioFiles files;
    const QString farEnd = files.speech(
        QStringLiteral("The other participants of the call are speaking now. Their voices come out of the speakers, "
                       "and the microphone hears them again. This echo has to be removed before the recording is encoded."));

    // Records the same far-end speech once with and once without cancellation, so the two levels
    // can be compared.
    auto measure = [&](bool echoCancellation, bool& aecActive) {
        MicrophoneCapture mic(std::nullopt, 48000, echoCancellation);
        mic.start();
        aecActive = mic.aecActive();
        test::Player player(farEnd, QStringLiteral("speakers"));
        const Collected collected = collectWhile(mic.stream(), player);
        mic.stop();
        EXPECT_TRUE(collected.allMonoFloat);
        if (echoCancellation) {
            EXPECT_TRUE(collected.allWholeBlocks);
        }
        // The canceller adapts during the first seconds; judge the rest.
        const std::size_t skip = collected.samples.size() / 3;
        return test::rms(std::span<const float>(collected.samples).subspan(skip));
    };
    // Both start at the opposite of what is expected, so a value that was never written fails the
    // test.
    bool aecOff = true;
    bool aecOn = false;
    const double plain = measure(false, aecOff);
    const double cancelled = measure(true, aecOn);
    EXPECT_FALSE(aecOff);
    EXPECT_TRUE(aecOn);
    // A difference in decibels is a ratio of levels: 0.02 without and 0.004 with cancellation give
    // about 14 dB.
    const double attenuation = test::decibels(plain) - test::decibels(cancelled);
    std::printf("echo in microphone: %.1f dBFS without, %.1f dBFS with echo cancellation: %.1f dB attenuation\n",
                test::decibels(plain), test::decibels(cancelled), attenuation);
    // The echo must really have reached the microphone; with a silent path the attenuation would
    // say nothing.
    EXPECT_GT(plain, 0.005);
    EXPECT_GT(attenuation, 10.0);
}

} // namespace
} // namespace orvane
