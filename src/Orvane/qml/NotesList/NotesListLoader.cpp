/*
 * Fills the list in stages: a first screen from the cache, the rest of the cache, then back-end
 * pages that replace both. Rows reach the row model through setSessions(), whose generation count
 * tells a slow cache decode that it was overtaken. load() and loadMore() hold a QPointer to the
 * loader and the scope they began with, since either may change during a wait. Scrolling reaches
 * loadMore() through showRowsThrough().
 */
#include "NotesList/NotesListLoader.h"

#include "NotesList/NotesListFilter.h"
#include "NotesList/NotesListSelection.h"
#include "NotesList/SessionListPane.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Presentation/SessionListPaging.h"
#include "OrvaneClient/Presentation/TaskCancellation.h"

#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace orvane {

NotesListLoader::NotesListLoader(AppViewModel& model, SessionRowsModel& rows, const NotesListFilter& filter,
                                 NotesListSelection& selection, QObject* parent)
    : QObject(parent),
      m_model(model),
      m_rows(rows),
      m_filter(filter),
      m_selection(selection),
      m_count(model)
{
}

QCoro::Task<void> NotesListLoader::load()
{
    const QPointer<NotesListLoader> self(this);
    ++m_loadsRunning;
    // Counts this load out however it ends, unless the loader is gone.
    const auto finished = qScopeGuard([self] {
        if (self)
            --self->m_loadsRunning;
    });
    const QString key = m_filter.scopeKey();
    const SessionScope scope = m_filter.sessionScope();
    SessionListPane::CachedSeed seed;
    QElapsedTimer seeding;
    // A reload of the same scope skips this block, keeping its rows and selection until the fetch
    // answers. The first load enters it, as no scope has been entered yet.
    if (key != m_selection.scopeKey()) {
        // The key is entered before anything is selected, so that the choice below is remembered
        // under the new scope. Clearing the selection writes nothing to that memory.
        m_selection.enterScope(key);
        setHasLoaded(false);
        m_selection.select(std::nullopt);
        seeding.start();
        const std::shared_ptr<AppViewModel::SessionsStore> store = m_model.sessionsStore();
        const QString remembered = m_selection.remembered(key);
        seed = SessionListPane::firstScreen(
            [&store, &scope](std::optional<qint64> limit) {
                return store ? store->cachedSessionPayloads(scope, limit) : std::nullopt;
            },
            remembered);
        // A seed with more rows behind it is logged once the rest is read, so that the time covers
        // both reads.
        if (!seed.hasMore)
            logSeed(key, seed.shown ? std::optional(seed.shown->size()) : std::nullopt, seeding);
        setSessions(seed.shown ? std::move(*seed.shown) : QList<SessionListItem>());
        if (!remembered.isEmpty() && m_rows.item(remembered))
            m_selection.select(remembered);
        else if (!sessions().isEmpty())
            m_selection.select(sessions().first().id);
    }

    setRefreshFailedMessage(std::nullopt);
    qsizetype cachedCount = sessions().size();
    std::optional<QList<QByteArray>> restOfSeed;
    if (seed.hasMore) {
        // Read before the first page is asked for, which rewrites the cache.
        QCoro::Task<std::optional<QList<QByteArray>>> reading = readRest(scope, std::move(seed.stored));
        restOfSeed = co_await std::move(reading);
        if (!self || !(scope == self->m_filter.sessionScope()))
            co_return;
        // Counts cached rows not yet shown, so that the fetch is sized for the whole cached list
        // and not just its first screen.
        if (restOfSeed)
            cachedCount += restOfSeed->size();
        if (!restOfSeed || restOfSeed->isEmpty())
            logSeed(key, sessions().size(), seeding);
    }
    QElapsedTimer fetching;
    fetching.start();
    const qint64 pagesNeeded = SessionListPaging::pagesToCover(std::max(sessions().size(), cachedCount));
    // A QCoro task starts when it is created, so the first page is already asked for while the
    // rest of the cache is decoded below.
    QCoro::Task<std::optional<SessionListPage>> fetch = SessionListPane::fetchPages(
        m_model, scope, pagesNeeded, [self, scope] { return self && scope == self->m_filter.sessionScope(); });
    // The rest of the cache is shown while the pages are fetched, and before
    // they replace it.
    if (restOfSeed && !restOfSeed->isEmpty()) {
        QCoro::Task<void> seeded = seedRest(std::move(*restOfSeed), key, seeding);
        co_await std::move(seeded);
        if (!self)
            co_return;
    }
    std::optional<SessionListPage> pages;
    try {
        pages = co_await std::move(fetch);
        if (!pages)
            co_return;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A cancelled fetch, or one for a scope since left, is no failure to report.
        if (!self || TaskCancellation::isCancellation(error) || !(scope == self->m_filter.sessionScope()))
            co_return;
        self->setRefreshFailedMessage(ErrorPresentation::message(error));
        // A failed load settles the pending session too: the cached rows may hold it, and if not,
        // this load may have been its one retry.
        self->m_selection.focusPendingSession();
        co_return;
    }
    QList<SessionListItem> accumulated = std::move(pages->items);
    // 200 rows of a total of 250 leave more to load; 250 of 250 end the paging.
    m_hasMore = accumulated.size() < pages->total;
    m_count.setLoadedTotal(pages->total, scope.needsYou);
    setHasLoaded(true);
    log(QStringLiteral("notes fetch: scope=%1 rows=%2 total=%3 pages=%4 more=%5 in %6ms")
            .arg(key, QString::number(accumulated.size()), QString::number(m_count.total()), QString::number(pagesNeeded),
                 m_hasMore ? u"true"_s : u"false"_s, QString::number(fetching.elapsed())));
    setSessions(std::move(accumulated));
    // A selected session missing from the fetched rows stays selected; the first row is taken only
    // when nothing is selected.
    if (!m_selection.sessionID() && !sessions().isEmpty())
        m_selection.select(sessions().first().id);
    Q_EMIT loadStateChanged();
    m_selection.focusPendingSession();
}

