/*
 * Keeps the count and words the subtitle; a needs-you total is also passed to the model when it
 * differs.
 */
#include "NotesList/NotesListCount.h"

#include "OrvaneAppCore/Application/AppViewModel.h"

using namespace Qt::StringLiterals;

namespace orvane {

void NotesListCount::setLoadedTotal(qint64 total, bool needsYouOnly)
{
    m_total = total;
    if (needsYouOnly && m_model.needsYouCount() != m_total)
        m_model.setNeedsYouCount(int(m_total));
}

QString NotesListCount::subtitle(bool hasLoaded, qsizetype shownRows, qint64 total)
{
    if (!hasLoaded && shownRows == 0)
        return {};
    // Before the first load, 3 rows give "3 dokumenter", while no rows give an empty text above
    // rather than "Ingen dokumenter".
    const qint64 n = hasLoaded ? total : qint64(shownRows);
    if (n == 0)
        return u"Ingen dokumenter"_s;
    return QString::number(n) + (n == 1 ? u" dokument"_s : u" dokumenter"_s);
}

} // namespace orvane
