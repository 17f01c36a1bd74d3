/*
 * Converts an organisation between JSON and the struct. The id and name must be present, while
 * slug and role may be missing and are then kept as absent.
 */
#include "OrvaneClient/Wire/Organisation.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

Organisation Organisation::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    // Positional, in the header's field order; id and name share a type, so exchanging them would
    // compile.
    return {o.requiredString(QStringLiteral("id")), o.requiredString(QStringLiteral("name")),
            o.optionalString(QStringLiteral("slug")), o.optionalString(QStringLiteral("role"))};
}

QJsonObject Organisation::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    WireJson::putOptional(o, QStringLiteral("slug"), slug);
    WireJson::putOptional(o, QStringLiteral("role"), role);
    return o;
}

} // namespace orvane
