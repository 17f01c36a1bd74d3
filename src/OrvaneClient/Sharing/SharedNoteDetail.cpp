#include "OrvaneClient/Sharing/SharedNoteDetail.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

#include <QJsonArray>

namespace orvane {

SharedNoteDetail SharedNoteDetail::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    SharedNoteDetail v;
    v.noteID = o.requiredString(QStringLiteral("note_id"));
    v.noteTitle = o.optionalString(QStringLiteral("note_title"));
    v.sessionID = o.string(QStringLiteral("session_id"), QString());
    v.sessionTitle = o.optionalString(QStringLiteral("session_title"));
    v.shareType = ShareTargetType::fromJson(o.value(QStringLiteral("share_type")));
    v.sharedByName = o.optionalString(QStringLiteral("shared_by_name"));
    v.content = o.optionalString(QStringLiteral("content"));
    v.sessionNotes = o.list<SharedSessionNote>(QStringLiteral("session_notes"), &SharedSessionNote::fromJson);
    return v;
}

QJsonObject SharedNoteDetail::toJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("note_id"), noteID);
    WireJson::putOptional(obj, QStringLiteral("note_title"), noteTitle);
    obj.insert(QStringLiteral("session_id"), sessionID);
    WireJson::putOptional(obj, QStringLiteral("session_title"), sessionTitle);
    obj.insert(QStringLiteral("share_type"), shareType.toJson());
    WireJson::putOptional(obj, QStringLiteral("shared_by_name"), sharedByName);
    WireJson::putOptional(obj, QStringLiteral("content"), content);
    {
        QJsonArray array;
        for (const auto& element : sessionNotes)
            array.append(element.toJson());
        obj.insert(QStringLiteral("session_notes"), array);
    }
    return obj;
}

} // namespace orvane
