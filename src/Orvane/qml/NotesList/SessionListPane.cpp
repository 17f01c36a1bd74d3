/*
 * Turns cached JSON and back-end pages into lists of sessions, keeping no state between calls.
 * firstScreen() reads a bounded part of the cache and decodes it with cachedRows(); rest() later
 * finds what follows by comparing stored bytes; fetchPages() joins pages in order. Callers carry
 * the results from one step to the next.
 */
#include "NotesList/SessionListPane.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/SessionListDeletion.h"
#include "OrvaneClient/Wire/WireDecodingError.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <future>
#include <vector>

using namespace Qt::StringLiterals;

namespace orvane {

QString SessionListPane::stateName(const ListLoadState& state)
{
    switch (state.presentation().kind) {
    case ListLoadPresentation::Kind::content:
        return u"content"_s;
    case ListLoadPresentation::Kind::error:
        return u"error"_s;
    case ListLoadPresentation::Kind::empty:
        return u"empty"_s;
    case ListLoadPresentation::Kind::skeleton:
        return u"skeleton"_s;
    }
    return u"skeleton"_s;
}

SessionListPane::Removal SessionListPane::remove(const QList<SessionListItem>& rows, const QString& sessionID,
                                                 const std::optional<QString>& selection)
{
    QStringList ids;
    for (const SessionListItem& row : rows)
        ids.append(row.id);
    // The ids still include the deleted session, so nextSelection() can see where it stood among
    // its neighbours.
    Removal removal{rows, SessionListDeletion::nextSelection(sessionID, ids, selection)};
    removal.rows.removeIf([&sessionID](const SessionListItem& row) { return row.id == sessionID; });
    return removal;
}

namespace {

// Reads one stored row into its place; false when it no longer reads as a session.
bool decodeCachedRow(const QByteArray& payload, SessionListItem& row)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    try {
        row = SessionListItem::fromJson(document.object());
    } catch (const WireDecodingError&) {
        return false;
    }
    return true;
}

} // namespace

std::optional<QList<SessionListItem>> SessionListPane::cachedRows(const std::optional<QList<QByteArray>>& payloads, int cores)
{
    if (!payloads)
        return std::nullopt;
    // A long history takes tens of milliseconds to decode: it is decoded in
    // slices, one per core, a few hundred rows at least to each, each row
    // straight into its place.
    const qsizetype count = payloads->size();
    // 1600 rows on 8 cores make 1600 / 500 = 3 slices. 400 rows give 0, raised to 1, and there are
    // never more than 8.
    const qsizetype slices = std::clamp<qsizetype>(std::min<qsizetype>(cores, count / 500), 1, 8);
    QList<SessionListItem> rows(count);
    // Taken once, before the threads start: they write through the plain pointer to separate
    // elements, and the list is not asked to detach from several threads.
    SessionListItem* const first = rows.data();
    std::atomic<bool> damaged = false;
    const auto decodeSlice = [&payloads, first, &damaged, count, slices](qsizetype slice) {
        // Each slice ends where the next begins, even when the count does not divide: 1600 rows in
        // 3 slices split at 533 and 1066. A damaged row stops the other slices early, as the
        // result is lost anyway.
        for (qsizetype i = slice * count / slices; i < (slice + 1) * count / slices && !damaged.load(std::memory_order_relaxed);
             ++i) {
            if (!decodeCachedRow(payloads->at(i), first[i]))
                damaged = true;
        }
    };
    std::vector<std::future<void>> others;
    for (qsizetype slice = 1; slice < slices; ++slice)
        others.push_back(std::async(std::launch::async, decodeSlice, slice));
    // The calling thread takes the first slice itself. get() then waits for the others, so the
    // flag and the rows are read only after the last write.
    decodeSlice(0);
    for (std::future<void>& other : others)
        other.get();
    if (damaged)
        return std::nullopt;
    return rows;
}

SessionListPane::CachedSeed SessionListPane::firstScreen(const CacheRead& read, const QString& wanted)
{
    CachedSeed seed;
    // One row more than is shown tells whether there are more.
    std::optional<QList<QByteArray>> payloads = read(firstScreenRows + 1);
    if (!payloads)
        return seed;
    seed.hasMore = payloads->size() > firstScreenRows;
    payloads->resize(std::min(payloads->size(), firstScreenRows));
    seed.shown = cachedRows(payloads);
    // A damaged first screen counts as shown here, so it does not set off a read of the whole
    // cache.
    const bool wantedShown =
        wanted.isEmpty() || !seed.shown ||
        std::any_of(seed.shown->cbegin(), seed.shown->cend(), [&wanted](const SessionListItem& row) { return row.id == wanted; });
    if (!wantedShown && seed.hasMore) {
        payloads = read(std::nullopt);
        seed.hasMore = false;
        seed.shown = cachedRows(payloads);
    }
    // cachedRows() gives rows only for payloads that exist, so they can be moved from here.
    // Without shown rows rest() has nothing to match, and hasMore is cleared to spare the caller
    // that read.
    if (seed.shown)
        seed.stored = std::move(*payloads);
    else
        seed.hasMore = false;
    return seed;
}

std::optional<QList<QByteArray>> SessionListPane::rest(QList<QByteArray> cached, const QList<QByteArray>& shown)
{
    // The size is checked first because std::equal reads as many cached rows as are shown. With
    // 100 shown and 250 cached, a matching start leaves 150.
    if (cached.size() < shown.size() || !std::equal(shown.cbegin(), shown.cend(), cached.cbegin()))
        return std::nullopt;
    return cached.sliced(shown.size());
}

QCoro::Task<std::optional<SessionListPage>> SessionListPane::fetchPages(AppViewModel& model, SessionScope scope, qint64 pages,
                                                                        std::function<bool()> stillWanted)
{
    // One page after the other: the next is asked for only when the one
    // before says there are more.
    SessionListPage all;
    // At least one page is asked for, so an empty list is fetched too. Three pages use the offsets
    // 0, 100 and 200.
    for (qint64 index = 0; index < std::max<qint64>(pages, 1); ++index) {
        QCoro::Task<SessionListPage> fetch = model.fetchSessions(scope, index * pageSize, pageSize);
        const SessionListPage page = co_await std::move(fetch);
        // Asked after every wait and before the page is kept, so pages already gathered are
        // dropped as well.
        if (!stillWanted())
            co_return std::nullopt;
        all.items.append(page.items);
        all.total = page.total;
        all.hasMore = page.hasMore;
        if (!page.hasMore)
            break;
    }
    co_return all;
}

} // namespace orvane
