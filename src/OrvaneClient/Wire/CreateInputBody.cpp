/*
 * Converts the body between its struct and JSON, with snake_case keys on the wire. Reading goes
 * through one WireObject that carries the path of the value, and both directions must use the same
 * key names for a body to survive the round trip.
 */
#include "OrvaneClient/Wire/CreateInputBody.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

CreateInputBody CreateInputBody::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    CreateInputBody body;
    body.sessionId = o.optionalString(QStringLiteral("session_id"));
    body.title = o.optionalString(QStringLiteral("title"));
    body.language = o.requiredString(QStringLiteral("language"));
    body.label = o.requiredString(QStringLiteral("label"));
    body.contentType = o.requiredString(QStringLiteral("content_type"));
    // The origin is read by its own strict reader, so an unknown word fails the whole body.
    body.origin = o.required(QStringLiteral("origin"), &InputOrigins::fromJson);
    return body;
}

QJsonObject CreateInputBody::toJson() const
{
    QJsonObject o;
    // An absent session id or title leaves its key out.
    WireJson::putOptional(o, QStringLiteral("session_id"), sessionId);
    WireJson::putOptional(o, QStringLiteral("title"), title);
    o.insert(QStringLiteral("language"), language);
    o.insert(QStringLiteral("label"), label);
    o.insert(QStringLiteral("content_type"), contentType);
    o.insert(QStringLiteral("origin"), InputOrigins::rawValue(origin));
    return o;
}

} // namespace orvane
