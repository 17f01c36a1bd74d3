/*
 * Converts the signed-in user between JSON and its struct, leaving an absent email or name out on
 * writing.
 */
#include "OrvaneClient/Wire/UserProfile.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

UserProfile UserProfile::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    // Filled by position, so the order here must stay id, email, name as the members are declared.
    return {o.requiredString(QStringLiteral("id")), o.optionalString(QStringLiteral("email")),
            o.optionalString(QStringLiteral("name"))};
}

QJsonObject UserProfile::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    WireJson::putOptional(o, QStringLiteral("email"), email);
    WireJson::putOptional(o, QStringLiteral("name"), name);
    return o;
}

} // namespace orvane
