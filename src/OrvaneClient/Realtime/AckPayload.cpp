#include "OrvaneClient/Realtime/AckPayload.h"

#include <cmath>

namespace orvane {

std::optional<std::int64_t> AckPayload::integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Integers parsed from JSON keep all 64 bits; doubles must be whole and in range.
    const qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 exact = value.toInteger(sentinel);
    if (exact != sentinel)
        return exact;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return std::int64_t(d);
}

AckParseResult AckPayload::parse(const QJsonObject& object)
{
    const QJsonValue recording = object.value(QLatin1String("recording_id"));
    const std::optional<QString> recordingID = recording.isString() ? std::optional<QString>(recording.toString()) : std::nullopt;
    const std::optional<std::int64_t> chunk = integer(object.value(QLatin1String("chunk_num")));
    const std::optional<std::int64_t> segment = integer(object.value(QLatin1String("segment_number")));
    // Only the Boolean true says stored; a "stored" that is present in any
    // other form ("false" as text, 0, null) says not stored, so the chunk is
    // kept and sent again. Only an absent key leaves it open.
    const QJsonValue storedValue = object.value(QLatin1String("stored"));
    const std::optional<bool> stored =
        storedValue.isUndefined() ? std::nullopt : std::optional<bool>(storedValue.isBool() && storedValue.toBool());
    const bool hasChunkAddress = chunk.has_value() && segment.has_value();

    const QJsonValue mismatch = object.value(QLatin1String("segment_mismatch"));
    if (!(mismatch.isBool() && mismatch.toBool())) {
        return AckDelivery{recordingID, segment.value_or(0), chunk.value_or(0), stored, hasChunkAddress};
    }
    const std::optional<std::int64_t> server = integer(object.value(QLatin1String("server_current_segment")));
    const QJsonValue finalized = object.value(QLatin1String("segment_finalized"));
    return SegmentRejection{
        recordingID, segment.value_or(0), chunk.value_or(0), server.value_or(0), finalized.isBool() && finalized.toBool(),
        stored,      hasChunkAddress,     server.has_value()};
}

} // namespace orvane
