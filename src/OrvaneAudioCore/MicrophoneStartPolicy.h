#pragma once

#include <cstdint>
#include <optional>

namespace orvane {

// How the microphone starts: voice processing (echo cancellation) only on
// the built-in microphone, and a device is pinned only without it.
struct MicrophoneStartPolicy {
    struct Decision {
        bool enableVoiceProcessing = false;
        // The input to pin the capture to; none = follow the default input.
        std::optional<std::uint32_t> deviceToSet;

        friend bool operator==(const Decision&, const Decision&) = default;
    };

    // lockedDeviceID: the microphone the user chose, none for the default.
    // defaultInputID: the current default input, none when unknown.
    // defaultIsBuiltIn: that default input is the built-in microphone.
    static Decision decide(bool echoCancellation, std::optional<std::uint32_t> lockedDeviceID,
                           std::optional<std::uint32_t> defaultInputID, bool defaultIsBuiltIn);
};

} // namespace orvane
