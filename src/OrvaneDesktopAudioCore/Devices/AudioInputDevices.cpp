/*
 * Decides which of the sound server's sources count as microphones, and which one to record from.
 * The predicates judge a single source, select() combines them into the sorted list for the user,
 * and chooseMicrophone() falls back on that list when neither named source will do. The remaining
 * functions fetch sources or defaults from a server; those without a connection parameter open one
 * for the length of the call.
 */
#include "OrvaneDesktopAudioCore/Devices/AudioInputDevices.h"

#include "OrvaneDesktopAudioCore/SoundServer/CoreAudioError.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerError.h"

#include <QCollator>

#include <algorithm>
#include <memory>

namespace orvane {

namespace {
constexpr std::uint32_t devicesSelector = fourCharCode("dev#");
constexpr std::uint32_t defaultInputSelector = fourCharCode("dIn ");
} // namespace

const QStringList& AudioInputDevices::virtualDeviceFragments()
{
    // Entries must be lower case, because isVirtualMeetingDevice() lowers the uid and name before
    // it searches them.
    static const QStringList fragments{QStringLiteral("zoomaudiodevice"), QStringLiteral("msteamsaudio"),
                                       QStringLiteral("microsoft teams audio"), QStringLiteral("webexmedia")};
    return fragments;
}

bool AudioInputDevices::isVirtualMeetingDevice(const QString& uid, const QString& name)
{
    const QString lowerUid = uid.toLower();
    const QString lowerName = name.toLower();
    // A fragment may stand anywhere in either text: a uid of "ZoomAudioDevice.2" matches through
    // "zoomaudiodevice" whatever the name says.
    return std::any_of(virtualDeviceFragments().begin(), virtualDeviceFragments().end(),
                       [&](const QString& fragment) { return lowerUid.contains(fragment) || lowerName.contains(fragment); });
}

bool AudioInputDevices::isMonitor(const SoundServerConnection::SourceDescription& source)
{
    return source.monitorOfSink.has_value() || source.properties.value(QStringLiteral("device.class")) == QLatin1String("monitor");
}

bool AudioInputDevices::isBluetooth(const QHash<QString, QString>& properties)
{
    // Either property is enough. The api is compared by prefix, so "bluez" and "bluez5" both
    // match.
    return properties.value(QStringLiteral("device.bus")) == QLatin1String("bluetooth") ||
           properties.value(QStringLiteral("device.api")).startsWith(QLatin1String("bluez"));
}

bool AudioInputDevices::isBuiltIn(const QHash<QString, QString>& properties)
{
    // The sound server has no transport type; an internal form factor or a
    // card on the machine's own bus is what "built-in" means here.
    const QString formFactor = properties.value(QStringLiteral("device.form_factor"));
    if (formFactor == QLatin1String("internal"))
        return true;
    // A stated form factor outranks the bus: a "headset" on "pci" is not built in, while a source
    // on "pci" without a form factor is.
    if (!formFactor.isEmpty())
        return false;
    const QString bus = properties.value(QStringLiteral("device.bus"));
    return bus == QLatin1String("pci") || bus == QLatin1String("platform");
}

// Filters first, then sorts. An empty result is normal when each source was a monitor, Bluetooth,
// nameless, virtual or without channels.
std::vector<AudioInputDevice> AudioInputDevices::select(const std::vector<SoundServerConnection::SourceDescription>& sources)
{
    struct Candidate {
        AudioInputDevice device;
        bool builtIn;
    };
    std::vector<Candidate> candidates;
    for (const auto& source : sources) {
        if (isMonitor(source) || source.channels < 1)
            continue;
        if (isBluetooth(source.properties))
            continue;
        if (source.name.isEmpty())
            continue;
        // The description can be empty, and then the source name is shown, sorted by and checked
        // for meeting devices instead.
        const QString name = source.description.isEmpty() ? source.name : source.description;
        if (isVirtualMeetingDevice(source.name, name))
            continue;
        candidates.push_back({AudioInputDevice{source.index, source.name, name}, isBuiltIn(source.properties)});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Built-in inputs lead, and the name decides within each group: "usb mic", "Alpha" and a
    // built-in "Internal" become "Internal", "Alpha", "usb mic". Names that compare equal keep the
    // server's order.
    std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
        if (a.builtIn != b.builtIn)
            return a.builtIn;
        return collator.compare(a.device.name, b.device.name) < 0;
    });
    std::vector<AudioInputDevice> devices;
    devices.reserve(candidates.size());
    for (auto& candidate : candidates)
        devices.push_back(std::move(candidate.device));
    return devices;
}

