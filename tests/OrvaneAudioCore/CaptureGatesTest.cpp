/*
 * Drives the time-based capture helpers with times the tests choose, so no test waits or depends
 * on the real date. Gate and watchdog get plain seconds, heartbeat and elapsed counter get dates
 * from a manual clock, and the format settler gets its clock, reader and sleep as functions.
 * Several of these objects keep state between calls, so the rows of a step table run on one object
 * and their order matters. Rows sit on both sides of the limits, because some limits include the
 * exact value and others do not.
 */
#include "OrvaneAudioCore/CaptureActivityGate.h"
#include "OrvaneAudioCore/CaptureHeartbeat.h"
#include "OrvaneAudioCore/CaptureSourceMode.h"
#include "OrvaneAudioCore/DismissalTracker.h"
#include "OrvaneAudioCore/ElapsedAccumulator.h"
#include "OrvaneAudioCore/InputFormatSettler.h"
#include "OrvaneAudioCore/RecordingDurationFormatter.h"
#include "OrvaneAudioCore/SilenceWatchdog.h"

#include "OrvanePlatform/ManualClock.h"
#include "OrvanePlatform/SystemClock.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

namespace orvane {
namespace {

using namespace std::chrono_literals;

// Wall-clock dates come from a hand-driven clock, as the coordinator's do.
QDateTime dateAt(const ManualClock& clock)
{
    return SystemClock::toDateTime(clock.now());
}

TEST(CaptureSourceMode, RawValuesLabelsAndSources)
{
    struct Case {
        CaptureSourceMode mode;
        const char* raw;
        const char* label;
        bool microphone;
        bool systemAudio;
    };
    const std::array cases{
        Case{CaptureSourceMode::microphone, "microphone", "Mic", true, false},
        Case{CaptureSourceMode::systemAudio, "systemAudio", "System", false, true},
        Case{CaptureSourceMode::both, "both", "Begge", true, true},
    };
    // Fatal, because the loop indexes both arrays together. It also fails when a mode is added
    // without a row here.
    ASSERT_EQ(allCaptureSourceModes.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(allCaptureSourceModes[i], c.mode);
        EXPECT_EQ(rawValue(c.mode), QString::fromLatin1(c.raw));
        EXPECT_EQ(captureSourceModeFromRawValue(QString::fromLatin1(c.raw)), c.mode);
        EXPECT_EQ(label(c.mode), QString::fromLatin1(c.label));
        EXPECT_EQ(includesMicrophone(c.mode), c.microphone);
        EXPECT_EQ(includesSystemAudio(c.mode), c.systemAudio);
    }
    // Only an exact raw value parses; case and surrounding space are not forgiven.
    for (const char* raw : {"Both", "BOTH", "system", "", " both"}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(captureSourceModeFromRawValue(QString::fromLatin1(raw)), std::nullopt);
    }
}

TEST(CaptureActivityGate, LoudRunActivatesAndQuietRunDeactivates)
{
    struct Step {
        double now;
        float level;
        bool active;
    };
    // Threshold 0.015 after 0.3 s loud, 2.0 s quiet, as the coordinator builds it.
    const std::array steps{
        Step{0.0, 0.015f, false}, // equal to the threshold is quiet
        Step{0.0, 0.1f, false}, // a loud run begins
        Step{0.1, 0.1f, false},   Step{0.2, 0.1f, false}, Step{0.3, 0.1f, true}, // 0.3 s of loud run
        Step{1.0, 0.0f, true}, // quiet run begins
        Step{2.0, 0.0f, true},    Step{2.99, 0.0f, true}, Step{3.0, 0.0f, false}, // 2.0 s of quiet run
        Step{3.5, 0.1f, false}, // a single loud reading never activates
        Step{4.0, 0.0f, false},
    };
    // One gate takes all steps in order. The loud run starts at 0.0 and has lasted long enough at
    // 0.3, so that reading activates. The quiet run starts at the first quiet reading, 1.0, and
    // not at the last loud one, 0.3; otherwise the gate would already be off at 2.99. A level must
    // exceed the threshold to be loud, while just reaching a duration is enough.
    CaptureActivityGate gate(0.015f, 0.3, 2.0);
    EXPECT_FALSE(gate.isActive());
    for (const auto& step : steps) {
        SCOPED_TRACE(step.now);
        EXPECT_EQ(gate.update(step.now, step.level), step.active);
        EXPECT_EQ(gate.isActive(), step.active);
    }
}

TEST(CaptureActivityGate, LoudReadingInAQuietRunRestartsTheRun)
{
    CaptureActivityGate gate(0.015f, 0.3, 2.0);
    gate.update(0.0, 0.5f);
    ASSERT_TRUE(gate.update(0.3, 0.5f));
    EXPECT_TRUE(gate.update(1.0, 0.0f));
    EXPECT_TRUE(gate.update(2.5, 0.5f)); // interrupts the quiet run
    // Without the reading at 2.5 the first quiet run would end at 1.0 + 2.0 = 3.0. The new run
    // starts here, so it ends at 2.75 + 2.0 = 4.75.
    EXPECT_TRUE(gate.update(2.75, 0.0f));
    EXPECT_TRUE(gate.update(4.5, 0.0f)); // 1.75 s since the new quiet run began
    EXPECT_FALSE(gate.update(4.75, 0.0f));
}

TEST(CaptureHeartbeat, StaleStrictlyAfterTheGapFromStartOrLastFrame)
{
    ManualClock clock(1'700'000'000s);
    const QDateTime start = dateAt(clock);
    CaptureHeartbeat heartbeat(5.0, start);
    EXPECT_EQ(heartbeat.lastFrameAt, std::nullopt);

    struct Case {
        const char* name;
        std::chrono::milliseconds after;
        bool stale;
    };
    // No frame has been recorded yet, so ages count from the start. An age of exactly 5.0 s is
    // still fresh, and a negative age is not stale either.
    const std::array cases{
        Case{"just started", 0ms, false},
        Case{"exactly the limit", 5000ms, false},
        Case{"past the limit", 5100ms, true},
        Case{"clock ran backwards", -3000ms, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(heartbeat.isStale(start.addMSecs(c.after.count())), c.stale);
    }
    EXPECT_DOUBLE_EQ(heartbeat.timeSinceLastFrame(start.addMSecs(5100)), 5.1);

    clock.advance(4s);
    // From here ages count from the frame at 4 s: 9.0 - 4 = 5.0 is still fresh, 9.1 - 4 = 5.1 is
    // stale.
    heartbeat.recordFrame(dateAt(clock));
    EXPECT_EQ(heartbeat.lastFrameAt, start.addSecs(4));
    EXPECT_FALSE(heartbeat.isStale(start.addMSecs(9000)));
    EXPECT_TRUE(heartbeat.isStale(start.addMSecs(9100)));
    EXPECT_DOUBLE_EQ(heartbeat.timeSinceLastFrame(start.addMSecs(6500)), 2.5);

    CaptureHeartbeat same(5.0, start);
    same.recordFrame(start.addSecs(4));
    EXPECT_EQ(heartbeat, same);
}

TEST(ElapsedAccumulator, CountsOnlyRunningSpans)
{
    ManualClock clock(1'700'000'000s);
    ElapsedAccumulator elapsed(0.0, dateAt(clock));
    struct Tick {
        std::chrono::seconds at;
        bool running;
        double elapsed;
    };
    // The running flag tells whether the span that ends at this tick counts. The tick at 5 s drops
    // 3 s but still moves the last tick date; without that, the tick at 6 s would add 4 s instead
    // of 1 and give 6.0.
    const std::array ticks{
        Tick{1s, true, 1.0},
        Tick{2s, true, 2.0},
        Tick{5s, false, 2.0},
        Tick{6s, true, 3.0},
    };
    const auto origin = clock.now();
    for (const auto& tick : ticks) {
        SCOPED_TRACE(tick.at.count());
        clock.advanceTo(origin + tick.at);
        elapsed.tick(dateAt(clock), tick.running);
        EXPECT_DOUBLE_EQ(elapsed.elapsed, tick.elapsed);
        EXPECT_EQ(elapsed.lastTickAt, dateAt(clock));
    }
    // A wall clock that jumps back lowers the count; it is not clamped.
    elapsed.tick(dateAt(clock).addSecs(-2), true);
    EXPECT_DOUBLE_EQ(elapsed.elapsed, 1.0);
}

TEST(SilenceWatchdog, ReportsEachTransitionOnce)
{
    using State = SilenceWatchdog::State;
    struct Update {
        double elapsed;
        float mic;
        float system;
        std::optional<State> result;
    };
    // Microphone mode, 30 s, 0.005: the system level does not count.
    const std::array updates{
        Update{0.0, 0.0f, 0.5f, std::nullopt}, // loud system only: still nothing heard
        Update{40.0, 0.0f, 0.0f, std::nullopt}, // no loud reading yet: never silent
        Update{41.0, 0.1f, 0.0f, std::nullopt}, // first loud reading, already active
        Update{70.0, 0.005f, 0.9f, std::nullopt}, // 29 s quiet; equal to threshold is quiet
        Update{71.0, 0.0f, 0.0f, State::silent}, // 30 s after the last loud reading
        Update{72.0, 0.0f, 0.0f, std::nullopt},   Update{100.0, 0.0f, 0.0f, std::nullopt},
        Update{101.0, 0.2f, 0.0f, State::active}, Update{102.0, 0.2f, 0.0f, std::nullopt},
    };
    // An update returns a state only when it changes, so the silence reported at 71 is not
    // repeated at 72 or 100. Quiet time counts from the last loud reading, 41 + 30 = 71, not from
    // the first quiet one at 70. One loud reading at 101 ends the silence at once.
    SilenceWatchdog watchdog(SilenceWatchdog::Mode::microphone, 30.0, 0.005f);
    EXPECT_EQ(watchdog.currentState(), State::active);
    for (const auto& u : updates) {
        SCOPED_TRACE(u.elapsed);
        EXPECT_EQ(watchdog.update(u.elapsed, u.mic, u.system), u.result);
    }
}

TEST(SilenceWatchdog, ModesCountTheirOwnLevels)
{
    using Mode = SilenceWatchdog::Mode;
    using State = SilenceWatchdog::State;
    struct Case {
        const char* name;
        Mode mode;
        float mic;
        float system;
        bool loud;
    };
    const std::array cases{
        Case{"mic mode, loud mic", Mode::microphone, 0.1f, 0.0f, true},
        Case{"mic mode, loud system", Mode::microphone, 0.0f, 0.1f, false},
        Case{"system mode, loud system", Mode::systemAudio, 0.0f, 0.1f, true},
        Case{"system mode, loud mic", Mode::systemAudio, 0.1f, 0.0f, false},
        Case{"both, loud mic", Mode::both, 0.1f, 0.0f, true},
        Case{"both, loud system", Mode::both, 0.0f, 0.1f, true},
        Case{"both, both quiet", Mode::both, 0.0f, 0.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SilenceWatchdog watchdog(c.mode, 30.0, 0.005f);
        // Both levels are loud first, because silence is reported only after something was heard.
        // Every case is then silent at 30, and only a level that its mode counts can bring it back
        // to active.
        ASSERT_EQ(watchdog.update(0.0, 0.1f, 0.1f), std::nullopt);
        ASSERT_EQ(watchdog.update(30.0, 0.0f, 0.0f), State::silent);
        EXPECT_EQ(watchdog.update(31.0, c.mic, c.system), c.loud ? std::optional(State::active) : std::nullopt);
    }
}

TEST(InputFormatSettler, ValidFirstReadingReturnsWithoutSleeping)
{
    int sleeps = 0;
    // The arguments are timeout, poll interval, clock, reader and sleep. The clock stands still
    // here, so the result must come from the first read alone.
    const auto reading = InputFormatSettler::settle(
        1.0, 0.02, [] { return 0.0; },
        [] {
            return InputFormatSettler::Reading{48000.0, 1};
        },
        [&](double) { ++sleeps; });
    EXPECT_EQ(reading, (InputFormatSettler::Reading{48000.0, 1}));
    EXPECT_EQ(sleeps, 0);
}

TEST(InputFormatSettler, PollsUntilValidOrGivesUpWithTheLastReading)
{
    struct Case {
        const char* name;
        int validFromRead; // the read that first reports a usable format; 0 = never
        std::uint32_t channels;
        int expectedReads;
    };
    const std::array cases{
        Case{"settles on the fifth read", 5, 1, 5},
        Case{"never settles", 0, 2, 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Time advances only by the sleeps, as a blocking sleep would move it.
        double now = 0;
        int reads = 0;
        std::vector<double> sleeps;
        auto read = [&] {
            ++reads;
            if (c.validFromRead > 0 && reads >= c.validFromRead)
                return InputFormatSettler::Reading{44100.0, c.channels};
            // The channel count is filled in even while the rate is 0, so the test can tell that
            // the error carries the last reading.
            return InputFormatSettler::Reading{0.0, c.channels};
        };
        try {
            const auto reading = InputFormatSettler::settle(
                1.0, 0.02, [&] { return now; }, read,
                [&](double s) {
                    sleeps.push_back(s);
                    now += s;
                });
            // Reached only if settling returned, so a case that should give up fails here; the
            // check in the catch block covers the opposite mistake.
            EXPECT_NE(c.validFromRead, 0);
            EXPECT_EQ(reading, (InputFormatSettler::Reading{44100.0, c.channels}));
        } catch (const InputFormatSettler::NotSettledError& error) {
            EXPECT_EQ(c.validFromRead, 0);
            EXPECT_EQ(error, InputFormatSettler::NotSettledError(0.0, c.channels));
            // The wait overshoots the timeout by at most one poll interval.
            EXPECT_LE(now, 1.0 + 0.02 + 1e-9);
        }
        // With a 1.0 s timeout and 0.02 s steps there are 50 sleeps; one read before the first and
        // one after each make 51.
        EXPECT_EQ(reads, c.expectedReads);
        for (double s : sleeps)
            EXPECT_EQ(s, 0.02);
    }
}

TEST(InputFormatSettler, ZeroChannelsIsNotValid)
{
    double now = 0;
    // The rate alone would do here, so the throw shows that the channel count must be nonzero as
    // well.
    EXPECT_THROW(InputFormatSettler::settle(
                     0.1, 0.05, [&] { return now; },
                     [] {
                         return InputFormatSettler::Reading{48000.0, 0};
                     },
                     [&](double s) { now += s; }),
                 InputFormatSettler::NotSettledError);
}

TEST(RecordingDurationFormatter, MinutesAndSecondsThenUnpaddedHours)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // Seconds are cut, not rounded: 59.9 stays 00:59 and 3599.9 does not turn into an hour. From
    // 3600 on the hours appear without padding, so 360061 = 100 × 3600 + 61 gives 100:01:01.
    // Negative values and NaN fall back to zero.
    const std::array cases{
        Case{0, "00:00"},
        Case{59.9, "00:59"},
        Case{3599.9, "59:59"},
        Case{3600, "1:00:00"},
        Case{36000, "10:00:00"},
        Case{-5, "00:00"},
        Case{-0.5, "00:00"},
        Case{360000 + 61, "100:01:01"},
        Case{std::numeric_limits<double>::quiet_NaN(), "00:00"},
        Case{-std::numeric_limits<double>::infinity(), "00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(RecordingDurationFormatter::format(c.seconds), QString::fromLatin1(c.text));
    }
    // Beyond 64 bits the hours are clamped instead of overflowing.
    EXPECT_FALSE(RecordingDurationFormatter::format(std::numeric_limits<double>::infinity()).startsWith(QLatin1Char('-')));
}

TEST(DismissalTracker, MarksClearsAndEmpties)
{
    DismissalTracker tracker;
    EXPECT_TRUE(tracker.entries.isEmpty());
    // True means the id was newly marked, so marking it again returns false.
    EXPECT_TRUE(tracker.markDismissed(42));
    EXPECT_FALSE(tracker.markDismissed(42));
    EXPECT_TRUE(tracker.isDismissed(42));
    EXPECT_FALSE(tracker.isDismissed(7));

    // The copy shows that clearing an id that was not marked changes nothing.
    const DismissalTracker before = tracker;
    tracker.clear(7);
    EXPECT_EQ(tracker, before);
    tracker.clear(42);
    EXPECT_FALSE(tracker.isDismissed(42));

    tracker.markDismissed(1);
    tracker.markDismissed(-3);
    tracker.removeAll();
    EXPECT_EQ(tracker, DismissalTracker{});
}

} // namespace
} // namespace orvane
