#pragma once

#include <optional>

namespace orvane {

// Tells whether a source is really carrying sound: active after a loud run of
// activateAfter seconds, inactive again after a quiet run of deactivateAfter.
class CaptureActivityGate {
public:
    CaptureActivityGate(float threshold, double activateAfter, double deactivateAfter);

    // now: seconds on a monotonic clock. A level equal to the threshold is
    // quiet. Returns the new verdict.
    bool update(double now, float level);

    bool isActive() const { return m_isActive; }
    float threshold() const { return m_threshold; }
    double activateAfter() const { return m_activateAfter; }
    double deactivateAfter() const { return m_deactivateAfter; }

private:
    float m_threshold;
    double m_activateAfter;
    double m_deactivateAfter;
    bool m_isActive = false;
    std::optional<double> m_runStart;
    bool m_runIsLoud = false;
};

} // namespace orvane
