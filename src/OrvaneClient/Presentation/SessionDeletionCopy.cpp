#include "OrvaneClient/Presentation/SessionDeletionCopy.h"

using namespace Qt::StringLiterals;

namespace orvane {

QString SessionDeletionCopy::deleteDocumentMessage(const QStringList& noteNames)
{
    if (noteNames.size() < 2)
        return u"Notatet slettes."_s;
    constexpr qsizetype listed = 6;
    QStringList lines;
    for (qsizetype i = 0; i < noteNames.size() && i < listed; ++i)
        lines.append(u"\u2022 "_s + noteNames[i]);
    if (noteNames.size() > listed)
        lines.append(u"\u2022 \u2026 og "_s + QString::number(noteNames.size() - listed) + u" til"_s);
    return u"Alle "_s + QString::number(noteNames.size()) + u" notatene i dokumentet slettes:\n"_s + lines.join(u'\n');
}

QString SessionDeletionCopy::deleteSingleNoteMessage(qint64 otherCount)
{
    if (otherCount == 1)
        return u"Bare dette notatet slettes. Det andre notatet i dokumentet beholdes."_s;
    return u"Bare dette notatet slettes. De "_s + QString::number(otherCount) + u" andre notatene i dokumentet beholdes."_s;
}

} // namespace orvane
