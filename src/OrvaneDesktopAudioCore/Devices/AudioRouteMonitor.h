#pragma once

#include "OrvaneDesktopAudioCore/Devices/AudioRouteChange.h"

#include <functional>

namespace orvane {

class AudioRouteMonitor {
public:
    virtual ~AudioRouteMonitor() = default;

    // Begins reporting; throws when it cannot listen.
    virtual void start(std::function<void(AudioRouteChange)> onChange) = 0;
    virtual void stop() = 0;
};

} // namespace orvane
