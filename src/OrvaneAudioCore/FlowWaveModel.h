#pragma once

#include <vector>

namespace orvane {

// The mathematics of the animated audio-level wave: stacked sine layers
// tapered to zero at both ends.
struct FlowWaveModel {
    struct Layer {
        double amplitude = 0;
        double phase = 0;
        double speed = 0;
        double opacity = 0;

        friend bool operator==(const Layer&, const Layer&) = default;
    };

    // Later layers are taller, faster and fainter. A negative count is a
    // programming error and stops the process.
    static std::vector<Layer> layers(int count);
    // x runs from 0 (left end) to 1 (right end); time in seconds.
    static double value(double x, double time, double amplitude, double phase, double speed);
    static double envelope(double x);
    // Rises quickly, falls slowly.
    static double smoothed(double current, double target, double deltaTime);
    static double targetAmplitude(bool isPaused, double level, double time, double floor);
};

} // namespace orvane
