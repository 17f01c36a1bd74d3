/*
 * Turns an input summary from JSON into a struct and back; WireObject does the checked reading,
 * and absent optional fields go through WireJson::putOptional on writing.
 */
#include "OrvaneClient/Wire/InputSummary.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

InputSummary InputSummary::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    // Filled by position: this order must match the field order in the header, and a swap of two
    // optional texts would still compile.
    return {o.requiredString(QStringLiteral("id")), o.optionalString(QStringLiteral("session_id")),
            o.optionalString(QStringLiteral("content_type")), o.optionalString(QStringLiteral("status"))};
}

QJsonObject InputSummary::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    WireJson::putOptional(o, QStringLiteral("session_id"), sessionId);
    WireJson::putOptional(o, QStringLiteral("content_type"), contentType);
    WireJson::putOptional(o, QStringLiteral("status"), status);
    return o;
}

} // namespace orvane
