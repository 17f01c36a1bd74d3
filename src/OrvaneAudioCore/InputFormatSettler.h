#pragma once

#include "OrvanePlatform/OrvaneError.h"

#include <cstdint>
#include <functional>

namespace orvane {

// Waits for an audio input to report a usable format (a positive rate and at
// least one channel) by polling it.
struct InputFormatSettler {
    struct Reading {
        double sampleRate = 0;
        std::uint32_t channelCount = 0;

        friend bool operator==(const Reading&, const Reading&) = default;
    };

    class NotSettledError : public OrvaneError {
    public:
        NotSettledError(double lastSampleRate, std::uint32_t lastChannelCount)
            : lastSampleRate(lastSampleRate),
              lastChannelCount(lastChannelCount)
        {
        }

        QString description() const override;

        double lastSampleRate;
        std::uint32_t lastChannelCount;

        friend bool operator==(const NotSettledError& a, const NotSettledError& b)
        {
            return a.lastSampleRate == b.lastSampleRate && a.lastChannelCount == b.lastChannelCount;
        }
    };

    // Returns the first valid reading; a valid first reading returns at once
    // without sleeping. The deadline is checked before each sleep, so the
    // wait exceeds the timeout by at most one poll interval. Throws
    // NotSettledError with the last reading.
    static Reading settle(double timeout, double pollInterval, const std::function<double()>& now,
                          const std::function<Reading()>& read, const std::function<void(double)>& sleep);
};

} // namespace orvane
