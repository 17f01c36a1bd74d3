#include "NotesList/NotesListCount.h"

#include "NotesList/NotesListFilter.h"

#include "OrvaneAppCore/Application/AppViewModel.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orvane {

void NotesListCount::setTotal(qint64 total, const SessionScope& scope)
{
    m_total = total;
    // The whole list's total is the sidebar's count, fetched by the same
    // query: the newer answer holds for both, so the sidebar never waits for
    // its own refresh to agree with the list. A folder's total is only a part.
    if (scope.folderScope.kind() != FolderScope::Kind::all)
        return;
    if (m_filter.needsYouOnly())
        m_model.setNeedsYouCount(int(m_total));
    else
        m_model.setLibraryCount(int(m_total));
}

QString NotesListCount::subtitle(bool hasLoaded, qsizetype shownRows) const
{
    if (!hasLoaded && shownRows == 0)
        return {};
    qint64 n = hasLoaded ? m_total : qint64(shownRows);
    // The whole list's count is the sidebar's, one number for both, so the
    // two never disagree while a reload runs. The cache keeps only the first
    // page: before the list loads, the count from the last answer says more
    // than the cached rows do.
    if (m_filter.sessionScope().folderScope.kind() == FolderScope::Kind::all) {
        const qint64 shared = m_filter.needsYouOnly() ? m_model.needsYouCount() : m_model.libraryCount();
        n = hasLoaded ? shared : std::max(n, shared);
    }
    if (n == 0)
        return u"Ingen dokumenter"_s;
    return QString::number(n) + (n == 1 ? u" dokument"_s : u" dokumenter"_s);
}

} // namespace orvane
