#pragma once

#include "OrvanePlatform/Clock.h"

#include <chrono>

namespace orvane {

// How long a waiting indicator may spin before the view gives up on it.
struct SpinnerTimeout {
    static constexpr std::chrono::duration<double> limit{180.0};

    // Readings of one clock; exactly the limit counts as expired.
    static bool hasExpired(Clock::duration startedAt, Clock::duration now) { return now - startedAt >= limit; }
};

} // namespace orvane
