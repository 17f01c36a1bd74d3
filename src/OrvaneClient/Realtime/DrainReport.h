#pragma once

#include <cstdint>

namespace orvane {

// How waiting for a recording's queue to empty ended.
struct DrainReport {
    // Nothing of the recording was pending at the end.
    bool drained = false;
    std::int64_t remaining = 0;
    // Pending at the start minus remaining, never below 0.
    std::int64_t delivered = 0;

    friend bool operator==(const DrainReport&, const DrainReport&) = default;
};

} // namespace orvane
