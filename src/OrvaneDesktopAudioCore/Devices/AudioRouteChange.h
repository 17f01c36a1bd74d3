#pragma once

namespace orvane {

enum class AudioRouteChange {
    defaultInputDevice,
    defaultSystemOutputDevice,
    // One of our own capture streams was moved to another device or
    // suspended by the sound server.
    audioEngineConfiguration,
};

} // namespace orvane
