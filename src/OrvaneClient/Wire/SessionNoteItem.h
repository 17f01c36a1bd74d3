#pragma once

#include "OrvaneClient/Wire/NoteStatus.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// One note of a session-list row.
struct SessionNoteItem {
    QString id;
    // Read from "custom_title".
    std::optional<QString> title;
    std::optional<QString> templateName;
    NoteStatus status;

    // The title (even an empty one), else the template name, else "Notat".
    QString displayTitle() const;
    // Draft, finalized or any unknown word.
    bool isReady() const;

    static SessionNoteItem fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const SessionNoteItem&, const SessionNoteItem&) = default;
};

} // namespace orvane
