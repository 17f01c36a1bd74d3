/*
 * Reads and writes the short form of a note. The id is required, whereas the status is decoded
 * leniently, so an odd or missing state word does not cost the note.
 */
#include "OrvaneClient/Wire/NoteSummary.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

NoteSummary NoteSummary::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    NoteSummary note;
    note.id = o.requiredString(QStringLiteral("id"));
    note.userTemplateId = o.optionalString(QStringLiteral("user_template_id"));
    // No path is handed over, as NoteStatus::fromJson ignores it and reports no error.
    note.status = NoteStatus::fromJson(o.value(QStringLiteral("status")));
    return note;
}

QJsonObject NoteSummary::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    WireJson::putOptional(o, QStringLiteral("user_template_id"), userTemplateId);
    o.insert(QStringLiteral("status"), status.toJson());
    return o;
}

} // namespace orvane
