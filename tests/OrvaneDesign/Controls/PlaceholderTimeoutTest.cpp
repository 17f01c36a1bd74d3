/*
 * Tests a wait that expires after 180 seconds on screen, with a clock moved by hand so that no
 * test really waits. Until it has expired, setActive(true) sets an alarm on the clock,
 * clock.advance() brings time up to it, and pendingAlarms() shows whether one is still set. Each
 * clock is declared before the timeouts that use it, so it outlives them.
 */
#include "OrvaneDesign/Controls/PlaceholderTimeout.h"

#include "OrvanePlatform/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>

using namespace orvane;
using namespace std::chrono_literals;

TEST(PlaceholderTimeout, ExpiresAfter180SecondsOnScreen)
{
    ManualClock clock;
    PlaceholderTimeout timeout(clock);
    int expirations = 0;
    QObject::connect(&timeout, &PlaceholderTimeout::expiredChanged, [&] { ++expirations; });
    timeout.setActive(true);
    clock.advance(179s);
    EXPECT_FALSE(timeout.expired());
    clock.advance(1s);
    EXPECT_TRUE(timeout.expired());
    EXPECT_EQ(expirations, 1);
    EXPECT_EQ(clock.pendingAlarms(), 0u);
}

TEST(PlaceholderTimeout, LeavingTheScreenEarlyCancelsTheWait)
{
    ManualClock clock;
    PlaceholderTimeout timeout(clock);
    timeout.setActive(true);
    clock.advance(179s);
    timeout.setActive(false);
    EXPECT_EQ(clock.pendingAlarms(), 0u);
    clock.advance(600s);
    EXPECT_FALSE(timeout.expired());

    // Shown again, it counts afresh.
    timeout.setActive(true);
    // The two waits come to 358 s in total, yet it has not expired: time before the break does not
    // count towards the 180.
    clock.advance(179s);
    EXPECT_FALSE(timeout.expired());
    clock.advance(1s);
    EXPECT_TRUE(timeout.expired());
}

TEST(PlaceholderTimeout, StaysExpiredAndAPlaceholderRemovedWhileWaitingLeavesNoWait)
{
    ManualClock clock;
    PlaceholderTimeout timeout(clock);
    timeout.setActive(true);
    clock.advance(180s);
    timeout.setActive(false);
    timeout.setActive(true);
    EXPECT_TRUE(timeout.expired());
    EXPECT_EQ(clock.pendingAlarms(), 0u);

    auto removed = std::make_unique<PlaceholderTimeout>(clock);
    removed->setActive(true);
    EXPECT_EQ(clock.pendingAlarms(), 1u);
    removed.reset();
    EXPECT_EQ(clock.pendingAlarms(), 0u);
}

TEST(PlaceholderTimeout, PlaceholdersMadeByQmlWaitOnTheDefaultClock)
{
    ManualClock clock;
    PlaceholderTimeout::setDefaultClock(&clock);
    PlaceholderTimeout timeout;
    timeout.setActive(true);
    clock.advance(180s);
    EXPECT_TRUE(timeout.expired());
    // The default clock points to this test's local, so it is taken back before that local is
    // destroyed.
    PlaceholderTimeout::setDefaultClock(nullptr);
}
