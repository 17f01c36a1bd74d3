/*
 * Checks that a running SoundServerRouteMonitor passes changes of the default devices and of the
 * engine configuration to the handler given to start(). The tests change a live sound server
 * through pactl or post to EngineConfigurationCenter, and the fixture's recorder notes each change
 * along with the thread it arrived on. Server changes arrive some time later and are waited for,
 * while posted configuration changes are counted straight after post() returns.
 */
#include "OrvaneDesktopAudioCore/Devices/SoundServerRouteMonitor.h"
#include "OrvaneDesktopAudioCore/Devices/EngineConfigurationCenter.h"
#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <QThread>

namespace orvane {
namespace {

class SoundServerRouteMonitorTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends a test early, so a later test finds virtual_mic and speakers
    // as defaults again and its first switch is a real change.
    void TearDown() override
    {
        test::pactl({QStringLiteral("set-default-source"), QStringLiteral("virtual_mic")});
        test::pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
    }

    std::vector<AudioRouteChange> changes;
    std::vector<bool> onOwnerThread;

    std::function<void(AudioRouteChange)> recorder()
    {
        // Taken when recorder() is called, so deliveries are compared with the thread that set up
        // the monitor.
        QThread* owner = QThread::currentThread();
        return [this, owner](AudioRouteChange change) {
            changes.push_back(change);
            onOwnerThread.push_back(QThread::currentThread() == owner);
        };
    }

    int count(AudioRouteChange change) const { return int(std::count(changes.begin(), changes.end(), change)); }
};

TEST_F(SoundServerRouteMonitorTest, ReportsDefaultInputAndOutputChangesOnItsQueue)
{
    test::LoadedModule otherSink({QStringLiteral("module-null-sink"), QStringLiteral("sink_name=route_sink")});
    SoundServerRouteMonitor monitor;
    monitor.start(recorder());

    // Each report is awaited before the next switch, so the counts 1 and 2 belong to one switch
    // each.
    test::pactl({QStringLiteral("set-default-source"), QStringLiteral("mic_feed.monitor")});
    ASSERT_TRUE(test::waitUntil([&] { return count(AudioRouteChange::defaultInputDevice) == 1; }));
    test::pactl({QStringLiteral("set-default-source"), QStringLiteral("virtual_mic")});
    ASSERT_TRUE(test::waitUntil([&] { return count(AudioRouteChange::defaultInputDevice) == 2; }));
    test::pactl({QStringLiteral("set-default-sink"), QStringLiteral("route_sink")});
    ASSERT_TRUE(test::waitUntil([&] { return count(AudioRouteChange::defaultSystemOutputDevice) == 1; }));

    // The switch of the sink must not count as an input change too.
    EXPECT_EQ(count(AudioRouteChange::defaultInputDevice), 2);
    EXPECT_TRUE(std::all_of(onOwnerThread.begin(), onOwnerThread.end(), [](bool b) { return b; }));
    monitor.stop();
}

TEST_F(SoundServerRouteMonitorTest, UnloadingTheModuleOfTheDefaultInputIsADefaultInputChange)
{
    // Held by pointer so that reset() can unload it while the monitor runs. It is loaded and made
    // the default before start(), which leaves the unloading as the one change to count.
    auto module = std::make_unique<test::LoadedModule>(
        QStringList{QStringLiteral("module-remap-source"), QStringLiteral("master=mic_feed.monitor"),
                    QStringLiteral("source_name=route_mic"), QStringLiteral("channels=1")});
    test::pactl({QStringLiteral("set-default-source"), QStringLiteral("route_mic")});
    SoundServerRouteMonitor monitor;
    monitor.start(recorder());
    module.reset();
    ASSERT_TRUE(test::waitUntil([&] { return count(AudioRouteChange::defaultInputDevice) == 1; }));
    monitor.stop();
}

TEST_F(SoundServerRouteMonitorTest, ForwardsConfigurationChangesAndKeepsTheFirstHandler)
{
    SoundServerRouteMonitor monitor;
    monitor.start(recorder());
    int secondHandlerCalls = 0;
    monitor.start([&](AudioRouteChange) { ++secondHandlerCalls; });

    int sender = 0;
    EngineConfigurationCenter::post(&sender);
    // No wait here: the handler has to have run by the time post() returns.
    EXPECT_EQ(count(AudioRouteChange::audioEngineConfiguration), 1);
    EXPECT_EQ(secondHandlerCalls, 0);

    monitor.stop();
    monitor.stop();
    EngineConfigurationCenter::post(&sender);
    EXPECT_EQ(count(AudioRouteChange::audioEngineConfiguration), 1);

    // Restartable after stop.
    monitor.start(recorder());
    EngineConfigurationCenter::post(&sender);
    // A restart does not clear the recorded changes, so this is the 1 from before plus one.
    EXPECT_EQ(count(AudioRouteChange::audioEngineConfiguration), 2);
    monitor.stop();
}

} // namespace
} // namespace orvane
