#include "OrvaneClient/Presentation/NoteReadyWord.h"

#include "OrvaneClient/Presentation/SessionRowDecision.h"
#include "OrvaneClient/Wire/WireText.h"

using namespace Qt::StringLiterals;

namespace orvane {

QString NoteReadyWord::heading(qint64 readyNotes, qint64 totalNotes, bool savedToDisk)
{
    QString text = totalNotes < 2 ? u"Notatet ditt er klart"_s : SessionRowDecision::fractionLabel(readyNotes, totalNotes);
    if (savedToDisk)
        text += u" og lagret"_s;
    return text;
}

QString NoteReadyWord::body(const std::optional<QString>& sessionTitle)
{
    const QString trimmed = sessionTitle ? WireText::trimmedWhitespaceAndNewlines(*sessionTitle) : QString();
    return trimmed.isEmpty() ? u"Møtenotat"_s : trimmed;
}

} // namespace orvane
