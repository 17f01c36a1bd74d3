/*
 * Runs SystemAudioTap against a live sound server and checks whose playback it hears, how its
 * frames keep time, and what happens when a start fails, the sink goes away or the tap is stopped.
 * The tests play tones into a sink, start the tap and drain its channel of PCM frames from inside
 * waitUntil until enough has arrived. Levels at single frequencies then tell which sound got
 * through. The default sink and PULSE_SERVER are shared beyond one test, so changes to them have
 * to be undone before the next one.
 */
#include "OrvaneDesktopAudioCore/Capture/SystemAudioTap.h"
#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"
#include "OrvanePlatform/ManualClock.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <atomic>

namespace orvane {
namespace {

using namespace std::chrono_literals;

struct Collected {
    std::vector<float> samples;
    int frames = 0;
    bool ended = false;
};

// Takes whatever is buffered without waiting, so a waitUntil condition can call it again and
// again; samples and the frame count add up over the calls. Only channel 0 is read.
void collect(const Channel<SystemAudioTap::PCMFrame>& stream, Collected& into)
{
    while (auto frame = stream.tryNext()) {
        const float* data = frame->buffer.floatChannelData(0);
        into.samples.insert(into.samples.end(), data, data + frame->buffer.frameLength());
        ++into.frames;
    }
    // A finished channel may still hold frames, so the end counts only once it is drained as well.
    // A frame that slips in after the loop leaves this false until the next call.
    into.ended = stream.isFinished() && stream.bufferedCount() == 0;
}

class SystemAudioTapTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT left the test body early, so a default pointing at tap_sink does
    // not carry over into the next test.
    void TearDown() override { test::pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}); }
    test::AudioFiles files;
};

TEST_F(SystemAudioTapTest, HearsOtherApplicationsButNotOurOwnPlayback)
{
    const QString tone = files.tone(440, 2.0);
    SystemAudioTap tap(48000);
    test::LogRecorder log;
    tap.setLogger(log.logger());
    tap.start();
    ASSERT_FALSE(tap.startError());
    EXPECT_TRUE(tap.isStreamActive());
    EXPECT_TRUE(log.lines().contains(QStringLiteral("system tap started — capture stream established")));

    // The two players use different frequencies, 1000 Hz here and 440 Hz for the other, so one
    // recording can be measured for each of them separately.
    test::OwnPlayback own(QStringLiteral("speakers"), 1000);
    // The control: without proof that the 1000 Hz tone reached the sink, its absence from the tap
    // would say nothing.
    test::Recorder plainMonitor(QStringLiteral("speakers.monitor"));
    test::Player other(tone, QStringLiteral("speakers"));
    Collected collected;
    bool ended = false;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            collect(tap.stream(), collected);
            // Latched, so the player is not asked again once it has reported its end.
            ended = ended || other.waitForEnd(0);
            return ended;
        },
        30s));
    // The condition collects before it asks for the player's end, so frames that came in between
    // are still waiting here.
    collect(tap.stream(), collected);
    tap.stop();

    const auto monitor = plainMonitor.samples();
    const double ownInMonitor = test::toneLevel(monitor, 1000);
    const double ownInTap = test::toneLevel(collected.samples, 1000);
    const double otherInTap = test::toneLevel(collected.samples, 440);
    std::printf("own playback: %.1f dB on the plain monitor, %.1f dB in the tap; other application %.1f dB in the tap\n",
                test::decibels(ownInMonitor), test::decibels(ownInTap), test::decibels(otherInTap));
    EXPECT_GT(ownInMonitor, 0.1) << "our own playback must really be audible on the sink";
    EXPECT_GT(otherInTap, 0.1);
    // Relative to the other tone rather than absolute: with the other at -10 dB, our own must stay
    // below -70 dB.
    EXPECT_LT(test::decibels(ownInTap), test::decibels(otherInTap) - 60);
    EXPECT_TRUE(collected.frames > 0);
}

TEST_F(SystemAudioTapTest, LosingTheSinkEndsTheStream)
{
    // Held by pointer so that the sink can be unloaded in the middle of the test.
    auto sink = std::make_unique<test::LoadedModule>(
        QStringList{QStringLiteral("module-null-sink"), QStringLiteral("sink_name=tap_sink"), QStringLiteral("rate=48000")});
    test::pactl({QStringLiteral("set-default-sink"), QStringLiteral("tap_sink")});
    SystemAudioTap tap(48000);
    test::LogRecorder log;
    tap.setLogger(log.logger());
    tap.start();
    ASSERT_FALSE(tap.startError());
    Collected collected;
    ASSERT_TRUE(test::waitUntil([&] {
        collect(tap.stream(), collected);
        // Frames must be flowing first; otherwise the end seen below could not be put down to the
        // loss of the sink.
        return collected.frames > 2;
    }));
    sink.reset();
    ASSERT_TRUE(test::waitUntil([&] {
        collect(tap.stream(), collected);
        return collected.ended;
    }));
    EXPECT_FALSE(tap.isStreamActive());
    EXPECT_TRUE(log.lines().filter(QStringLiteral("✗ system tap stopped unexpectedly: ")).size() == 1);
    tap.stop();
}

