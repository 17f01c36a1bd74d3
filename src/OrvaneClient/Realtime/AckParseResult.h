#pragma once

#include "OrvaneClient/Realtime/AckDelivery.h"
#include "OrvaneClient/Realtime/SegmentRejection.h"

#include <variant>

namespace orvane {

// An "ack" object read as a delivery (ack) or a segment rejection (segmentMismatch).
using AckParseResult = std::variant<AckDelivery, SegmentRejection>;

} // namespace orvane
