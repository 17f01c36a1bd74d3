#pragma once

#include "OrvaneClient/Realtime/AckParseResult.h"

#include <QJsonObject>
#include <QJsonValue>

#include <cstdint>
#include <optional>

namespace orvane {

// The reader of the server's "ack" object. Tolerant: every key is read on
// its own and a missing or mistyped value falls back to its default.
struct AckPayload {
    static AckParseResult parse(const QJsonObject& object);

    // A JSON number with an integral value that fits 64 bits, or nothing.
    static std::optional<std::int64_t> integer(const QJsonValue& value);
};

} // namespace orvane
