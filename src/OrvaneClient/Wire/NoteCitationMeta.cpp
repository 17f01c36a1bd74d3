/*
 * Carries one citation entry between JSON and the struct. Three fields have fixed fallbacks and
 * are written each time; the others stay optional, so their absence survives a round trip.
 */
#include "OrvaneClient/Wire/NoteCitationMeta.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

NoteCitationMeta NoteCitationMeta::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    NoteCitationMeta m;
    m.refType = o.string(QStringLiteral("ref_type"), QString());
    // An absent reference number becomes -1, the same value the header gives a fresh struct, so 0
    // stays distinguishable as a number that was really sent.
    m.refValue = o.int64(QStringLiteral("ref_value"), -1);
    m.src = o.optionalString(QStringLiteral("src"));
    m.inputID = o.optionalString(QStringLiteral("input_id"));
    m.filename = o.optionalString(QStringLiteral("filename"));
    m.sourceType = o.string(QStringLiteral("source_type"), QString());
    m.timestampStartMs = o.optionalInt64(QStringLiteral("timestamp_start_ms"));
    m.timestampEndMs = o.optionalInt64(QStringLiteral("timestamp_end_ms"));
    m.speaker = o.optionalString(QStringLiteral("speaker"));
    m.segmentNumber = o.optionalInt64(QStringLiteral("segment_number"));
    m.pageNumber = o.optionalInt64(QStringLiteral("page_number"));
    return m;
}

QJsonObject NoteCitationMeta::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("ref_type"), refType);
    // Written even when it is the fallback: an entry read from an empty object goes out with
    // "ref_type" and "source_type" empty and "ref_value" -1, and reads back equal.
    o.insert(QStringLiteral("ref_value"), refValue);
    WireJson::putOptional(o, QStringLiteral("src"), src);
    WireJson::putOptional(o, QStringLiteral("input_id"), inputID);
    WireJson::putOptional(o, QStringLiteral("filename"), filename);
    o.insert(QStringLiteral("source_type"), sourceType);
    WireJson::putOptional(o, QStringLiteral("timestamp_start_ms"), timestampStartMs);
    WireJson::putOptional(o, QStringLiteral("timestamp_end_ms"), timestampEndMs);
    WireJson::putOptional(o, QStringLiteral("speaker"), speaker);
    WireJson::putOptional(o, QStringLiteral("segment_number"), segmentNumber);
    WireJson::putOptional(o, QStringLiteral("page_number"), pageNumber);
    return o;
}

} // namespace orvane