QCoro::Task<void> NotesListLoader::loadMore()
{
    // One page at a time: a second call while a page is under way would ask for the same offset
    // again.
    if (!m_hasMore || m_isLoadingMore || sessions().isEmpty())
        co_return;
    const QPointer<NotesListLoader> self(this);
    setLoadingMore(true);
    const SessionScope scope = m_filter.sessionScope();
    const qint64 offset = sessions().size();
    SessionListPage page;
    try {
        QCoro::Task<SessionListPage> fetch = m_model.fetchSessions(scope, offset, pageSize);
        page = co_await std::move(fetch);
    } catch (...) {
        // m_hasMore stays true after a failure, so the next scroll report can ask for the page
        // again.
        if (self)
            self->setLoadingMore(false);
        co_return;
    }
    if (!self)
        co_return;
    // The page fits only where the list ended when it was asked for. If a row was removed
    // meanwhile, 200 rows have become 199 and offset 200 no longer matches the end.
    if (SessionListPaging::shouldAppend(scope == m_filter.sessionScope(), offset, sessions().size())) {
        QList<SessionListItem> next = sessions();
        next.append(page.items);
        setSessions(std::move(next));
        // An empty page ends the paging even when the total promises more, or the same offset
        // would be asked for again and again.
        m_hasMore = sessions().size() < page.total && !page.items.isEmpty();
        m_count.setTotal(page.total);
        Q_EMIT loadStateChanged();
    }
    // Cleared before the rows are checked again, since loadMore() refuses while the flag is set.
    setLoadingMore(false);
    // A user waiting at the end of a short page is still near the end.
    showRowsThrough(m_lastVisibleRow);
}

void NotesListLoader::showRowsThrough(int lastVisibleIndex)
{
    // Kept for loadMore(), which repeats the check when its page is in. The task started below is
    // not awaited: it runs on by itself and catches a failed fetch.
    m_lastVisibleRow = lastVisibleIndex;
    if (m_hasMore && SessionListPaging::asksForNextPage(lastVisibleIndex, sessions().size()))
        loadMore();
}

void NotesListLoader::removeLocally(const QString& sessionID)
{
    // The total and whether there are more stay as they are: the next load
    // brings the back-end's own.
    SessionListPane::Removal removal = SessionListPane::remove(sessions(), sessionID, m_selection.sessionID());
    // Moved while the old rows are still in place. With the rows replaced first, a deleted
    // selected session would be announced as gone before its successor was chosen.
    m_selection.select(removal.selection);
    setSessions(std::move(removal.rows));
}

