#include "OrvaneDesktopAudioCore/Mixer/SourceClock.h"

#include <algorithm>

namespace orvane {

namespace {

constexpr Clock::duration windowLength = std::chrono::seconds(1);

} // namespace

SourceClock::SourceClock(double sampleRate) : m_sampleRate(sampleRate) {}

void SourceClock::delivered(std::uint64_t samples, Clock::duration now)
{
    m_delivered += samples;
    const double lead = double(m_delivered) / m_sampleRate - std::chrono::duration<double>(now).count();
    if (!m_windowStart) {
        m_windowStart = now;
        m_windowMax = lead;
        return;
    }
    if (now - *m_windowStart < windowLength) {
        m_windowMax = std::max(m_windowMax, lead);
        return;
    }
    m_windowMaxima[std::size_t(m_nextWindow)] = m_windowMax;
    m_nextWindow = (m_nextWindow + 1) % windowCount;
    m_completeWindows = std::min(m_completeWindows + 1, windowCount);
    m_windowStart = now;
    m_windowMax = lead;
}

std::optional<double> SourceClock::lead() const
{
    if (m_completeWindows < windowCount)
        return std::nullopt;
    return std::max(m_windowMax, *std::max_element(m_windowMaxima.begin(), m_windowMaxima.end()));
}

void SourceClock::restart()
{
    m_completeWindows = 0;
    m_nextWindow = 0;
    m_windowStart.reset();
}

} // namespace orvane
