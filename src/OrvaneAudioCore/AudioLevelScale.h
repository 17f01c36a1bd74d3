#pragma once

namespace orvane {

// Maps RMS levels to a meter value between 0 and 1, linear in dB.
struct AudioLevelScale {
    // The louder of the two sources, with -55 dB and below as 0 and -18 dB
    // and above as 1.
    static double meterLevel(float micRMS, float systemRMS);
    // 0 for an RMS that is not positive (or not a number).
    static double normalizedLevel(float rms, float floorDB, float ceilingDB);
};

} // namespace orvane
