#pragma once

#include <exception>

namespace orvane {

// Tells a load that was cancelled from one that failed, so that a cancelled
// load never shows as a failure.
struct TaskCancellation {
    // A cancelled task, or a request that was aborted, also when it arrives
    // inside the client's transport error; at most eight errors of a chain
    // are looked at.
    // Callers in a catch block pass std::current_exception().
    static bool isCancellation(const std::exception_ptr& error);
};

} // namespace orvane
