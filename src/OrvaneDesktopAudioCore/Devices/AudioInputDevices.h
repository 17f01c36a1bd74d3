#pragma once

#include "OrvaneDesktopAudioCore/Devices/AudioInputDevice.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerConnection.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvane {

// The microphones the user can choose: the sound server's sources without
// monitors, Bluetooth inputs and the virtual devices of meeting
// applications; built-in inputs first, then by name.
struct AudioInputDevices {
    static const QStringList& virtualDeviceFragments();

    // Each call asks the server afresh; a server that cannot be reached
    // gives an empty list.
    static std::vector<AudioInputDevice> all();
    static std::vector<AudioInputDevice> all(const SoundServerConnection& connection);
    static std::optional<QString> defaultInputDeviceUID();
    // The default input's id, 0 when the server names none or a monitor; throws
    // CoreAudioError ("dIn ") when the server cannot be asked.
    static std::uint32_t defaultInputDeviceID();
    static std::optional<AudioInputDevice> device(const QString& uid);
    // Throws CoreAudioError with "dev#".
    static std::vector<std::uint32_t> deviceIDs(const SoundServerConnection& connection);

    static bool isVirtualMeetingDevice(const QString& uid, const QString& name);
    // What a sink plays back is never a microphone, whatever the server
    // makes its default: its monitor is marked so by the sink it monitors
    // (PulseAudio) or by its class (PipeWire's pulse server).
    static bool isMonitor(const SoundServerConnection::SourceDescription& source);
    static bool isBluetooth(const QHash<QString, QString>& properties);
    static bool isBuiltIn(const QHash<QString, QString>& properties);

    // The filtering and ordering rule over what the server listed.
    static std::vector<AudioInputDevice> select(const std::vector<SoundServerConnection::SourceDescription>& sources);

    // The source a microphone capture records from: the preferred one (the
    // user's choice, by name) while it is there, else the server's default
    // input, else the first input the user could choose; never a monitor.
    // None when no microphone is left.
    static std::optional<SoundServerConnection::SourceDescription>
    chooseMicrophone(const std::vector<SoundServerConnection::SourceDescription>& sources, const QString& defaultSourceName,
                     const QString& preferredName = {});
};

} // namespace orvane
