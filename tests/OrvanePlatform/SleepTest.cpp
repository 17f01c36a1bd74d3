/*
 * Checks sleep() and sleepUntil() together with the two kinds of clock they run on. A ManualClock
 * moves only through advance(), which wakes sleepers at their own deadlines, so those tests are
 * exact and need no real waiting. SystemClock is compared with the kernel clocks read just before
 * and after it. Cancellation has to end a sleep early on both kinds and leave no alarm behind on
 * the manual one.
 */
#include "OrvanePlatform/Sleep.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/ManualClock.h"
#include "OrvanePlatform/SystemClock.h"

#include "support/RunTask.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <array>
#include <time.h>
#include <vector>

using namespace orvane;
using namespace std::chrono_literals;

namespace {

// What a sleeping coroutine leaves behind for the test. done is set last, so once it is true the
// other two fields are final.
struct Outcome {
    bool done = false;
    bool cancelled = false;
    Clock::duration wokeAt{};
};

// A free function, not a capturing lambda: the frame must not refer to a
// closure that dies before the sleep ends.
QCoro::Task<void> sleepAndRecord(Clock& clock, Clock::duration duration, CancellationToken token, Outcome& outcome)
{
    try {
        co_await sleep(clock, duration, token);
    } catch (const CancelledError&) {
        // Swallowed here, so that a test reads the kind of ending from the flags and not from an
        // exception.
        outcome.cancelled = true;
    }
    // On a ManualClock this is the time shown during the wake-up, not the time advance() is
    // heading for.
    outcome.wokeAt = clock.now();
    outcome.done = true;
}

} // namespace

TEST(ManualClock, SleepEndsOnlyWhenAdvancedPastTheDeadline)
{
    struct Step {
        Clock::duration advance;
        bool doneAfter;
    };
    // The clock starts at 10s, so the deadline is 15s. The steps lead to 14s, 14.999s, again
    // 14.999s, and then exactly 15s, where the sleep ends. The last hour must not change the
    // recorded wake time.
    const std::array steps{Step{4s, false}, Step{999ms, false}, Step{0s, false}, Step{1ms, true}, Step{1h, true}};

    ManualClock clock(10s);
    Outcome outcome;
    auto task = sleepAndRecord(clock, 5s, CancellationToken(), outcome);
    EXPECT_EQ(clock.pendingAlarms(), 1u);
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "after advancing to " << clock.now().count() + step.advance.count() << " ns");
        clock.advance(step.advance);
        EXPECT_EQ(outcome.done, step.doneAfter);
    }
    EXPECT_EQ(outcome.wokeAt, 15s);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(clock.pendingAlarms(), 0u);
}

TEST(ManualClock, AdvanceWakesSleepersInDeadlineOrderAtTheirDeadlines)
{
    ManualClock clock;
    std::array<Outcome, 3> outcomes;
    std::vector<QCoro::Task<void>> tasks;
    // Started in the order 3s, 1s, 2s, so waking in order of start would record other times.
    tasks.push_back(sleepAndRecord(clock, 3s, CancellationToken(), outcomes[0]));
    tasks.push_back(sleepAndRecord(clock, 1s, CancellationToken(), outcomes[1]));
    tasks.push_back(sleepAndRecord(clock, 2s, CancellationToken(), outcomes[2]));

    clock.advance(1min);

    EXPECT_EQ(outcomes[0].wokeAt, 3s);
    EXPECT_EQ(outcomes[1].wokeAt, 1s);
    EXPECT_EQ(outcomes[2].wokeAt, 2s);
    // Once the sleepers have been woken, the clock shows the full span it was told to advance.
    EXPECT_EQ(clock.now(), 1min);
}

namespace {
QCoro::Task<void> tick(Clock& clock, int times, std::vector<Clock::duration>& ticks)
{
    for (int i = 0; i < times; ++i) {
        // The next sleep counts from the time of this wake-up, so its deadline may still lie
        // within the same advance().
        co_await sleep(clock, 1s);
        ticks.push_back(clock.now());
    }
}
} // namespace

