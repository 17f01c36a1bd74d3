#include "OrvaneDesktopAudioCore/Mixer/SourceClock.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

constexpr Clock::duration windowLength = std::chrono::seconds(10);
// The first seconds after a start carry the server's settling, not the
// source's clock.
constexpr int settlingWindows = 1;
constexpr int fittedWindowsNeeded = 5;
// A clock 100 ppm off moves the lead by 1 ms in ten seconds; a reading 4 ms
// away from the one before is not the clock.
constexpr double jump = 0.004;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

SourceClock::SourceClock(double sampleRate) : m_sampleRate(sampleRate) {}

void SourceClock::Stretch::add(double x, double y)
{
    n += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
}

void SourceClock::delivered(std::uint64_t samples, Clock::duration now)
{
    m_delivered += samples;
    const double lead = double(m_delivered) / m_sampleRate - seconds(now);
    if (!m_windowStart) {
        m_firstWindowStart = now;
        m_windowStart = now;
        m_windowMax = lead;
        return;
    }
    if (now - *m_windowStart >= windowLength) {
        closeWindow();
        m_windowStart = now;
        m_windowMax = lead;
        return;
    }
    m_windowMax = std::max(m_windowMax, lead);
}

void SourceClock::closeWindow()
{
    if (++m_windows <= settlingWindows)
        return;
    // Measured from the first reading on, so that the sums stay small.
    if (!m_firstReading)
        m_firstReading = m_windowMax;
    const double x = seconds(*m_windowStart - *m_firstWindowStart);
    const double y = m_windowMax - *m_firstReading;
    if (m_lastReading && std::fabs(y - *m_lastReading) > jump) {
        m_closedXX += m_stretch.centredXX();
        m_closedXY += m_stretch.centredXY();
        m_closedYY += m_stretch.centredYY();
        ++m_closedStretches;
        m_stretch = Stretch{};
    }
    m_lastReading = y;
    m_stretch.add(x, y);
    ++m_fitted;
}

std::optional<SourceClock::Drift> SourceClock::drift() const
{
    const double xx = m_closedXX + m_stretch.centredXX();
    // Each stretch has a level of its own, and the line a slope.
    const int freedom = m_fitted - (m_closedStretches + 1) - 1;
    if (m_fitted < fittedWindowsNeeded || freedom < 1 || xx <= 0)
        return std::nullopt;
    const double xy = m_closedXY + m_stretch.centredXY();
    const double yy = m_closedYY + m_stretch.centredYY();
    const double slope = xy / xx;
    const double residual = std::max(0.0, yy - slope * xy);
    return Drift{slope, std::sqrt(residual / freedom / xx)};
}

void SourceClock::restart()
{
    m_firstWindowStart.reset();
    m_windowStart.reset();
    m_windows = 0;
    m_firstReading.reset();
    m_lastReading.reset();
    m_stretch = Stretch{};
    m_closedXX = 0;
    m_closedXY = 0;
    m_closedYY = 0;
    m_closedStretches = 0;
    m_fitted = 0;
}

} // namespace orvane
