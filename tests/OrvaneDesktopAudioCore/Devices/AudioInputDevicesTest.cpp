/*
 * Checks how microphones are listed and chosen, and how changes to the device list are reported.
 * Selection and choice are tested as plain functions on hand-made source descriptions, so odd
 * cases need no hardware. Listing, lookup by uid and the observer run against a live sound server,
 * where loading and unloading modules makes devices come and go. In both halves a uid is the
 * server's name for the source, while the name shown to people comes from its description.
 */
#include "OrvaneDesktopAudioCore/Devices/AudioInputDevices.h"
#include "OrvaneDesktopAudioCore/Devices/AudioDeviceListObserver.h"
#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <array>

namespace orvane {
namespace {

using Source = SoundServerConnection::SourceDescription;

// Builds a description with only what a test cares about. Left at the defaults it is a one-channel
// source without properties that monitors no sink; passing monitorOf makes it a monitor.
Source source(std::uint32_t index, const char* name, const char* description, QHash<QString, QString> properties = {},
              int channels = 1, std::optional<std::uint32_t> monitorOf = std::nullopt)
{
    return Source{index, QString::fromUtf8(name), QString::fromUtf8(description), monitorOf, channels,
                  false, std::move(properties)};
}

// Keeps the order of the devices, so comparing the result checks the sorting as well as the
// selection.
QStringList uids(const std::vector<AudioInputDevice>& devices)
{
    QStringList list;
    for (const auto& device : devices)
        list << device.uid;
    return list;
}

TEST(AudioInputDevices, SelectionLeavesOutMonitorsBluetoothAndMeetingDevicesAndPutsBuiltInFirst)
{
    const QHash<QString, QString> internal{{QStringLiteral("device.form_factor"), QStringLiteral("internal")}};
    const QHash<QString, QString> pci{{QStringLiteral("device.bus"), QStringLiteral("pci")}};
    const QHash<QString, QString> usb{{QStringLiteral("device.bus"), QStringLiteral("usb")}};
    const QHash<QString, QString> bluetooth{{QStringLiteral("device.bus"), QStringLiteral("bluetooth")}};
    const QHash<QString, QString> bluez{{QStringLiteral("device.api"), QStringLiteral("bluez5")}};
    // Six of the eleven must drop out: 3 is a monitor, 4 is Bluetooth by its bus and 5 by its API,
    // 6 is a meeting device by uid and 7 by name, and 10 has no channels. The order is
    // deliberately not the expected one.
    const std::vector<Source> listed{
        source(1, "alsa_input.usb-b", "b-mic", usb),
        source(2, "alsa_input.usb-a", "A-mic", usb),
        source(3, "speakers.monitor", "Monitor of Speakers", {}, 2, 0),
        source(4, "bluez_input.headset", "Headset", bluetooth),
        source(5, "bluez_source.other", "Other headset", bluez),
        source(6, "ZoomAudioDevice_in", "Zoom", {}),
        source(7, "teams_in", "MICROSOFT TEAMS AUDIO", {}),
        source(8, "alsa_input.pci-analog", "Zz Internal Microphone", pci),
        source(9, "virtual_mic", "", {}),
        source(10, "silent", "No channels", {}, 0),
        source(11, "alsa_input.internal", "Built-in Mic", internal),
    };
    const auto devices = AudioInputDevices::select(listed);
    // Built-in devices lead, whether known by form factor or by the PCI bus, so "Zz Internal
    // Microphone" stands before "A-mic". Within each group the names decide: "Built-in Mic" before
    // "Zz Internal Microphone", then "A-mic", "b-mic" and "virtual_mic".
    EXPECT_EQ(uids(devices), (QStringList{QStringLiteral("alsa_input.internal"), QStringLiteral("alsa_input.pci-analog"),
                                          QStringLiteral("alsa_input.usb-a"), QStringLiteral("alsa_input.usb-b"),
                                          QStringLiteral("virtual_mic")}));
    // A device without a description is listed under its name.
    EXPECT_EQ(devices.back(), (AudioInputDevice{9, QStringLiteral("virtual_mic"), QStringLiteral("virtual_mic")}));
}

// The case among them: the microphone went, the server made the
// speakers' monitor its default, and that was recorded as the microphone.
TEST(AudioInputDevices, AMonitorIsNeverChosenAsTheMicrophone)
{
    const QHash<QString, QString> usb{{QStringLiteral("device.bus"), QStringLiteral("usb")}};
    // The second way to know a monitor. The source using it below has no monitorOf, so the class
    // is all that gives it away.
    const QHash<QString, QString> monitorClass{{QStringLiteral("device.class"), QStringLiteral("monitor")}};
    const Source speakersMonitor = source(1, "speakers.monitor", "Monitor of Speakers", {}, 2, 0);
    const Source feedMonitor = source(2, "mic_feed.monitor", "Monitor of MicFeed", {}, 2, 1);
    // PipeWire's pulse server marks a monitor by its class.
    const Source pipewireMonitor = source(3, "alsa_output.analog.monitor", "Monitor of Built-in Audio", monitorClass, 2);
    const Source virtualMic = source(4, "virtual_mic", "VirtualMic");
    const Source usbMic = source(5, "alsa_input.usb-mic", "USB Mic", usb);
    const Source headset = source(6, "bluez_input.headset", "Headset", {{QStringLiteral("device.bus"), QStringLiteral("bluetooth")}});
    // One call of chooseMicrophone and its outcome. An empty preferred means that no microphone
    // was chosen by the user, and sources are named by their server name throughout.
    struct Case {
        const char* what;
        std::vector<Source> sources;
        const char* defaultSource;
        const char* preferred;
        const char* chosen; // empty: none
    };
    // The rows fix an order of precedence: the preferred source if present and no monitor, then
    // the default under the same condition, then another input that may be listed. With
    // speakers.monitor as the default and usbMic present, the first two steps yield nothing and
    // the third gives alsa_input.usb-mic. The headset fails that third step, as Bluetooth is left
    // out of the list, yet passes the second when it is itself the default.
    const std::vector<Case> cases{
        {"the default microphone", {speakersMonitor, virtualMic, usbMic}, "virtual_mic", "", "virtual_mic"},
        {"the chosen microphone before the default", {speakersMonitor, virtualMic, usbMic}, "virtual_mic", "alsa_input.usb-mic",
         "alsa_input.usb-mic"},
        {"the chosen one gone: the default", {speakersMonitor, virtualMic}, "virtual_mic", "alsa_input.usb-mic", "virtual_mic"},
        {"the microphone gone, a monitor the default", {speakersMonitor, feedMonitor}, "speakers.monitor", "", ""},
        {"a monitor chosen is no microphone either", {speakersMonitor, feedMonitor}, "speakers.monitor", "speakers.monitor",
         ""},
        {"a PipeWire monitor the default", {pipewireMonitor}, "alsa_output.analog.monitor", "", ""},
        {"a monitor the default, another input there", {speakersMonitor, usbMic}, "speakers.monitor", "", "alsa_input.usb-mic"},
        {"a monitor the default, a chosen input there", {speakersMonitor, usbMic, virtualMic}, "speakers.monitor", "virtual_mic",
         "virtual_mic"},
        {"the default names a source that is gone", {feedMonitor, virtualMic}, "gone_mic", "", "virtual_mic"},
        {"a headset is taken only as the default", {speakersMonitor, headset}, "speakers.monitor", "", ""},
        {"a headset as the default", {speakersMonitor, headset}, "bluez_input.headset", "", "bluez_input.headset"},
        {"no source at all", {}, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto chosen = AudioInputDevices::chooseMicrophone(c.sources, QString::fromUtf8(c.defaultSource),
                                                                QString::fromUtf8(c.preferred));
        // No choice becomes a null QString, which Qt compares equal to the empty string of the
        // rows that expect none.
        EXPECT_EQ(chosen ? chosen->name : QString(), QString::fromUtf8(c.chosen));
    }
    // Nor is a monitor listed among the microphones to choose.
    EXPECT_TRUE(AudioInputDevices::select({speakersMonitor, feedMonitor, pipewireMonitor}).empty());
}

TEST(AudioInputDevices, RecognisesVirtualMeetingDevicesByNameOrUid)
{
    struct Case {
        const char* uid;
        const char* name;
        bool virtualDevice;
    };
    // Either the uid or the name is enough to match, so the positive rows put a neutral value in
    // the other field or a matching one in both. The last row sets the limit: the bare word zoom,
    // even in uid and name together, does not make a device virtual.
    const std::array cases{
        Case{"ZoomAudioDevice", "Zoom", true}, Case{"x", "Microsoft Teams Audio", true}, Case{"MSTeamsAudio", "x", true},
        Case{"x", "WebexMedia Mic", true},     Case{"alsa_input.usb", "USB Mic", false}, Case{"zoom", "Zoom H1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        EXPECT_EQ(AudioInputDevices::isVirtualMeetingDevice(QString::fromUtf8(c.uid), QString::fromUtf8(c.name)),
                  c.virtualDevice);
    }
}

TEST(AudioInputDevices, ListsTheServersInputsAndFindsThemByUid)
{
    // The names work against the expected order: aaa_usb_mic would come first alphabetically, so
    // zzz_internal can only lead because of its internal form factor. The three remapped sources
    // share one master and differ in the properties that selection looks at.
    test::LoadedModule external({QStringLiteral("module-remap-source"), QStringLiteral("master=mic_feed.monitor"),
                                 QStringLiteral("source_name=aaa_usb_mic"), QStringLiteral("channels=1"),
                                 QStringLiteral("source_properties=\"device.description=AAA-USB device.bus=usb\"")});
    test::LoadedModule builtIn(
        {QStringLiteral("module-remap-source"), QStringLiteral("master=mic_feed.monitor"),
         QStringLiteral("source_name=zzz_internal"), QStringLiteral("channels=1"),
         QStringLiteral("source_properties=\"device.description=ZZZ-Internal device.form_factor=internal\"")});
    test::LoadedModule headset({QStringLiteral("module-remap-source"), QStringLiteral("master=mic_feed.monitor"),
                                QStringLiteral("source_name=bt_headset"), QStringLiteral("channels=1"),
                                QStringLiteral("source_properties=\"device.description=Headset device.bus=bluetooth\"")});

    const auto devices = AudioInputDevices::all();
    // The Bluetooth source is loaded but must be absent, and so must mic_feed.monitor, the master
    // of all three. virtual_mic is not loaded here; the test relies on the server already having
    // it as the default source.
    EXPECT_EQ(uids(devices),
              (QStringList{QStringLiteral("zzz_internal"), QStringLiteral("aaa_usb_mic"), QStringLiteral("virtual_mic")}));
    EXPECT_EQ(AudioInputDevices::defaultInputDeviceUID(), QStringLiteral("virtual_mic"));

    const auto found = AudioInputDevices::device(QStringLiteral("aaa_usb_mic"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, QStringLiteral("AAA-USB"));
    // Unloaded early so that the same uid is looked up twice: a lookup has to reflect what the
    // server has now and come back empty for a source that is gone.
    external.unload();
    EXPECT_FALSE(AudioInputDevices::device(QStringLiteral("aaa_usb_mic")));
}

TEST(AudioDeviceListObserver, ReportsModulesComingAndGoingUntilStopped)
{
    int changes = 0;
    // Declared after the counter that its callback refers to, so it is destroyed first and cannot
    // call into a counter that no longer exists.
    AudioDeviceListObserver observer;
    observer.start([&] { ++changes; });
    // Adds 1000 to make a wrongly registered callback stand out: a single call would push the
    // count to 1000 or more, while the first callback only adds one at a time.
    observer.start([&] { changes += 1000; });
    ASSERT_TRUE(observer.isObserving());

    auto loaded = std::make_unique<test::LoadedModule>(
        QStringList{QStringLiteral("module-null-sink"), QStringLiteral("sink_name=observer_probe")});
    // Waits for more than zero, not for an exact number, since one module can cause several
    // notifications.
    ASSERT_TRUE(test::waitUntil([&] { return changes > 0; }));
    EXPECT_LT(changes, 1000) << "the second start must not register another callback";

    const int beforeUnload = changes;
    loaded.reset();
    ASSERT_TRUE(test::waitUntil([&] { return changes > beforeUnload; }));

    // Stopping twice has to be harmless, so the second call is part of the test.
    observer.stop();
    observer.stop();
    const int afterStop = changes;
    // A second observer proves that the server has sent the change.
    int witnessed = 0;
    AudioDeviceListObserver witness;
    witness.start([&] { ++witnessed; });
    test::LoadedModule again({QStringLiteral("module-null-sink"), QStringLiteral("sink_name=observer_probe2")});
    ASSERT_TRUE(test::waitUntil([&] { return witnessed > 0; }));
    // The witness saw a change made after the stop, so an unchanged count means the stopped
    // observer stayed silent, not that nothing happened.
    EXPECT_EQ(changes, afterStop);
}

} // namespace
} // namespace orvane
