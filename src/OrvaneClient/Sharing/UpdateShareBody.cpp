/*
 * Builds the JSON body that changes a share, leaving out an expiry that was not set.
 */
#include "OrvaneClient/Sharing/UpdateShareBody.h"

#include "OrvaneClient/Wire/WireJson.h"

namespace orvane {

QJsonObject UpdateShareBody::toJson() const
{
    QJsonObject o;
    // expiry() holds none both for clearing and for leaving unchanged, so isSet must decide
    // whether the key appears.
    if (expiry.isSet())
        o.insert(QStringLiteral("expires_at"), expiry.expiry() ? QJsonValue(*expiry.expiry()) : QJsonValue(QJsonValue::Null));
    WireJson::putOptional(o, QStringLiteral("permission"), permission);
    return o;
}

} // namespace orvane
