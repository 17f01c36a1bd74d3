/*
 * Converts the outcome of one applied action to and from JSON. The texts are kept as received,
 * with no check of their values.
 */
#include "OrvaneClient/Routines/RoutineApplyResult.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

RoutineApplyResult RoutineApplyResult::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    // The values fill the struct by position, so their order must match the field order in the
    // header.
    return {o.requiredString(QStringLiteral("type")), o.requiredString(QStringLiteral("execution")),
            o.requiredString(QStringLiteral("status")), o.optionalString(QStringLiteral("note_id"))};
}

QJsonObject RoutineApplyResult::toJson() const
{
    QJsonObject o{{QStringLiteral("type"), type}, {QStringLiteral("execution"), execution}, {QStringLiteral("status"), status}};
    WireJson::putOptional(o, QStringLiteral("note_id"), noteID);
    return o;
}

} // namespace orvane