TEST(ManualClock, SleepStartedWhileWakingWithinTheSpanWakesInTheSameAdvance)
{
    ManualClock clock;
    std::vector<Clock::duration> ticks;
    auto task = tick(clock, 5, ticks);
    // Wakes at 1s, 2s and 3s. The fourth sleep begins at 3s and is due at 4s, beyond 3.5s, so it
    // stays pending until the next advance.
    clock.advance(3500ms);
    EXPECT_EQ(ticks, (std::vector<Clock::duration>{1s, 2s, 3s}));
    EXPECT_EQ(clock.nextDeadline(), 4s);
    clock.advance(1h);
    EXPECT_EQ(ticks, (std::vector<Clock::duration>{1s, 2s, 3s, 4s, 5s}));
    EXPECT_EQ(clock.pendingAlarms(), 0u);
}

TEST(Sleep, CancellationEndsTheSleepEarlyWithCancelledError)
{
    ManualClock manual;
    // The system clocks are shared objects, while the manual one belongs to this test.
    std::array<Clock*, 4> clocks{&manual, &SystemClock::wall(), &SystemClock::uptime(), &SystemClock::continuous()};
    for (Clock* clock : clocks) {
        SCOPED_TRACE(clock == &manual ? "manual clock" : "system clock");
        CancellationToken token;
        // Far too long to run out during the test, so the cancellation must be what ends it.
        auto sleeping = sleep(*clock, 24h, token);
        token.cancel();
        EXPECT_THROW(orvane::test::runTask(std::move(sleeping)), CancelledError);
    }
    // No time has passed on the manual clock, and the alarm is gone without its deadline being
    // reached.
    EXPECT_EQ(manual.now(), 0s);
    EXPECT_EQ(manual.pendingAlarms(), 0u);
}

TEST(Sleep, EndsWithoutWaitingWhenCancelledBeforeOrAlreadyDue)
{
    struct Case {
        const char* name;
        bool cancelledBefore;
        Clock::duration duration;
        bool throws;
    };
    // Cancellation is looked at before the deadline: a zero sleep with a cancelled token throws,
    // although it is already due.
    const std::array cases{
        Case{"cancelled before a long sleep", true, 1h, true},
        Case{"cancelled before a zero sleep", true, 0s, true},
        Case{"zero sleep", false, 0s, false},
        Case{"negative sleep", false, -5s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        CancellationToken token;
        if (c.cancelledBefore)
            token.cancel();
        Outcome outcome;
        auto task = sleepAndRecord(clock, c.duration, token, outcome);
        // Nothing has advanced the clock, so the coroutine must have run to its end within the
        // call.
        EXPECT_TRUE(outcome.done);
        EXPECT_EQ(outcome.cancelled, c.throws);
        EXPECT_EQ(clock.pendingAlarms(), 0u);
    }
}

TEST(Sleep, OnTheSystemClocksEndsNoEarlierThanTheDeadline)
{
    for (SystemClock* clock : {&SystemClock::wall(), &SystemClock::uptime(), &SystemClock::continuous()}) {
        SCOPED_TRACE(int(clock->kind()));
        // Taken before the sleep starts, so the time spent on the call itself counts towards the
        // 2ms.
        const auto deadline = clock->now() + 2ms;
        orvane::test::runTask(sleepUntil(*clock, deadline));
        EXPECT_GE(clock->now(), deadline);
    }
}

TEST(SystemClock, ReadsTheMatchingKernelClock)
{
    struct Case {
        SystemClock::Kind kind;
        clockid_t id;
    };
    const std::array cases{Case{SystemClock::Kind::wall, CLOCK_REALTIME}, Case{SystemClock::Kind::uptime, CLOCK_MONOTONIC},
                           Case{SystemClock::Kind::continuous, CLOCK_BOOTTIME}};
    const auto read = [](clockid_t id) {
        timespec ts{};
        clock_gettime(id, &ts);
        return Clock::duration(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        SystemClock clock(c.kind);
        // A reading of the same clock must lie between two direct reads around it, whatever time
        // the calls take.
        const auto before = read(c.id);
        const auto reading = clock.now();
        const auto after = read(c.id);
        EXPECT_LE(before, reading);
        EXPECT_LE(reading, after);
    }
}

TEST(SystemClock, WallReadingConvertsToTheCurrentDateTime)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QDateTime now = SystemClock::toDateTime(SystemClock::wall().now());
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_LE(before, now.toMSecsSinceEpoch());
    EXPECT_LE(now.toMSecsSinceEpoch(), after);
    // UTC keeps the result independent of the time zone of the machine.
    EXPECT_EQ(now.timeSpec(), Qt::UTC);
}
