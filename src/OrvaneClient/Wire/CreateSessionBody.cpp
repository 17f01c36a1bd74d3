/*
 * Reads and writes the session creation body, and offers two ways of writing it. toJson() builds a
 * QJsonObject, which sorts its keys, while encoded() assembles the bytes member by member so that
 * the fields keep the order of their list. encoded() builds on toJson() for everything but the
 * fields, so a new plain member needs adding only there.
 */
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
    // Reading walks a QJsonObject, so the fields arrive sorted by key, whatever order the text
    // had.
    body.fields = o.optional(QStringLiteral("fields"), [](const QJsonValue& v, const QString& p) {
        const WireObject fieldObject(v, p);
        Fields read;
        const QJsonObject& object = fieldObject.object();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            read.append({it.key(), FieldValue::fromJson(it.value(), fieldObject.pathOf(it.key()))});
        return read;
    });
    return body;
}

QJsonObject CreateSessionBody::toJson() const
{
    QJsonObject o;
    WireJson::putOptional(o, QStringLiteral("title"), title);
    o.insert(QStringLiteral("language"), language);
    if (fields) {
        // An empty list still writes an empty object; only absent fields leave the key out.
        QJsonObject fieldObject;
        // The first of a repeated key counts, as in encoded().
        for (const auto& [key, value] : *fields)
            if (!fieldObject.contains(key))
                fieldObject.insert(key, value.toJson());
        o.insert(QStringLiteral("fields"), fieldObject);
    }
    return o;
}

QByteArray CreateSessionBody::encoded() const
{
    const QString fieldsKey = QStringLiteral("fields");
    QJsonObject others = toJson();
    // Removed because its keys are already sorted here; it is added again below from the list
    // itself.
    others.remove(fieldsKey);
    QList<WireJson::EncodedMember> members;
    for (auto it = others.constBegin(); it != others.constEnd(); ++it)
        members.append({it.key(), WireJson::encode(it.value())});
    if (fields) {
        QList<WireJson::EncodedMember> fieldMembers;
        // Fields given as b, a are written as b, a here, where toJson() would give a, b.
        for (const auto& [key, value] : *fields)
            fieldMembers.append({key, WireJson::encode(value.toJson())});
        members.append({fieldsKey, WireJson::encodeObject(fieldMembers)});
    }
    return WireJson::encodeObject(members);
}

} // namespace orvane
