#pragma once

namespace orvane {

// The most recent level (RMS of the samples) of each source.
struct CaptureLevelReading {
    float mic = 0;
    float system = 0;

    friend bool operator==(const CaptureLevelReading&, const CaptureLevelReading&) = default;
};

} // namespace orvane
