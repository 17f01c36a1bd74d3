/*
 * Converts the answer to a session creation between JSON and its struct, with only the id
 * required.
 */
#include "OrvaneClient/Wire/SessionSummary.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

SessionSummary SessionSummary::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    // The values fill the members in declaration order; title and language share a type, so
    // swapping them would still compile.
    return {o.requiredString(QStringLiteral("id")), o.optionalString(QStringLiteral("title")),
            o.optionalString(QStringLiteral("language"))};
}

QJsonObject SessionSummary::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    WireJson::putOptional(o, QStringLiteral("title"), title);
    WireJson::putOptional(o, QStringLiteral("language"), language);
    return o;
}

} // namespace orvane
