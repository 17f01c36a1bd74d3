#include "OrvaneDesktopAppCore/MicDeviceStore.h"
#include "OrvaneDesktopAudioCore/Devices/AudioInputDevices.h"
#include "OrvanePlatform/UserDefaults.h"

#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"
#include "support/RunTask.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace orvane {
namespace {

// Counts the emissions of one signal.
struct SignalCount {
    template <typename Sender, typename Signal>
    SignalCount(Sender* sender, Signal signal)
    {
        // The context object is the receiver, so the connection ends with this struct and the
        // lambda cannot touch a count that is gone.
        QObject::connect(sender, signal, &context, [this] { ++count; });
    }
    QObject context;
    int count = 0;
};

// The order is kept, so comparing two results checks the order of the devices as well as which
// ones are there.
QStringList uids(const std::vector<AudioInputDevice>& devices)
{
    QStringList list;
    for (const auto& device : devices)
        list << device.uid;
    return list;
}

// A microphone that comes and goes on the test's sound server, unloaded
// when the test ends whatever its outcome.
std::unique_ptr<test::LoadedModule> remapSource(const QString& name, const QString& description)
{
    // The source carries the sound of mic_feed's monitor under a name of its own. Module arguments
    // are split at spaces, which is why the descriptions passed in are single words.
    return std::make_unique<test::LoadedModule>(QStringList{
        QStringLiteral("module-remap-source"), QStringLiteral("master=mic_feed.monitor"), QStringLiteral("source_name=") + name,
        QStringLiteral("channels=1"), QStringLiteral("source_properties=device.description=") + description});
}

std::unique_ptr<test::LoadedModule> nullSource(const QString& name, const QString& description)
{
    return std::make_unique<test::LoadedModule>(QStringList{QStringLiteral("module-null-source"),
                                                            QStringLiteral("source_name=") + name,
                                                            QStringLiteral("description=") + description});
}

class MicDeviceStoreTest : public ::testing::Test {
protected:
    // The default is a setting of the server and not of the store, so a value left by an earlier
    // test would otherwise decide what resolveForRecording returns here.
    void SetUp() override { test::pactl({QStringLiteral("set-default-source"), QStringLiteral("virtual_mic")}); }
    void TearDown() override { test::pactl({QStringLiteral("set-default-source"), QStringLiteral("virtual_mic")}); }

    std::unique_ptr<MicDeviceStore> makeStore()
    {
        // The log callback keeps a pointer to the fixture, so a store must not outlive the test
        // that made it.
        return std::make_unique<MicDeviceStore>(defaults, [this](const QString& line) { logLines << line; });
    }

