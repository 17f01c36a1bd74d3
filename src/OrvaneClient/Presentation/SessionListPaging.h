#pragma once

#include <QtGlobal>

namespace orvane {

// How a session list is fetched page by page.
struct SessionListPaging {
    static constexpr qint64 pageSize = 100;
    // How many rows before the end of the loaded rows the next page is
    // asked for.
    static constexpr qint64 prefetchThreshold = 15;

    // The first loaded row whose coming into view asks for the next page
    // (while the last page said there are more); the first row when fewer
    // than the threshold are loaded.
    static qint64 triggerIndex(qint64 loadedCount) { return qMax<qint64>(0, loadedCount - prefetchThreshold); }
    // Whether a list whose last row in view is lastVisibleIndex asks for the
    // next page. A position, not the appearance of one row: a fast scroll
    // past that row, or a page that arrives while the user waits at the end,
    // still asks.
    static bool asksForNextPage(qint64 lastVisibleIndex, qint64 loadedCount)
    {
        return loadedCount > 0 && lastVisibleIndex >= triggerIndex(loadedCount);
    }
    // Pages needed to cover the rows; at least one.
    static qint64 pagesToCover(qint64 loadedCount) { return loadedCount > 0 ? (loadedCount + pageSize - 1) / pageSize : 1; }
    // A page is appended only when the list's scope did not change while it
    // loaded and it starts where the list ends now; any other page is late.
    static bool shouldAppend(bool scopeUnchanged, qint64 requestedOffset, qint64 currentCount)
    {
        return scopeUnchanged && requestedOffset == currentCount;
    }
};

} // namespace orvane
