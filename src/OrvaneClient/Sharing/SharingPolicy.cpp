/*
 * Maps the organisation's four sharing settings between JSON and SharingPolicy. fromJson reads
 * each through a required reader of one WireObject, and toJson writes the same four keys
 * unconditionally, so its output has every key that fromJson asks for.
 */
#include "OrvaneClient/Sharing/SharingPolicy.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

#include <QJsonArray>

namespace orvane {

SharingPolicy SharingPolicy::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    SharingPolicy v;
    v.allowPublicLinks = o.requiredBool(QStringLiteral("allow_public_links"));
    v.allowExternalEmail = o.requiredBool(QStringLiteral("allow_external_email"));
    v.allowInternalSharing = o.requiredBool(QStringLiteral("allow_internal_sharing"));
    // Kept as text rather than mapped to an enum, so a permission without an enum value here can
    // still be held and written back.
    v.defaultInternalPermission = o.requiredString(QStringLiteral("default_internal_permission"));
    return v;
}

QJsonObject SharingPolicy::toJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("allow_public_links"), allowPublicLinks);
    obj.insert(QStringLiteral("allow_external_email"), allowExternalEmail);
    obj.insert(QStringLiteral("allow_internal_sharing"), allowInternalSharing);
    obj.insert(QStringLiteral("default_internal_permission"), defaultInternalPermission);
    return obj;
}

} // namespace orvane
