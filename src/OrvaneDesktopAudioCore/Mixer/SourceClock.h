#pragma once

#include "OrvanePlatform/Clock.h"

#include <array>
#include <cstdint>
#include <optional>

namespace orvane {

// How far ahead of the monotonic clock one capture source delivers. Its
// lead is the time its samples fill at the nominal rate minus the time that
// has passed; a source whose own clock runs fast gains lead steadily. Blocks
// and late wake-ups only ever lower a reading, so the largest lead of the
// last few seconds is the one that holds. Not thread-safe.
class SourceClock {
public:
    explicit SourceClock(double sampleRate);

    void delivered(std::uint64_t samples, Clock::duration now);
    // Seconds; nullopt until a few whole seconds of delivery have been seen
    // since construction or the last restart().
    std::optional<double> lead() const;
    // Forgets the readings, not the samples counted: after a gap in the
    // pairing the old readings no longer say where the source stands.
    void restart();

private:
    static constexpr int windowCount = 4;

    double m_sampleRate;
    std::uint64_t m_delivered = 0;
    std::array<double, windowCount> m_windowMaxima{};
    int m_completeWindows = 0;
    int m_nextWindow = 0;
    std::optional<Clock::duration> m_windowStart;
    double m_windowMax = 0;
};

} // namespace orvane