// The tap keeps time on its own: silence still comes as samples, at the
// clock's rate, and the server carries one record stream per player and none
// while nothing plays.
TEST_F(SystemAudioTapTest, KeepsTimeWithOneRecordStreamPerPlayer)
{
    constexpr double rate = 48000;
    // Seconds the steering may hold back or catch up: a few of the tap's reads.
    constexpr double slack = 0.16;
    const struct {
        const char* name;
        std::vector<double> tones;
    } cases[] = {
        {"nothing plays", {}},
        {"one player", {440}},
        {"two players", {440, 660}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the tap and the players, so it is destroyed after them and the sink
        // outlasts all that uses it.
        test::LoadedModule sink(
            QStringList{QStringLiteral("module-null-sink"), QStringLiteral("sink_name=tap_sink"), QStringLiteral("rate=48000")});
        test::pactl({QStringLiteral("set-default-sink"), QStringLiteral("tap_sink")});
        SystemAudioTap tap(rate);
        tap.start();
        ASSERT_FALSE(tap.startError());
        std::vector<std::unique_ptr<test::Player>> players;
        // Ten seconds of tone outlast the two seconds measured, so the number of players holds for
        // the whole measurement.
        for (double tone : c.tones)
            players.push_back(std::make_unique<test::Player>(files.tone(tone, 10.0), QStringLiteral("tap_sink")));

        std::vector<std::uint64_t> hostTimes;
        std::vector<std::size_t> lengths;
        const auto collectTimes = [&] {
            while (auto frame = tap.stream().tryNext()) {
                hostTimes.push_back(frame->hostTime);
                lengths.push_back(frame->buffer.frameLength());
            }
        };
        ASSERT_TRUE(test::waitUntil([&] {
            collectTimes();
            // Host times are in nanoseconds, hence the 1e9. The size check comes before front and
            // back are used, and two frames are the fewest that span any time.
            return std::size_t(test::sourceOutputIndexes().size()) == c.tones.size() && hostTimes.size() > 1 &&
                   double(hostTimes.back() - hostTimes.front()) / 1e9 > 2.0;
        }));
        // The players may still be running here, so a count of zero afterwards shows that stopping
        // the tap itself gives up its record streams.
        tap.stop();
        EXPECT_EQ(test::sourceOutputIndexes().size(), 0);

        // Every frame after the first covers the time since the one before.
        std::size_t samples = 0;
        // The first frame covers time before the first host time and is left out. For a span of
        // 2.0 s the rest should hold about 96000 samples, give or take 7680 for the slack.
        for (std::size_t i = 1; i < lengths.size(); ++i)
            samples += lengths[i];
        const double covered = double(samples) / rate;
        const double elapsed = double(hostTimes.back() - hostTimes.front()) / 1e9;
        EXPECT_NEAR(covered, elapsed, slack) << lengths.size() << " frames";
        // Done while the sink still exists; it is unloaded when this pass of the loop ends.
        test::pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
    }
}

TEST_F(SystemAudioTapTest, AFailedStartEndsTheStreamAndKeepsTheError)
{
    const QByteArray previous = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/orvane-no-server");
    SystemAudioTap tap(48000);
    test::LogRecorder log;
    tap.setLogger(log.logger());
    tap.start();
    // Restored before the first assertion, which could otherwise leave the test with the false
    // address in place for later ones. An unset variable and an empty one both end up unset.
    if (previous.isEmpty())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", previous);

    ASSERT_TRUE(tap.startError());
    EXPECT_EQ(tap.startError()->kind(), SystemAudioTap::TapError::Kind::streamStart);
    EXPECT_TRUE(tap.startError()->description().startsWith(QStringLiteral("monitor record stream startCapture: ")));
    EXPECT_TRUE(tap.stream().isFinished());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(SystemAudioTapTest, LogsAHealthLineEveryFiveSeconds)
{
    ManualClock clock;
    std::atomic<std::int64_t> nowNs = 0;
    // Two separate times: the manual clock decides when a health line is due, the function
    // supplies the time it reports. That is why advancing the clock by 5 s gives a line that says
    // t=2.0s.
    SystemAudioTap tap(48000, SystemAudioTap::Dependencies{&clock, [&] { return Clock::duration(nowNs.load()); }});
    test::LogRecorder log;
    tap.setLogger(log.logger());
    tap.start();
    ASSERT_TRUE(test::waitUntil([&] { return tap.stream().bufferedCount() > 0; }));
    nowNs = std::chrono::nanoseconds(2s).count();
    clock.advance(5s);
    const QStringList health = log.lines().filter(QStringLiteral("system-tap-health"));
    ASSERT_EQ(health.size(), 1);
    EXPECT_TRUE(health.front().startsWith(QStringLiteral("system-tap-health t=2.0s bufferCount=")))
        << health.front().toStdString();
    EXPECT_TRUE(health.front().endsWith(QStringLiteral("streamActive=true lastBufferAge=2.0s"))) << health.front().toStdString();
    tap.stop();
    // Another full interval after the stop must add no second line.
    clock.advance(5s);
    EXPECT_EQ(log.lines().filter(QStringLiteral("system-tap-health")).size(), 1);
}

} // namespace
} // namespace orvane
