/*
 * Checks OfflineSimulation, a flag that tells observers when it changes. Observers are registered
 * under an address, and setOffline calls them before it returns, so the counts can be read right
 * after it. The tests cover changes to the registrations, also from inside a handler, and
 * switching from several threads.
 */
#include "OrvaneClient/Network/OfflineSimulation.h"

#include <QList>

#include <gtest/gtest.h>

#include <atomic>

#include <thread>
#include <vector>

using namespace orvane;

TEST(OfflineSimulation, NotifiesEachObserverOnceOnlyWhenTheFlagChanges)
{
    OfflineSimulation simulation;
    EXPECT_FALSE(simulation.isOffline());
    int a = 0;
    int b = 0;
    int replaced = 0;
    QList<bool> values;
    // Both hold 0 on purpose of no consequence: the address is the key, so these are two different
    // observers.
    const int keyA = 0;
    const int keyB = 0;
    simulation.addObserver(&keyA, [&](bool) { ++replaced; });
    simulation.addObserver(&keyA, [&](bool offline) {
        ++a;
        values << offline;
    });
    simulation.addObserver(&keyB, [&](bool) { ++b; });

    simulation.setOffline(false);
    EXPECT_EQ(a + b, 0) << "setting the current value notifies nobody";
    simulation.setOffline(true);
    simulation.setOffline(true);
    EXPECT_TRUE(simulation.isOffline());
    simulation.removeObserver(&keyB);
    // Removing a key that is already gone has to do nothing.
    simulation.removeObserver(&keyB);
    simulation.setOffline(false);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(replaced, 0) << "a second registration replaces the first";
    EXPECT_EQ(values, (QList<bool>{true, false}));
    EXPECT_EQ(&OfflineSimulation::shared(), &OfflineSimulation::shared());
}

TEST(OfflineSimulation, HandlersRunWithoutLocksSoTheyMayUseTheSimulation)
{
    OfflineSimulation simulation;
    const int self = 0;
    const int late = 0;
    int lateCalls = 0;
    bool seen = false;
    simulation.addObserver(&self, [&](bool offline) {
        seen = simulation.isOffline() == offline;
        // Added during delivery: not called for this change.
        simulation.addObserver(&late, [&](bool) { ++lateCalls; });
        // The handler drops its own registration while it runs, so the second switch reaches just
        // the late observer.
        simulation.removeObserver(&self);
    });
    simulation.setOffline(true);
    EXPECT_TRUE(seen);
    EXPECT_EQ(lateCalls, 0);
    simulation.setOffline(false);
    EXPECT_EQ(lateCalls, 1);
}

TEST(OfflineSimulation, ManyThreadsSeeOneConsistentFlag)
{
    OfflineSimulation simulation;
    std::atomic<int> notifications{0};
    const int key = 0;
    simulation.addObserver(&key, [&](bool) { ++notifications; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Threads with even and odd t ask for opposite values at the same i, which makes them
        // compete over the flag.
        threads.emplace_back([&simulation, t] {
            for (int i = 0; i < 1000; ++i)
                simulation.setOffline((i + t) % 2 == 0);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Every change is delivered once: the count matches the flips that happened.
    const bool last = simulation.isOffline();
    // The flag starts out false and flips with each change, so an odd count must end on true,
    // however the threads interleave.
    EXPECT_EQ(notifications.load() % 2, last ? 1 : 0);
}
