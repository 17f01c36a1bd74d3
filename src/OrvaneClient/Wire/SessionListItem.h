#pragma once

#include "OrvaneClient/Presentation/SessionPresentation.h"
#include "OrvaneClient/Wire/SessionNoteItem.h"
#include "OrvaneClient/Wire/SessionPrimaryInput.h"
#include "OrvaneClient/Wire/SessionStatus.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// One row of the session list.
struct SessionListItem {
    QString id;
    std::optional<QString> title;
    std::optional<QString> summary;
    SessionStatus status;
    std::optional<QString> createdAt;
    QList<SessionNoteItem> notes;
    std::optional<QString> folderId;
    std::optional<QString> folderName;
    // Read from "is_shared".
    bool isSharedInternally = false;
    bool isPublic = false;
    std::optional<SessionPrimaryInput> primaryInput;
    SessionPresentation presentation;

    // True exactly when nothing blocks writing a note for this row now.
    bool canGenerate() const;

    static SessionListItem fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const SessionListItem&, const SessionListItem&) = default;
};

} // namespace orvane