std::optional<SoundServerConnection::SourceDescription>
AudioInputDevices::chooseMicrophone(const std::vector<SoundServerConnection::SourceDescription>& sources,
                                    const QString& defaultSourceName, const QString& preferredName)
{
    // Looser than select(): Bluetooth and meeting devices pass when asked for by name, so a
    // Bluetooth headset that is the server's default is recorded from although the list leaves it
    // out.
    const auto named = [&](const QString& name) -> std::optional<SoundServerConnection::SourceDescription> {
        if (name.isEmpty())
            return std::nullopt;
        const auto found = std::find_if(sources.begin(), sources.end(), [&](const auto& source) {
            return source.name == name && !isMonitor(source) && source.channels >= 1;
        });
        if (found == sources.end())
            return std::nullopt;
        return *found;
    };
    if (auto preferred = named(preferredName))
        return preferred;
    if (auto byDefault = named(defaultSourceName))
        return byDefault;
    const std::vector<AudioInputDevice> choosable = select(sources);
    if (choosable.empty())
        return std::nullopt;
    // Goes back from the list entry to the full source description. The lookup succeeds, since
    // select() has already required a name, a channel and no monitor.
    return named(choosable.front().uid);
}

std::vector<std::uint32_t> AudioInputDevices::deviceIDs(const SoundServerConnection& connection)
{
    // Unfiltered: monitors and Bluetooth sources are included, so these ids can outnumber the
    // entries of all().
    std::vector<std::uint32_t> ids;
    for (const auto& source : connection.sources(devicesSelector))
        ids.push_back(source.index);
    return ids;
}

std::vector<AudioInputDevice> AudioInputDevices::all(const SoundServerConnection& connection)
{
    // A failed query looks the same to the caller as a server without microphones.
    try {
        return select(connection.sources(devicesSelector));
    } catch (const CoreAudioError&) {
        return {};
    }
}

std::vector<AudioInputDevice> AudioInputDevices::all()
{
    try {
        SoundServerConnection connection;
        // The overload handles a failed query itself, so the catch below is for a connection that
        // could not be opened.
        return all(connection);
    } catch (const SoundServerError&) {
        return {};
    }
}

std::optional<QString> AudioInputDevices::defaultInputDeviceUID()
{
    // Failures end as "no default" here, whereas defaultInputDeviceID() reports them by throwing.
    try {
        SoundServerConnection connection;
        const auto defaults = connection.serverDefaults();
        if (defaults.defaultSourceName.isEmpty())
            return std::nullopt;
        // A default that names a source that is gone, or a monitor, is no
        // default input.
        const auto source = connection.sourceByName(defaults.defaultSourceName, defaultInputSelector);
        if (!source || isMonitor(*source))
            return std::nullopt;
        return source->name;
    } catch (const OrvaneError&) {
        return std::nullopt;
    }
}

std::uint32_t AudioInputDevices::defaultInputDeviceID()
{
    std::unique_ptr<SoundServerConnection> connection;
    // Covers the connecting alone, to turn its error into a CoreAudioError; those thrown by the
    // queries below reach the caller unchanged.
    try {
        connection = std::make_unique<SoundServerConnection>();
    } catch (const SoundServerError& error) {
        throw CoreAudioError::propertySize(defaultInputSelector, -error.code());
    }
    const auto defaults = connection->serverDefaults();
    if (defaults.defaultSourceName.isEmpty())
        return 0;
    const auto source = connection->sourceByName(defaults.defaultSourceName, defaultInputSelector);
    return source && !isMonitor(*source) ? source->index : 0;
}

std::optional<AudioInputDevice> AudioInputDevices::device(const QString& uid)
{
    // Searches the filtered list, so the uid of a monitor or a Bluetooth input gives nothing even
    // while the device is present.
    for (auto& device : all()) {
        if (device.uid == uid)
            return device;
    }
    return std::nullopt;
}

} // namespace orvane
