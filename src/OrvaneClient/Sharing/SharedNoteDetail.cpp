/*
 * Reads and writes a shared note opened for reading. The fields it has in common with the list
 * item go through SharedNoteFields; only the content and the session notes are handled here.
 */
#include "OrvaneClient/Sharing/SharedNoteDetail.h"

#include "OrvaneClient/Sharing/SharedNoteFields.h"
#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

#include <QJsonArray>

namespace orvane {

SharedNoteDetail SharedNoteDetail::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    SharedNoteDetail v;
    SharedNoteFields::read(o, v);
    v.content = o.optionalString(QStringLiteral("content"));
    v.sessionNotes = o.list<SharedSessionNote>(QStringLiteral("session_notes"), &SharedSessionNote::fromJson);
    return v;
}

QJsonObject SharedNoteDetail::toJson() const
{
    QJsonObject obj;
    SharedNoteFields::write(obj, *this);
    WireJson::putOptional(obj, QStringLiteral("content"), content);
    {
        QJsonArray array;
        for (const auto& element : sessionNotes)
            array.append(element.toJson());
        // Without session notes this writes an empty array rather than leaving the key out.
        obj.insert(QStringLiteral("session_notes"), array);
    }
    return obj;
}

} // namespace orvane