QCoro::Task<std::optional<QList<QByteArray>>> NotesListLoader::readRest(SessionScope scope, QList<QByteArray> shown)
{
    // The whole history again, in one read: a list written since the first
    // screen was read would not join it where it ends.
    auto read = [store = m_model.sessionsStore(), scope = std::move(scope), shown = std::move(shown)] {
        std::optional<QList<QByteArray>> cached = store ? store->cachedSessionPayloads(scope) : std::nullopt;
        return cached ? SessionListPane::rest(std::move(*cached), shown) : std::nullopt;
    };
    co_return co_await seedWorker().run(std::move(read));
}

QCoro::Task<void> NotesListLoader::seedRest(QList<QByteArray> rest, QString key, QElapsedTimer seeding)
{
    const QPointer<NotesListLoader> self(this);
    // setSessions() raises this count. A different number after the wait means that a page,
    // another scope or a removal replaced the rows, and the decoded ones are dropped.
    const quint64 generation = m_rowsGeneration;
    // On one core: the list's first frames are drawn meanwhile, and a software
    // renderer draws on all the others. The payloads are let go of there too.
    auto decode = [rest = std::move(rest)]() mutable {
        const QList<QByteArray> payloads = std::move(rest);
        return SessionListPane::cachedRows(payloads, 1);
    };
    QCoro::Task<std::optional<QList<SessionListItem>>> decoding = seedWorker().run(std::move(decode));
    std::optional<QList<SessionListItem>> decoded = co_await std::move(decoding);
    // A page or another folder came first, and stands.
    if (!self || generation != self->m_rowsGeneration)
        co_return;
    // One damaged row discredits the first screen as well: the list is emptied until the fetched
    // pages arrive.
    if (!decoded) {
        self->logSeed(key, std::nullopt, seeding);
        self->m_selection.select(std::nullopt);
        self->setSessions({});
        co_return;
    }
    // What the first screen shows now, a deleted row gone, stays as it is.
    QList<SessionListItem> all = self->sessions();
    all.append(std::move(*decoded));
    self->logSeed(key, all.size(), seeding);
    self->setSessions(std::move(all));
}

SerialWorker& NotesListLoader::seedWorker()
{
    if (!m_seedWorker)
        m_seedWorker = std::make_unique<SerialWorker>(u"NotesSeed"_s);
    return *m_seedWorker;
}

void NotesListLoader::logSeed(const QString& key, std::optional<qsizetype> rows, const QElapsedTimer& seeding) const
{
    // "nil" stands for no usable cache, 0 for an empty one. 12,345,678 ns is written as 12.3 ms.
    log(QStringLiteral("notes seed: scope=%1 rows=%2 in %3ms")
            .arg(key, rows ? QString::number(*rows) : u"nil"_s, QString::number(double(seeding.nsecsElapsed()) / 1e6, 'f', 1)));
}

void NotesListLoader::setSessions(QList<SessionListItem> sessions)
{
    ++m_rowsGeneration;
    // Read before the replacement, as it looks the selected session up in the rows; rowsReplaced()
    // compares it with the answer afterwards.
    const bool hadSession = m_selection.hasSession();
    m_rows.replace(std::move(sessions));
    Q_EMIT loadStateChanged();
    m_selection.rowsReplaced(hadSession);
}

void NotesListLoader::setRefreshFailedMessage(std::optional<QString> value)
{
    if (value == m_refreshFailedMessage)
        return;
    m_refreshFailedMessage = std::move(value);
    Q_EMIT loadStateChanged();
}

void NotesListLoader::setHasLoaded(bool value)
{
    if (value == m_hasLoaded)
        return;
    m_hasLoaded = value;
    Q_EMIT loadStateChanged();
}

void NotesListLoader::setLoadingMore(bool value)
{
    if (value == m_isLoadingMore)
        return;
    m_isLoadingMore = value;
    Q_EMIT isLoadingMoreChanged();
}

void NotesListLoader::log(const QString& line) const
{
    m_model.logger().log(line);
}

} // namespace orvane
