#pragma once

#include <optional>

namespace orvane {

// Reports once when every counted level has stayed at or below the
// threshold for silenceAfterSeconds since the last loud reading, and once
// when sound returns. Never reports silence before the first loud reading.
class SilenceWatchdog {
public:
    enum class Mode { microphone, systemAudio, both };
    enum class State { silent, active };

    SilenceWatchdog(Mode mode, double silenceAfterSeconds, float threshold);

    // elapsed: seconds since the capture started. Returns the new state when
    // it changed.
    std::optional<State> update(double elapsed, float micLevel, float systemLevel);

    Mode mode() const { return m_mode; }
    double silenceAfterSeconds() const { return m_silenceAfterSeconds; }
    float threshold() const { return m_threshold; }
    State currentState() const { return m_currentState; }

private:
    Mode m_mode;
    double m_silenceAfterSeconds;
    float m_threshold;
    std::optional<double> m_lastLoudElapsed;
    State m_currentState = State::active;
};

} // namespace orvane
