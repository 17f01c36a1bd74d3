/*
 * Reads and writes one entry of the shared-with-me list. The common fields go through
 * SharedNoteFields, and the share time and group name are added here.
 */
#include "OrvaneClient/Sharing/SharedNoteItem.h"

#include "OrvaneClient/Sharing/SharedNoteFields.h"
#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

#include <QJsonArray>

namespace orvane {

SharedNoteItem SharedNoteItem::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    SharedNoteItem v;
    // Reads note_id as required, so an entry without it fails here, before its own fields are
    // read.
    SharedNoteFields::read(o, v);
    v.sharedAt = o.optionalString(QStringLiteral("shared_at"));
    v.groupName = o.optionalString(QStringLiteral("group_name"));
    return v;
}

QJsonObject SharedNoteItem::toJson() const
{
    QJsonObject obj;
    SharedNoteFields::write(obj, *this);
    WireJson::putOptional(obj, QStringLiteral("shared_at"), sharedAt);
    WireJson::putOptional(obj, QStringLiteral("group_name"), groupName);
    return obj;
}

} // namespace orvane
