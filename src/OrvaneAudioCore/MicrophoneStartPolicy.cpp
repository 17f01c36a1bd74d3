/*
 * Turns the echo cancellation setting and the device ids into one start decision, without touching
 * any audio device.
 */
#include "OrvaneAudioCore/MicrophoneStartPolicy.h"

namespace orvane {

MicrophoneStartPolicy::Decision MicrophoneStartPolicy::decide(bool echoCancellation, std::optional<std::uint32_t> lockedDeviceID,
                                                              std::optional<std::uint32_t> defaultInputID, bool defaultIsBuiltIn)
{
    if (echoCancellation) {
        if (!lockedDeviceID && defaultIsBuiltIn)
            return {true, std::nullopt};
        // Following the default already reaches the locked device: locked 7 and default 7 give
        // {true, none}, locked 7 and default 9 give {false, 7}.
        if (lockedDeviceID && defaultInputID && defaultIsBuiltIn && *defaultInputID == *lockedDeviceID)
            return {true, std::nullopt};
    }
    return {false, lockedDeviceID};
}

} // namespace orvane
