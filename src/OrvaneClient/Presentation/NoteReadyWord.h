#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvane {

// The words of the note-ready notification.
struct NoteReadyWord {
    // "Notatet ditt er klart" for a single note, else the ready fraction;
    // " og lagret" follows when the note was saved as a file.
    static QString heading(qint64 readyNotes, qint64 totalNotes, bool savedToDisk);
    // The trimmed session title, or "Møtenotat" when nothing is left.
    static QString body(const std::optional<QString>& sessionTitle);
};

} // namespace orvane
