/*
 * Turns linear RMS into decibels and stretches a dB window onto 0 to 1.
 */
#include "OrvaneAudioCore/AudioLevelScale.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {
float sourceLevel(float rms)
{
    // Written as a negated test so that NaN is caught too, and log10 never sees zero.
    if (!(rms > 0))
        return 0;
    const float dB = 20.0f * std::log10(rms);
    if (dB <= -55.0f)
        return 0;
    // An RMS of 0.01 is -40 dB, which gives 15 / 37, about 0.41.
    return (std::min(dB, -18.0f) + 55.0f) / 37.0f;
}
} // namespace

double AudioLevelScale::meterLevel(float micRMS, float systemRMS)
{
    return double(std::max(sourceLevel(micRMS), sourceLevel(systemRMS)));
}

double AudioLevelScale::normalizedLevel(float rms, float floorDB, float ceilingDB)
{
    if (!(rms > 0))
        return 0;
    const float dB = std::clamp(20.0f * std::log10(rms), floorDB, ceilingDB);
    return double((dB - floorDB) / (ceilingDB - floorDB));
}

} // namespace orvane
