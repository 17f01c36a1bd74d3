/*
 * Declares the value for one share of a note, compared field by field, with its JSON reader and
 * writer.
 */
#pragma once

#include "OrvaneClient/Sharing/ShareTargetType.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// One existing share of a note.
struct NoteShare {
    QString id;
    ShareTargetType targetType;
    std::optional<QString> targetID;
    std::optional<QString> targetName;
    std::optional<QString> token;
    // Kept as text; nothing here parses it.
    std::optional<QString> expiresAt;
    // The same default as in fromJson; change both together, or shares built in code and shares
    // read would differ.
    QString permission = QStringLiteral("view_note");

    static NoteShare fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const NoteShare&, const NoteShare&) = default;
};

} // namespace orvane
