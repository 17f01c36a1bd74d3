/*
 * Computes the shape and motion of a layered wave as pure functions; the caller keeps the time and
 * the current amplitude between calls.
 */
#include "OrvaneAudioCore/FlowWaveModel.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane {

std::vector<FlowWaveModel::Layer> FlowWaveModel::layers(int count)
{
    if (count < 0)
        qFatal("FlowWaveModel::layers: negative layer count %d", count);
    std::vector<Layer> result;
    result.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const double fraction = double(i) / double(count);
        // With count 4, the last field falls from 0.7 for layer 0 to 0.2875 for layer 3.
        result.push_back(Layer{0.3 + 0.12 * i, std::numbers::pi * fraction, 0.015 + 0.008 * i, 0.15 + 0.55 * (1.0 - fraction)});
    }
    return result;
}

double FlowWaveModel::value(double x, double time, double amplitude, double phase, double speed)
{
    const double X = std::numbers::pi * x;
    const double T = phase + time * speed * 60.0;
    // Zero at x = 0 and x = 1, which pins both ends of the wave.
    const double taper = std::sin(X) * std::sin(X);
    return amplitude * taper *
           (std::sin(2.0 * X + T) + 0.5 * std::sin(phase + 4.0 * X + 1.7 * T) + 0.28 * std::sin(7.0 * X + 2.3 * T));
}

double FlowWaveModel::envelope(double x)
{
    const double s = std::sin(std::numbers::pi * x);
    return s * s;
}

double FlowWaveModel::smoothed(double current, double target, double deltaTime)
{
    const double d = target - current;
    const double rate = d > 0 ? 18.0 : 6.0;
    // Exponential easing, so two half steps land where one full step does. In 0.1 s a rise covers
    // about 83% of the gap, a fall about 45%.
    return current + d * (1.0 - std::exp(-rate * deltaTime));
}

double FlowWaveModel::targetAmplitude(bool isPaused, double level, double time, double floor)
{
    // A paused wave ignores level and floor and swings between 0.06 and 0.18.
    if (isPaused)
        return 0.12 + 0.06 * std::sin(1.5 * time);
    return std::max(level, floor);
}

} // namespace orvane
