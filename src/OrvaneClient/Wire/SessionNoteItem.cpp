/*
 * Converts one note of a session-list row between JSON and its struct, and derives from it the
 * title to show and whether the note counts as ready. Only the id is demanded by key; both titles
 * may be missing, and displayTitle covers that with a translated fallback.
 */
#include "OrvaneClient/Wire/SessionNoteItem.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

#include <QCoreApplication>

namespace orvane {

QString SessionNoteItem::displayTitle() const
{
    if (title)
        return *title;
    if (templateName)
        return *templateName;
    return QCoreApplication::translate("SessionNoteItem", "Notat");
}

bool SessionNoteItem::isReady() const
{
    const auto kind = status.kind();
    // Unknown is included so that a status word this client has not learned yet does not hold a
    // note back as unfinished.
    return kind == NoteStatus::draft || kind == NoteStatus::finalized || kind == NoteStatus::unknown;
}

SessionNoteItem SessionNoteItem::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    SessionNoteItem item;
    item.id = o.requiredString(QStringLiteral("id"));
    item.title = o.optionalString(QStringLiteral("custom_title"));
    item.templateName = o.optionalString(QStringLiteral("template_name"));
    item.status = NoteStatus::fromJson(o.value(QStringLiteral("status")));
    return item;
}

QJsonObject SessionNoteItem::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    WireJson::putOptional(o, QStringLiteral("custom_title"), title);
    WireJson::putOptional(o, QStringLiteral("template_name"), templateName);
    o.insert(QStringLiteral("status"), status.toJson());
    return o;
}

} // namespace orvane
