/*
 * Converts one transcript piece between JSON and its struct; only the id is required.
 */
#include "OrvaneClient/Wire/TranscriptSegment.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

TranscriptSegment TranscriptSegment::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    TranscriptSegment s;
    s.id = o.requiredString(QStringLiteral("id"));
    // Text and times fall back to an empty text and 0 when absent, but a value of the wrong type
    // still throws. Since toJson writes all three, a piece read from just an id comes back with
    // "text" and both times added.
    s.text = o.string(QStringLiteral("text"), QString());
    s.startTimeMs = o.int64(QStringLiteral("start_time_ms"), 0);
    s.endTimeMs = o.int64(QStringLiteral("end_time_ms"), 0);
    s.speaker = o.optionalString(QStringLiteral("speaker"));
    return s;
}

QJsonObject TranscriptSegment::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("text"), text);
    o.insert(QStringLiteral("start_time_ms"), startTimeMs);
    o.insert(QStringLiteral("end_time_ms"), endTimeMs);
    WireJson::putOptional(o, QStringLiteral("speaker"), speaker);
    return o;
}

} // namespace orvane
