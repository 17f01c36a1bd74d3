#pragma once

namespace orvane {

// The colour kind of a status badge.
enum class StatusKind { neutral, inProgress, waiting, failed, done };

} // namespace orvane
