#pragma once

#include "OrvaneClient/Presentation/ResumeAffordance.h"
#include "OrvaneClient/Presentation/SessionDetailChoice.h"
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

    // The row rules for a client whose input origin is viewingOrigin
    // ("mac_app" on the desktop).
    // The surface the detail opens: the composer while the recording runs
    // or waits on another device, else by the state and the notes.
    SessionDetailChoice::Surface detailSurface(const QString& viewingOrigin) const;
    // Where the paused recording of the primary input can be continued.
    ResumeAffordance resumeAffordance(const QString& viewingOrigin) const;
    // A paused primary input may be finalized from any client, whatever its
    // origin.
    bool canFinalizeRecording(const QString& viewingOrigin) const;

    static SessionListItem fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const SessionListItem&, const SessionListItem&) = default;
};

} // namespace orvane
