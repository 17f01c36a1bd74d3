#pragma once

#include <chrono>

namespace orvane {

// How long a call to the back-end waits without a byte coming or going
// before it fails as timed out: a back-end that took the connection and
// stopped answering must not hold the call for ever.
inline constexpr std::chrono::seconds backendRequestTimeout{60};

} // namespace orvane
