/*
 * Reads a share target from JSON and writes it back. The reader insists on the type, id and name,
 * but leaves the content of the type to ShareTargetType, which sorts it into a known case or
 * unknown.
 */
#include "OrvaneClient/Sharing/ShareTarget.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

#include <QJsonArray>

namespace orvane {

ShareTarget ShareTarget::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    ShareTarget v;
    // The key must be there; whatever it holds, null included, reads tolerantly.
    if (!o.contains(QStringLiteral("type")))
        throw WireDecodingError(WireDecodingError::Kind::keyNotFound, o.pathOf(QStringLiteral("type")),
                                QStringLiteral("No value associated with key \"type\"."));
    // This conversion accepts any value without failing, so the check above is what makes a
    // missing key an error.
    v.type = ShareTargetType::fromJson(o.value(QStringLiteral("type")));
    v.id = o.requiredString(QStringLiteral("id"));
    v.name = o.requiredString(QStringLiteral("name"));
    v.email = o.optionalString(QStringLiteral("email"));
    return v;
}

QJsonObject ShareTarget::toJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("type"), type.toJson());
    obj.insert(QStringLiteral("id"), id);
    obj.insert(QStringLiteral("name"), name);
    WireJson::putOptional(obj, QStringLiteral("email"), email);
    return obj;
}

} // namespace orvane
