/*
 * Converts a note of a session between JSON and its struct. fromJson reads both fields through one
 * WireObject built with the value and its path, and toJson writes the same two keys.
 */
#include "OrvaneClient/Sharing/SharedSessionNote.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

#include <QJsonArray>

namespace orvane {

SharedSessionNote SharedSessionNote::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    SharedSessionNote v;
    v.noteID = o.requiredString(QStringLiteral("note_id"));
    v.noteTitle = o.optionalString(QStringLiteral("note_title"));
    return v;
}

QJsonObject SharedSessionNote::toJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("note_id"), noteID);
    WireJson::putOptional(obj, QStringLiteral("note_title"), noteTitle);
    return obj;
}

} // namespace orvane
