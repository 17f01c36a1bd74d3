/*
 * Writes the body that creates a share as JSON; the target type is inserted in every case, unlike
 * the two optional fields.
 */
#include "OrvaneClient/Sharing/CreateShareBody.h"

#include "OrvaneClient/Wire/WireJson.h"

namespace orvane {

QJsonObject CreateShareBody::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("target_type"), targetType.toJson());
    WireJson::putOptional(o, QStringLiteral("target_id"), targetID);
    WireJson::putOptional(o, QStringLiteral("permission"), permission);
    return o;
}

} // namespace orvane
