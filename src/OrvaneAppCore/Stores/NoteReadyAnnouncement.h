#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <optional>

namespace orvane {

// A session whose notes became ready, as the note-ready notification tells it.
struct NoteReadyAnnouncement {
    QString sessionID;
    // The row's title as the session list delivered it.
    std::optional<QString> sessionTitle;
    qint64 readyNotes = 0;
    qint64 totalNotes = 0;
    // The Markdown file local delivery saved for the session before the
    // announcement, if it saved one.
    std::optional<QUrl> fileURL;

    friend bool operator==(const NoteReadyAnnouncement&, const NoteReadyAnnouncement&) = default;
};

} // namespace orvane
