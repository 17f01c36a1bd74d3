#pragma once

#include "OrvanePlatform/Clock.h"

#include <cstdint>
#include <optional>

namespace orvane {

// How fast one capture source runs against the monotonic clock. Its lead is
// the time its samples fill at the nominal rate minus the time that has
// passed; a source whose own clock runs fast gains lead steadily, and that
// slope is its drift. Blocks and late wake-ups only ever lower a reading, so
// each ten seconds contribute their largest lead, and a least-squares line
// through those gives the slope. A reading far off the one before is no
// clock: the sound server changed how far ahead it buffers (another client
// asked for a shorter latency, say), which moves no sample, or the whole
// ten seconds came late. Such a reading starts a new stretch of the line,
// and only the slopes within stretches count. Not thread-safe.
class SourceClock {
public:
    struct Drift {
        // Seconds of audio gained on the clock per second (1e-4: 100 ppm
        // fast), and the standard error of that slope.
        double rate = 0;
        double standardError = 0;
    };

    explicit SourceClock(double sampleRate);

    void delivered(std::uint64_t samples, Clock::duration now);
    // nullopt until about a minute of delivery has been seen since
    // construction or the last restart().
    std::optional<Drift> drift() const;
    // Forgets the readings, not the samples counted: after a gap in the
    // pairing the measurement starts over.
    void restart();

private:
    // Sums of one straight stretch of readings.
    struct Stretch {
        double n = 0;
        double sx = 0;
        double sy = 0;
        double sxx = 0;
        double sxy = 0;
        double syy = 0;

        void add(double x, double y);
        double centredXX() const { return n > 0 ? sxx - sx * sx / n : 0; }
        double centredXY() const { return n > 0 ? sxy - sx * sy / n : 0; }
        double centredYY() const { return n > 0 ? syy - sy * sy / n : 0; }
    };

    void closeWindow();

    double m_sampleRate;
    std::uint64_t m_delivered = 0;
    std::optional<Clock::duration> m_firstWindowStart;
    std::optional<Clock::duration> m_windowStart;
    double m_windowMax = 0;
    int m_windows = 0;
    std::optional<double> m_firstReading;
    std::optional<double> m_lastReading;
    Stretch m_stretch;
    double m_closedXX = 0;
    double m_closedXY = 0;
    double m_closedYY = 0;
    int m_closedStretches = 0;
    int m_fitted = 0;
};

} // namespace orvane
