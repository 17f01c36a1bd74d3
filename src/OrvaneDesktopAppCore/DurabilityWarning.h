#pragma once

#include "OrvaneClient/Storage/ChunkQueueDegradation.h"

#include <QString>

#include <optional>

namespace orvane {

// The warning shown while recordings are not secured locally.
struct DurabilityWarning {
    // None while the queue is healthy; every quarantined file reads the same.
    static std::optional<QString> message(const std::optional<ChunkQueueDegradation>& degradation);
};

} // namespace orvane