    QTemporaryDir folder;
    // Must stay declared after the folder, whose path its initializer reads.
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    QStringList logLines;
    // The tests seed and read the setting under this key directly, so it has to match the one the
    // store uses.
    const QString key = QStringLiteral("orvane.selectedMicUID");
};

TEST_F(MicDeviceStoreTest, StartsFromTheStoredChoiceAndResolvesTheDeviceToRecordFrom)
{
    struct Case {
        const char* name;
        QVariant stored;
        // The kept choice and the resolved device are checked apart because they can differ: with
        // usb_mic_gone stored, the choice stays usb_mic_gone while nothing is resolved.
        std::optional<QString> selected;
        std::optional<QString> resolved;
        QStringList log;
    };
    const std::array cases{
        Case{"first launch: the default input", QVariant(), std::nullopt, u"virtual_mic"_s, {}},
        Case{"a listed choice", QStringLiteral("virtual_mic"), u"virtual_mic"_s, u"virtual_mic"_s, {}},
        Case{"a value that is no text", QVariant(qint64(42)), std::nullopt, u"virtual_mic"_s, {}},
        Case{"a choice missing at launch",
             QStringLiteral("usb_mic_gone"),
             u"usb_mic_gone"_s,
             std::nullopt,
             {u"selected mic usb_mic_gone unavailable — falling back to default"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so lines logged by the previous case would otherwise count
        // against this one.
        logLines.clear();
        defaults.setValue(key, c.stored);
        const QVariant before = defaults.value(key);
        // Connected after the case's value is stored, so that the seeding itself is not counted as
        // a write.
        SignalCount writes(&defaults, &UserDefaults::changed);

        auto store = makeStore();
        EXPECT_EQ(store->selectedUID(), c.selected);
        EXPECT_EQ(store->available(), AudioInputDevices::all());
        const auto device = store->resolveForRecording();
        EXPECT_EQ(device ? std::optional<QString>(device->uid) : std::nullopt, c.resolved);
        if (device) {
            EXPECT_EQ(device->name, u"VirtualMic"_s);
        }
        EXPECT_EQ(logLines, c.log);
        EXPECT_EQ(writes.count, 0) << "reading the choice writes nothing back";
        EXPECT_EQ(defaults.value(key), before);
    }
}

TEST_F(MicDeviceStoreTest, PersistsTheChoiceAndNotifiesOnlyRealChanges)
{
    auto store = makeStore();
    SignalCount selected(store.get(), &MicDeviceStore::selectedUIDChanged);
    SignalCount writes(&defaults, &UserDefaults::changed);
    struct Step {
        const char* name;
        std::optional<QString> uid;
        // Both numbers are running totals and not counts for the step. Choosing virtual_mic gives
        // 1 and 1, choosing it again leaves 1 and 1, and other_mic brings both to 2.
        int notifications;
        int writes;
        QVariant stored;
    };
    const std::array steps{
        Step{"choose", QStringLiteral("virtual_mic"), 1, 1, QStringLiteral("virtual_mic")},
        Step{"choose the same again", QStringLiteral("virtual_mic"), 1, 1, QStringLiteral("virtual_mic")},
        Step{"choose a device that is not listed", QStringLiteral("other_mic"), 2, 2, QStringLiteral("other_mic")},
        Step{"back to the system default", std::nullopt, 3, 3, QVariant()},
        Step{"the default again", std::nullopt, 3, 3, QVariant()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        store->setSelectedUID(step.uid);
        EXPECT_EQ(store->selectedUID(), step.uid);
        EXPECT_EQ(selected.count, step.notifications);
        EXPECT_EQ(writes.count, step.writes);
        EXPECT_EQ(defaults.value(key), step.stored);
        // Going back to the default removes the key altogether; an invalid QVariant in the step
        // stands for that absence.
        EXPECT_EQ(defaults.contains(key), step.stored.isValid());
    }

    // The choice outlives the store; the property's empty text is the default.
    store->setProperty("selectedUID", QStringLiteral("virtual_mic"));
    EXPECT_EQ(makeStore()->selectedUID(), QStringLiteral("virtual_mic"));
    store->setProperty("selectedUID", QString());
    EXPECT_FALSE(defaults.contains(key));
    EXPECT_EQ(makeStore()->selectedUID(), std::nullopt);
}

TEST_F(MicDeviceStoreTest, FollowsVirtualSourcesLoadedAndUnloadedOnTheServer)
{
    auto store = makeStore();
    SignalCount listChanges(store.get(), &MicDeviceStore::availableChanged);
    SignalCount choiceChanges(store.get(), &MicDeviceStore::selectedUIDChanged);
    // If the source were already listed, the wait below could succeed without the store having
    // noticed anything.
    ASSERT_FALSE(uids(store->available()).contains(u"desk_probe_null"_s));

    auto null = nullSource(QStringLiteral("desk_probe_null"), QStringLiteral("ProbeNull"));
    auto remap = remapSource(QStringLiteral("desk_probe_remap"), QStringLiteral("ProbeRemap"));
    // The two loads may reach the store as one change or as two, so the wait asks for both names
    // and the count below only sets a minimum.
    ASSERT_TRUE(test::waitUntil([&] {
        const QStringList listed = uids(store->available());
        return listed.contains(u"desk_probe_null"_s) && listed.contains(u"desk_probe_remap"_s);
    }));
    EXPECT_EQ(uids(store->available()), uids(AudioInputDevices::all())) << "in the enumeration's order";
    EXPECT_GE(listChanges.count, 1);

    store->setSelectedUID(QStringLiteral("desk_probe_remap"));
    const auto chosen = store->resolveForRecording();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, *AudioInputDevices::device(QStringLiteral("desk_probe_remap")));
    EXPECT_EQ(chosen->name, u"ProbeRemap"_s);

    // Losing a device that is not chosen keeps the choice.
    null->unload();
    // Once the list has dropped the source, the store has handled the change, and the choice can
    // be checked without a race.
    ASSERT_TRUE(test::waitUntil([&] { return !uids(store->available()).contains(u"desk_probe_null"_s); }));
    EXPECT_EQ(store->selectedUID(), QStringLiteral("desk_probe_remap"));
    EXPECT_EQ(defaults.stringValue(key), QStringLiteral("desk_probe_remap"));

    // The chosen device goes: the choice is forgotten, not kept for its return.
    const int choiceChangesBefore = choiceChanges.count;
    remap->unload();
    ASSERT_TRUE(test::waitUntil([&] { return !uids(store->available()).contains(u"desk_probe_remap"_s); }));
    EXPECT_EQ(store->selectedUID(), std::nullopt);
    EXPECT_FALSE(defaults.contains(key));
    // Counted from just before the unload, since choosing the device above has already raised the
    // total.
    EXPECT_EQ(choiceChanges.count, choiceChangesBefore + 1);
    // With the choice forgotten, resolving falls to the default source from SetUp. Nothing is
    // logged, unlike for a choice that was already missing at launch.
    EXPECT_EQ(store->resolveForRecording()->uid, u"virtual_mic"_s);
    EXPECT_TRUE(logLines.isEmpty());

    remap = remapSource(QStringLiteral("desk_probe_remap"), QStringLiteral("ProbeRemap"));
    ASSERT_TRUE(test::waitUntil([&] { return uids(store->available()).contains(u"desk_probe_remap"_s); }));
    // The same name is listed again, yet the choice stays empty because it was dropped at the
    // unload.
    EXPECT_EQ(store->selectedUID(), std::nullopt);
}

TEST_F(MicDeviceStoreTest, ServerChangesThatLeaveTheInputsAsTheyWereNotifyNobody)
{
    auto store = makeStore();
    SignalCount listChanges(store.get(), &MicDeviceStore::availableChanged);
    // A sink (and its monitor, which is no microphone) changes nothing the
    // store lists; the source loaded after it shows that its change was seen.
    test::LoadedModule sink({QStringLiteral("module-null-sink"), QStringLiteral("sink_name=desk_probe_sink")});
    auto witness = nullSource(QStringLiteral("desk_probe_witness"), QStringLiteral("Witness"));
    ASSERT_TRUE(test::waitUntil([&] { return uids(store->available()).contains(u"desk_probe_witness"_s); }));
    // The one change is the witness. Had the sink or its monitor been announced too, the count
    // would be 2.
    EXPECT_EQ(listChanges.count, 1);
}

TEST_F(MicDeviceStoreTest, WithoutAChoiceAnUnlistedDefaultInputResolvesToNone)
{
    // A monitor as the default input stands for a device the store does not
    // list (a Bluetooth headset, say).
    auto store = makeStore();
    test::pactl({QStringLiteral("set-default-source"), QStringLiteral("speakers.monitor")});
    // No choice is stored, so the result hangs on the default alone, and an unlisted default gives
    // none without a log line. TearDown puts the default back.
    EXPECT_EQ(store->resolveForRecording(), std::nullopt);
    EXPECT_TRUE(logLines.isEmpty());
}

} // namespace
} // namespace orvane
