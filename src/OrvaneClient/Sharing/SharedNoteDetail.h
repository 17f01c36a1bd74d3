/*
 * Declares the value for one opened shared note, with its JSON reader and writer.
 */
#pragma once

#include "OrvaneClient/Sharing/ShareTargetType.h"
#include "OrvaneClient/Sharing/SharedSessionNote.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// A shared note opened for reading.
struct SharedNoteDetail {
    // The fields from here to sharedByName are set by name in the SharedNoteFields templates, so a
    // renamed one must change there and in SharedNoteItem too.
    QString noteID;
    std::optional<QString> noteTitle;
    QString sessionID;
    std::optional<QString> sessionTitle;
    ShareTargetType shareType;
    std::optional<QString> sharedByName;
    std::optional<QString> content;
    QList<SharedSessionNote> sessionNotes;

    static SharedNoteDetail fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const SharedNoteDetail&, const SharedNoteDetail&) = default;
};

} // namespace orvane
