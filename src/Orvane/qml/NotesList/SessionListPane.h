#pragma once

#include "OrvaneClient/Presentation/ListLoadState.h"
#include "OrvaneClient/Presentation/SessionListPage.h"
#include "OrvaneClient/Presentation/SessionScope.h"
#include "OrvaneClient/Wire/SessionListItem.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QThread>

#include <functional>
#include <optional>

namespace orvane {

class AppViewModel;

// What the notes list and the trash share about a list of sessions.
struct SessionListPane {
    // "content", "error", "empty" or "skeleton": the layout a view shows.
    static QString stateName(const ListLoadState& state);

    struct Removal {
        QList<SessionListItem> rows;
        std::optional<QString> selection;
    };
    // The rows without the session, and the selection that survives it.
    static Removal remove(const QList<SessionListItem>& rows, const QString& sessionID, const std::optional<QString>& selection);

    // The cached rows as the list shows them, from their stored JSON, decoded
    // on up to `cores` cores; none when nothing is cached or a row no longer
    // reads as a session, since a damaged cache is no cache.
    static std::optional<QList<SessionListItem>> cachedRows(const std::optional<QList<QByteArray>>& payloads,
                                                            int cores = QThread::idealThreadCount());

    // The cached rows of the list, newest first: only the first `limit` when
    // given; none when nothing is cached.
    using CacheRead = std::function<std::optional<QList<QByteArray>>(std::optional<qint64> limit)>;

    // A cached history as the list's first frame shows it.
    struct CachedSeed {
        // None when nothing is cached or a row decoded so far is damaged.
        std::optional<QList<SessionListItem>> shown;
        // The shown rows as stored, to tell whether the cache was written since.
        QList<QByteArray> stored;
        // The cache holds more rows than are shown.
        bool hasMore = false;
    };
    // More rows than any window shows.
    static constexpr qsizetype firstScreenRows = 100;
    // Reads and decodes only the first screen of the cache: a long history
    // takes tens of milliseconds to read and as many to decode. All of it is
    // read and decoded at once when `wanted` is not on the first screen, so
    // that a remembered selection is found.
    static CachedSeed firstScreen(const CacheRead& read, const QString& wanted = {});
    // The stored rows after the first screen, from the whole cache read
    // again; none when the cache no longer starts with the rows shown.
    static std::optional<QList<QByteArray>> rest(QList<QByteArray> cached, const QList<QByteArray>& shown);

    static constexpr qint64 pageSize = 100;
    // The first `pages` pages of the query in one, asked for one after the
    // other, with the last page's total; fewer when a page says there are no more. None as soon as
    // `stillWanted` says the answer came too late. A failed page throws.
    // The model must outlive the fetch.
    static QCoro::Task<std::optional<SessionListPage>> fetchPages(AppViewModel& model, SessionScope scope, qint64 pages,
                                                                  std::function<bool()> stillWanted);
};

} // namespace orvane
