#include "OrvaneClient/Sharing/SharedNoteItem.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

#include <QJsonArray>

namespace orvane {

SharedNoteItem SharedNoteItem::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    SharedNoteItem v;
    v.noteID = o.requiredString(QStringLiteral("note_id"));
    v.noteTitle = o.optionalString(QStringLiteral("note_title"));
    v.sessionID = o.string(QStringLiteral("session_id"), QString());
    v.sessionTitle = o.optionalString(QStringLiteral("session_title"));
    v.shareType = ShareTargetType::fromJson(o.value(QStringLiteral("share_type")));
    v.sharedByName = o.optionalString(QStringLiteral("shared_by_name"));
    v.sharedAt = o.optionalString(QStringLiteral("shared_at"));
    v.groupName = o.optionalString(QStringLiteral("group_name"));
    return v;
}

QJsonObject SharedNoteItem::toJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("note_id"), noteID);
    WireJson::putOptional(obj, QStringLiteral("note_title"), noteTitle);
    obj.insert(QStringLiteral("session_id"), sessionID);
    WireJson::putOptional(obj, QStringLiteral("session_title"), sessionTitle);
    obj.insert(QStringLiteral("share_type"), shareType.toJson());
    WireJson::putOptional(obj, QStringLiteral("shared_by_name"), sharedByName);
    WireJson::putOptional(obj, QStringLiteral("shared_at"), sharedAt);
    WireJson::putOptional(obj, QStringLiteral("group_name"), groupName);
    return obj;
}

} // namespace orvane
