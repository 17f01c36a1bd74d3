/*
 * Converts one row of the session list between JSON and its struct, using the same keys in both
 * directions. A WireObject checks the outer value and reads the plain fields, while the notes, the
 * primary input and the presentation are read by their own types. A failure in a nested reader
 * leaves as an exception, so the caller gets no half-filled row. On writing, empty optionals are
 * left out, whereas the status, the flags, the notes and the presentation are written every time.
 */
#include "OrvaneClient/Wire/SessionListItem.h"

#include "OrvaneClient/Presentation/GenerationBlock.h"
#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

#include <QJsonArray>

namespace orvane {

// Holds no rule of its own: GenerationBlock looks at the whole row, and an empty answer means that
// generating is allowed.
bool SessionListItem::canGenerate() const
{
    return !GenerationBlock::forSession(*this).has_value();
}

SessionListItem SessionListItem::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    SessionListItem row;
    row.id = o.requiredString(QStringLiteral("id"));
    row.title = o.optionalString(QStringLiteral("title"));
    row.summary = o.optionalString(QStringLiteral("summary"));
    // Read without a presence check, so a status that is not a text gives the unknown case instead
    // of failing the row.
    row.status = SessionStatus::fromJson(o.value(QStringLiteral("status")));
    row.createdAt = o.optionalString(QStringLiteral("created_at"));
    row.notes = o.list<SessionNoteItem>(QStringLiteral("notes"), &SessionNoteItem::fromJson);
    row.folderId = o.optionalString(QStringLiteral("folder_id"));
    row.folderName = o.optionalString(QStringLiteral("folder_name"));
    row.isSharedInternally = o.boolean(QStringLiteral("is_shared"), false);
    row.isPublic = o.boolean(QStringLiteral("is_public"), false);
    row.primaryInput = o.optional(QStringLiteral("primary_input"), &SessionPrimaryInput::fromJson);
    // The member is not optional, so a row without a presentation takes the unknown one, which
    // toJson then writes out.
    row.presentation =
        o.optional(QStringLiteral("presentation"), &SessionPresentation::fromJson).value_or(SessionPresentation::unknown());
    return row;
}

QJsonObject SessionListItem::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    WireJson::putOptional(o, QStringLiteral("title"), title);
    WireJson::putOptional(o, QStringLiteral("summary"), summary);
    o.insert(QStringLiteral("status"), status.toJson());
    WireJson::putOptional(o, QStringLiteral("created_at"), createdAt);
    QJsonArray noteArray;
    for (const SessionNoteItem& note : notes)
        noteArray.append(note.toJson());
    // Written even when there are no notes, as an empty array.
    o.insert(QStringLiteral("notes"), noteArray);
    WireJson::putOptional(o, QStringLiteral("folder_id"), folderId);
    WireJson::putOptional(o, QStringLiteral("folder_name"), folderName);
    o.insert(QStringLiteral("is_shared"), isSharedInternally);
    o.insert(QStringLiteral("is_public"), isPublic);
    if (primaryInput)
        o.insert(QStringLiteral("primary_input"), primaryInput->toJson());
    o.insert(QStringLiteral("presentation"), presentation.toJson());
    return o;
}

} // namespace orvane
