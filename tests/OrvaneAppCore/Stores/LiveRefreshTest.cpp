/*
 * Tests the polling loop of LiveRefresh::runForView on a manual clock, so that four-second waits
 * take no real time. Poll is the state shared by the test, the refresh and the settled check: the
 * refresh logs its start time there and may cancel or sleep, and the check counts the logged
 * starts. The tests start the task, move the clock, wait for an outcome and compare the refresh
 * times.
 */
#include "OrvaneAppCore/Stores/LiveRefresh.h"

#include "OrvanePlatform/ManualClock.h"
#include "OrvanePlatform/Sleep.h"

#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace orvane {
namespace {

using Outcome = LiveRefresh::Outcome;

// The view's data as the poll sees it, on a clock that moves only when told.
struct Poll {
    ManualClock clock;
    CancellationToken cancellation;
    // When each refresh began.
    std::vector<Clock::duration> refreshes;
    // The data has settled once this many refreshes have run.
    std::optional<std::size_t> settlesAfter;
    // How long a refresh takes.
    Clock::duration refreshTakes{};
    // The view goes away during this refresh (counted from 1).
    std::optional<std::size_t> cancelDuring;
    // Empty until the poll has ended; the tests wait for it to be filled.
    std::optional<Outcome> outcome;
};

QCoro::Task<void> refreshOnce(Poll& poll)
{
    // Logged before the cancellation check, so the size is this refresh's number counted from 1.
    // Cancelling on 2 therefore happens inside the second refresh.
    poll.refreshes.push_back(poll.clock.now());
    if (poll.cancelDuring == poll.refreshes.size())
        poll.cancellation.cancel();
    if (poll.refreshTakes > 0s)
        co_await sleep(poll.clock, poll.refreshTakes);
}

QCoro::Task<Outcome> startPoll(Poll& poll, bool refreshFirst, std::optional<Clock::duration> timeOut)
{
    // The callbacks hold the poll by reference, so it must outlive the task. Without a
    // settlesAfter value the check stays false, and a value of 0 is settled before any refresh.
    return LiveRefresh::runForView(
        poll.clock, refreshFirst, timeOut, [&poll] { return refreshOnce(poll); },
        [&poll] { return poll.settlesAfter && poll.refreshes.size() >= *poll.settlesAfter; }, poll.cancellation);
}

// A free function: the frame must not refer to a closure that dies first.
QCoro::Task<void> runPoll(Poll& poll, bool refreshFirst, std::optional<Clock::duration> timeOut)
{
    poll.outcome = co_await startPoll(poll, refreshFirst, timeOut);
}

TEST(LiveRefresh, RefreshesEveryFourSecondsUntilSettledOrExpired)
{
    struct Case {
        const char* name;
        bool refreshFirst;
        std::optional<Clock::duration> timeOut;
        std::optional<std::size_t> settlesAfter;
        Clock::duration refreshTakes;
        std::optional<std::size_t> cancelDuring;
        Outcome outcome;
        std::vector<Clock::duration> refreshes;
    };
    // The time-out is checked between refreshes, not during the sleep. With 10 s the check at 8 s
    // still passes, so a third refresh runs at 12 s before the poll expires. When one refresh both
    // settles the data and is cancelled, settled wins.
    const std::vector<Case> cases{
        {"settled at once", false, 10s, 0, 0s, {}, Outcome::settled, {}},
        {"settled after the first refresh", true, 10s, 1, 0s, {}, Outcome::settled, {0s}},
        {"no time at all", false, 0s, {}, 0s, {}, Outcome::expired, {}},
        {"never settles within ten seconds", false, 10s, {}, 0s, {}, Outcome::expired, {4s, 8s, 12s}},
        // Checked at 0, 4.5 and 9 s: 9.5 s counts as 9.
        {"a fractional time-out", false, 9500ms, {}, 500ms, {}, Outcome::expired, {4s, 8500ms}},
        {"settles on the second refresh", false, 60s, 2, 0s, {}, Outcome::settled, {4s, 8s}},
        {"no time-out", false, {}, 5, 0s, {}, Outcome::settled, {4s, 8s, 12s, 16s, 20s}},
        {"the view goes away during a refresh", false, {}, {}, 0s, 2, Outcome::cancelled, {4s, 8s}},
        {"the view goes away during the refresh that settles", false, {}, 2, 0s, 2, Outcome::settled, {4s, 8s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Poll poll;
        poll.settlesAfter = c.settlesAfter;
        poll.refreshTakes = c.refreshTakes;
        poll.cancelDuring = c.cancelDuring;

        auto task = runPoll(poll, c.refreshFirst, c.timeOut);
        // A minute goes past the last refresh of the longest row, at 20 s.
        poll.clock.advance(1min);
        ASSERT_TRUE(test::waitUntil([&] { return poll.outcome.has_value(); }));

        EXPECT_EQ(*poll.outcome, c.outcome);
        EXPECT_EQ(poll.refreshes, c.refreshes);
        // An ended poll must leave no sleep behind on the clock.
        EXPECT_EQ(poll.clock.pendingAlarms(), 0u);
    }
}

TEST(LiveRefresh, EndsWithoutAnotherRefreshWhenTheViewGoesAwayWhileItSleeps)
{
    Poll poll;
    auto task = runPoll(poll, false, std::nullopt);
    // Past the refresh at 4 s and short of the one due at 8 s, so the cancellation finds the poll
    // asleep.
    poll.clock.advance(5s);

    poll.cancellation.cancel();

    ASSERT_TRUE(test::waitUntil([&] { return poll.outcome.has_value(); }));
    EXPECT_EQ(*poll.outcome, Outcome::cancelled);
    // Moves well past 8 s to show that the cancelled poll does not wake for another refresh.
    poll.clock.advance(1min);
    EXPECT_EQ(poll.refreshes, std::vector<Clock::duration>{4s});
}

} // namespace
} // namespace orvane
