#pragma once

namespace orvane {

// What a retry of a failed session acts on.
enum class RetryAxis { input, note };

} // namespace orvane
