#pragma once

#include "OrvaneClient/Wire/NoteContent.h"
#include "OrvaneClient/Wire/SessionListItem.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace orvane {

// The rules of exporting a note to a file the user chooses.
struct NoteExport {
    // The title a note entry goes by: its own, else its template's, else
    // "Notat".
    static QString noteItemTitle(const SessionNoteItem& item);
    // Named after the selected note entry's own title or template; an entry
    // with neither, and a session without notes, after the session's title,
    // which is what the pane shows above the note.
    static QString pdfFileName(const std::optional<SessionNoteItem>& selected, const std::optional<QString>& sessionTitle);
    static QString markdownFileName(const std::optional<SessionNoteItem>& selected, const std::optional<QString>& sessionTitle);
    // The note's Markdown without its citation markup; none when there is
    // no note or not a single character to write.
    static std::optional<QString> markdownText(const std::optional<NoteContent>& note);
    // Replaces the file whole or leaves it as it was: the bytes go to a
    // temporary file beside it that is renamed over it. file is what the
    // save dialog handed back. False when it is no local file or cannot be
    // written.
    static bool write(const QUrl& file, const QByteArray& bytes);
};

} // namespace orvane
