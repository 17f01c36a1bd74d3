/*
 * Words the Norwegian confirmation texts shown before notes are deleted, with singular and plural
 * forms.
 */
#include "OrvaneClient/Presentation/SessionDeletionCopy.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace orvane {

QString SessionDeletionCopy::deleteDocumentMessage(const QStringList& noteNames)
{
    // An empty list gets the same singular text as one note.
    if (noteNames.size() < 2)
        return QCoreApplication::translate("SessionDeletionCopy", "Notatet slettes.");
    constexpr qsizetype listed = 6;
    QStringList lines;
    for (qsizetype i = 0; i < noteNames.size() && i < listed; ++i)
        lines.append(u"\u2022 "_s + noteNames[i]);
    // With eight names, six are listed and this line counts the other 2, while the heading still
    // says 8.
    if (noteNames.size() > listed)
        lines.append(
            QCoreApplication::translate("SessionDeletionCopy", "\u2022 \u2026 og %1 til").arg(noteNames.size() - listed));
    // The names are filled in by the last arg call, so a name that contains "%1" is not taken for
    // a placeholder.
    return QCoreApplication::translate("SessionDeletionCopy", "Alle %1 notatene i dokumentet slettes:\n%2")
        .arg(noteNames.size())
        .arg(lines.join(u'\n'));
}

QString SessionDeletionCopy::deleteSingleNoteMessage(qint64 otherCount)
{
    if (otherCount == 1)
        return QCoreApplication::translate("SessionDeletionCopy",
                                           "Bare dette notatet slettes. Det andre notatet i dokumentet beholdes.");
    return QCoreApplication::translate("SessionDeletionCopy",
                                       "Bare dette notatet slettes. De %1 andre notatene i dokumentet beholdes.")
        .arg(otherCount);
}

} // namespace orvane
