#include "OrvaneClient/Wire/CreateSessionBody.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

CreateSessionBody CreateSessionBody::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    CreateSessionBody body;
    body.title = o.optionalString(QStringLiteral("title"));
    body.language = o.requiredString(QStringLiteral("language"));
    body.fields = o.optional(QStringLiteral("fields"), [](const QJsonValue& v, const QString& p) {
        const WireObject fieldObject(v, p);
        QMap<QString, FieldValue> map;
        const QJsonObject& object = fieldObject.object();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            map.insert(it.key(), FieldValue::fromJson(it.value(), fieldObject.pathOf(it.key())));
        return map;
    });
    return body;
}

QJsonObject CreateSessionBody::toJson() const
{
    QJsonObject o;
    WireJson::putOptional(o, QStringLiteral("title"), title);
    o.insert(QStringLiteral("language"), language);
    if (fields) {
        QJsonObject fieldObject;
        for (auto it = fields->constBegin(); it != fields->constEnd(); ++it)
            fieldObject.insert(it.key(), it.value().toJson());
        o.insert(QStringLiteral("fields"), fieldObject);
    }
    return o;
}

} // namespace orvane
