/*
 * Reduces two audio levels to one loud or quiet verdict per update and reports only changes of
 * state. The time of the last loud reading carries over between calls, so elapsed is expected not
 * to run backwards.
 */
#include "OrvaneAudioCore/SilenceWatchdog.h"

namespace orvane {

SilenceWatchdog::SilenceWatchdog(Mode mode, double silenceAfterSeconds, float threshold)
    : m_mode(mode),
      m_silenceAfterSeconds(silenceAfterSeconds),
      m_threshold(threshold)
{
}

std::optional<SilenceWatchdog::State> SilenceWatchdog::update(double elapsed, float micLevel, float systemLevel)
{
    const bool micLoud = m_threshold < micLevel;
    const bool systemLoud = m_threshold < systemLevel;
    bool loud = false;
    switch (m_mode) {
    case Mode::microphone:
        loud = micLoud;
        break;
    case Mode::systemAudio:
        loud = systemLoud;
        break;
    case Mode::both:
        loud = micLoud || systemLoud;
        break;
    }

    if (loud) {
        // Refreshed on every loud reading, even when nothing is reported, so each one restarts the
        // silence count.
        m_lastLoudElapsed = elapsed;
        if (m_currentState == State::active)
            return std::nullopt;
        m_currentState = State::active;
        return State::active;
    }
    // With a limit of 5 and the last loud reading at 10, an update at 14.9 reports nothing, one at
    // 15 reports silent, and later quiet ones report nothing.
    if (!m_lastLoudElapsed || elapsed - *m_lastLoudElapsed < m_silenceAfterSeconds || m_currentState == State::silent)
        return std::nullopt;
    m_currentState = State::silent;
    return State::silent;
}

} // namespace orvane
