/*
 * Decodes a note, finds its citation metadata and encodes it again. The metadata comes from the
 * top-level key when that is present, otherwise from the list of versions through a small local
 * type. Errors in the version list are absorbed, while errors in the note's own keys reach the
 * caller.
 */
#include "OrvaneClient/Wire/NoteContent.h"

#include "OrvaneClient/Notes/NoteCitations.h"
#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"
#include "OrvaneClient/Wire/WireText.h"

#include <QJsonArray>

namespace orvane {

namespace {

// The part of a version needed to pick citation metadata; its other keys are not read.
struct VersionSlim {
    QString id;
    std::optional<QList<NoteCitationMeta>> citationMetadata;

    static VersionSlim fromJson(const QJsonValue& value, const QString& path)
    {
        const WireObject o(value, path);
        return {o.requiredString(QStringLiteral("id")),
                o.optionalList<NoteCitationMeta>(QStringLiteral("citation_metadata"), &NoteCitationMeta::fromJson)};
    }
};

// Anything wrong in "versions" or "current_version_id" only costs the
// metadata, never the note.
QList<NoteCitationMeta> metadataFromVersions(const WireObject& o)
{
    std::optional<QList<VersionSlim>> versions;
    try {
        // The list is decoded as a whole, so a single version without an id discards all of them,
        // and the note ends up with no metadata.
        versions = o.optionalList<VersionSlim>(QStringLiteral("versions"), &VersionSlim::fromJson);
    } catch (const WireDecodingError&) {
        versions.reset();
    }
    if (!versions || versions->isEmpty())
        return {};
    const std::optional<QString> current = o.lenientString(QStringLiteral("current_version_id"));
    if (current) {
        for (const VersionSlim& version : *versions) {
            // The matching version decides even if it has no metadata: with current "b" and
            // versions "a" (two entries) and "b" (none), the result is empty, not the entries of
            // "a".
            if (version.id == *current)
                return version.citationMetadata.value_or(QList<NoteCitationMeta>());
        }
    }
    // Reached when no current id was read or no version carries it; the list is known to be
    // non-empty here.
    return versions->first().citationMetadata.value_or(QList<NoteCitationMeta>());
}

} // namespace

bool NoteContent::hasMarkdown() const
{
    // Tests the raw text, citation markup included, and treats Markdown made up of whitespace and
    // newlines as none.
    return !WireText::trimmedWhitespaceAndNewlines(markdown).isEmpty();
}

QString NoteContent::cleanMarkdown() const
{
    return NoteCitations::cleanMarkdown(markdown);
}

NoteContent NoteContent::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    NoteContent note;
    note.id = o.requiredString(QStringLiteral("id"));
    note.title = o.optionalString(QStringLiteral("custom_title"));
    note.userTemplateId = o.optionalString(QStringLiteral("user_template_id"));
    note.markdown = o.string(QStringLiteral("draft_content"), QString());
    note.status = NoteStatus::fromJson(o.value(QStringLiteral("status")));
    note.aiError = o.optionalString(QStringLiteral("ai_error"));
    note.retryCount = o.int64(QStringLiteral("retry_count"), 0);
    // Presence decides, not content: an empty top-level list is taken as it is and the versions
    // are not consulted.
    if (auto top = o.optionalList<NoteCitationMeta>(QStringLiteral("citation_metadata"), &NoteCitationMeta::fromJson))
        note.citationMetadata = *top;
    else
        note.citationMetadata = metadataFromVersions(o);
    return note;
}

QJsonObject NoteContent::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    WireJson::putOptional(o, QStringLiteral("custom_title"), title);
    WireJson::putOptional(o, QStringLiteral("user_template_id"), userTemplateId);
    o.insert(QStringLiteral("draft_content"), markdown);
    o.insert(QStringLiteral("status"), status.toJson());
    WireJson::putOptional(o, QStringLiteral("ai_error"), aiError);
    o.insert(QStringLiteral("retry_count"), retryCount);
    // Written even when empty, so that reading the result takes the top-level branch and does not
    // go looking for versions.
    QJsonArray metadata;
    for (const NoteCitationMeta& entry : citationMetadata)
        metadata.append(entry.toJson());
    o.insert(QStringLiteral("citation_metadata"), metadata);
    return o;
}

} // namespace orvane
