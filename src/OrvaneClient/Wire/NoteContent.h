#pragma once

#include "OrvaneClient/Wire/NoteCitationMeta.h"
#include "OrvaneClient/Wire/NoteStatus.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// One note as the back-end serves it, with its citation markup in place.
struct NoteContent {
    QString id;
    // Read from "custom_title".
    std::optional<QString> title;
    std::optional<QString> userTemplateId;
    // Read from "draft_content".
    QString markdown;
    NoteStatus status;
    std::optional<QString> aiError;
    qint64 retryCount = 0;
    // From the top-level key, else from the current (or first) version.
    QList<NoteCitationMeta> citationMetadata;

    bool hasMarkdown() const;
    // The Markdown without its citation markup.
    QString cleanMarkdown() const;

    static NoteContent fromJson(const QJsonValue& value, const QString& path = {});
    // Writes the metadata at the top level and never the versions, so a
    // written note reads back the same.
    QJsonObject toJson() const;

    friend bool operator==(const NoteContent&, const NoteContent&) = default;
};

} // namespace orvane
