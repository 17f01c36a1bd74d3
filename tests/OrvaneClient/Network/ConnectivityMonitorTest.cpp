/*
 * Checks how a ConnectivityMonitor derives one offline state from two inputs, the flag of an
 * OfflineSimulation and reports about the network path. Path reports arrive through the event
 * loop, so a test has to run events before it reads the outcome, while a simulation switch on the
 * main thread counts at once. The simulation is declared before the monitors that use it, so it
 * outlives them.
 */
#include "OrvaneClient/Network/ConnectivityMonitor.h"
#include "OrvaneClient/Network/OfflineSimulation.h"

#include "support/RunTask.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <array>
#include <thread>

using namespace orvane;
using orvane::test::waitUntil;

namespace {
// Handles pending events without waiting for new ones, which suits checks that nothing was
// announced. The second pass gives work posted during the first a chance to run.
void drainEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}
} // namespace

TEST(ConnectivityMonitor, OfflineOnlyWhenSimulatedOrWithoutAPath)
{
    struct Case {
        bool simulated;
        bool satisfied;
        bool offline;
    };
    const std::array cases{
        Case{false, true, false},
        Case{true, true, true},
        Case{false, false, true},
        Case{true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "simulated " << c.simulated << ", satisfied " << c.satisfied);
        OfflineSimulation simulation;
        // Set before the monitor exists, so the monitor has to pick up the current flag by itself;
        // no later switch tells it.
        simulation.setOffline(c.simulated);
        ConnectivityMonitor monitor(simulation, false);
        EXPECT_EQ(monitor.simulatedOffline(), c.simulated);
        EXPECT_TRUE(monitor.networkAvailable()) << "available until a path report says otherwise";
        int offlineChanges = 0;
        QObject::connect(&monitor, &ConnectivityMonitor::isOfflineChanged, [&offlineChanges] { ++offlineChanges; });
        monitor.reportPath(c.satisfied);
        drainEvents();
        EXPECT_EQ(monitor.networkAvailable(), c.satisfied);
        EXPECT_EQ(monitor.isOffline(), c.offline);
        // Until the report the path counts as available, so the state starts out equal to the
        // simulated flag. Case {false, false, true} goes from online to offline and signals once;
        // {true, false, true} was offline already and stays silent.
        EXPECT_EQ(offlineChanges, c.offline == c.simulated ? 0 : 1);
    }
}

TEST(ConnectivityMonitor, SwitchingOnTheMainThreadTakesEffectBeforeTheCallReturns)
{
    OfflineSimulation simulation;
    ConnectivityMonitor monitor(simulation, false);
    int offlineChanges = 0;
    int simulatedChanges = 0;
    QObject::connect(&monitor, &ConnectivityMonitor::isOfflineChanged, [&] { ++offlineChanges; });
    QObject::connect(&monitor, &ConnectivityMonitor::simulatedOfflineChanged, [&] { ++simulatedChanges; });
    simulation.setOffline(true);
    EXPECT_TRUE(monitor.isOffline());
    EXPECT_EQ(offlineChanges, 1);

    // join() blocks the main thread without running its events, so the monitor still holds the old
    // value on the next line.
    std::thread([&] { simulation.setOffline(false); }).join();
    EXPECT_TRUE(monitor.simulatedOffline()) << "another thread's change arrives through the event loop";
    EXPECT_TRUE(waitUntil([&] { return !monitor.isOffline(); }));
    EXPECT_EQ(simulatedChanges, 2);
}

TEST(ConnectivityMonitor, EqualPathReportsNotifyNobodyAndAReleasedMonitorIsForgotten)
{
    OfflineSimulation simulation;
    auto monitor = std::make_unique<ConnectivityMonitor>(simulation, false);
    int availabilityChanges = 0;
    QObject::connect(monitor.get(), &ConnectivityMonitor::networkAvailableChanged, [&] { ++availabilityChanges; });
    monitor->reportPath(true);
    drainEvents();
    EXPECT_EQ(availabilityChanges, 0);
    std::thread([&] { monitor->reportPath(false); }).join();
    EXPECT_TRUE(waitUntil([&] { return !monitor->networkAvailable(); }));
    // Equal to the value now held, so of the three reports so far only the one from the thread
    // counts.
    monitor->reportPath(false);
    drainEvents();
    EXPECT_EQ(availabilityChanges, 1);

    // A report still queued when its monitor goes is dropped, even when a new
    // monitor takes the released one's place (often at the same address).
    monitor->reportPath(false);
    // No events may run between the last report and this reset, or the report would be delivered
    // instead of dropped.
    monitor.reset();
    auto successor = std::make_unique<ConnectivityMonitor>(simulation, false);
    int successorAvailabilityChanges = 0;
    int successorOfflineChanges = 0;
    QObject::connect(successor.get(), &ConnectivityMonitor::networkAvailableChanged, [&] { ++successorAvailabilityChanges; });
    QObject::connect(successor.get(), &ConnectivityMonitor::isOfflineChanged, [&] { ++successorOfflineChanges; });
    drainEvents();
    EXPECT_TRUE(successor->networkAvailable());
    EXPECT_EQ(successorAvailabilityChanges, 0);
    EXPECT_EQ(availabilityChanges, 1);

    // A switch after the release reaches the live monitor, once; nothing of
    // the released one runs (a sanitizer build sees any use after free).
    simulation.setOffline(true);
    EXPECT_TRUE(successor->isOffline());
    EXPECT_EQ(successorOfflineChanges, 1);
}

TEST(ConnectivityMonitor, WithoutANetworkBackendThePathCountsAsAvailable)
{
    OfflineSimulation simulation;
    ConnectivityMonitor monitor(simulation);
    drainEvents();
    // Here no NetworkManager runs; with one, Online keeps the path usable too.
    EXPECT_TRUE(monitor.networkAvailable());
    EXPECT_FALSE(monitor.isOffline());
}
