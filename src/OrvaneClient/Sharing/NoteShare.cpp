/*
 * Reads one share of a note from JSON and writes it back under the same keys. The id is the one
 * field read as required; the target type can fall to unknown, the permission has a default and
 * the rest are optional.
 */
#include "OrvaneClient/Sharing/NoteShare.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

#include <QJsonArray>

namespace orvane {

NoteShare NoteShare::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    NoteShare v;
    v.id = o.requiredString(QStringLiteral("id"));
    // A target type this client does not know becomes unknown and keeps its lower-cased text,
    // instead of failing the whole share.
    v.targetType = ShareTargetType::fromJson(o.value(QStringLiteral("target_type")));
    v.targetID = o.optionalString(QStringLiteral("target_id"));
    v.targetName = o.optionalString(QStringLiteral("target_name"));
    v.token = o.optionalString(QStringLiteral("token"));
    v.expiresAt = o.optionalString(QStringLiteral("expires_at"));
    // The fallback also reaches the output: a share read without a permission is written back with
    // view_note.
    v.permission = o.string(QStringLiteral("permission"), QStringLiteral("view_note"));
    return v;
}

QJsonObject NoteShare::toJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("id"), id);
    obj.insert(QStringLiteral("target_type"), targetType.toJson());
    WireJson::putOptional(obj, QStringLiteral("target_id"), targetID);
    WireJson::putOptional(obj, QStringLiteral("target_name"), targetName);
    WireJson::putOptional(obj, QStringLiteral("token"), token);
    WireJson::putOptional(obj, QStringLiteral("expires_at"), expiresAt);
    obj.insert(QStringLiteral("permission"), permission);
    return obj;
}

} // namespace orvane
