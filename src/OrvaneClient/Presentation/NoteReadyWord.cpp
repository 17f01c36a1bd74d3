/*
 * Composes the heading and body of the note-ready notification from note counts, a saved flag and
 * an optional title.
 */
#include "OrvaneClient/Presentation/NoteReadyWord.h"

#include "OrvaneClient/Presentation/SessionRowDecision.h"
#include "OrvaneClient/Wire/WireText.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace orvane {

QString NoteReadyWord::heading(qint64 readyNotes, qint64 totalNotes, bool savedToDisk)
{
    // Zero and one both give the single-note sentence; from two on the counts are shown, so 1 of 3
    // goes through fractionLabel(1, 3).
    QString text = totalNotes < 2 ? QCoreApplication::translate("NoteReadyWord", "Notatet ditt er klart")
                                  : SessionRowDecision::fractionLabel(readyNotes, totalNotes);
    if (savedToDisk)
        text += QCoreApplication::translate("NoteReadyWord", " og lagret");
    return text;
}

QString NoteReadyWord::body(const std::optional<QString>& sessionTitle)
{
    // A missing title and a blank one both become empty here, so one check covers the fallback.
    const QString trimmed = sessionTitle ? WireText::trimmedWhitespaceAndNewlines(*sessionTitle) : QString();
    return trimmed.isEmpty() ? QCoreApplication::translate("NoteReadyWord", "Møtenotat") : trimmed;
}

} // namespace orvane
