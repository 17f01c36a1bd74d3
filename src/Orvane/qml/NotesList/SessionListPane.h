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

    // A cached history split for the list's first frame: the rows decoded at
    // once, and the stored rows still to decode.
    struct CachedSeed {
        // None when nothing is cached or a row decoded so far is damaged.
        std::optional<QList<SessionListItem>> shown;
        QList<QByteArray> rest;
        // Every cached row, shown or still to decode.
        qsizetype count() const { return shown ? shown->size() + rest.size() : 0; }
    };
    // More rows than any window shows.
    static constexpr qsizetype firstScreenRows = 100;
    // Decodes the first screen of the cache and leaves the rest, which a long
    // history takes tens of milliseconds to decode, for later. All of it is
    // decoded at once when `wanted` is not on the first screen, so that a
    // remembered selection is found.
    static CachedSeed firstScreen(std::optional<QList<QByteArray>> payloads, const QString& wanted = {});

    static constexpr qint64 pageSize = 100;
    // The first `pages` pages of the query in one, with the last page's
    // total; fewer when the back-end has no more. None as soon as
    // `stillWanted` says the answer came too late. A failed page throws.
    // The model must outlive the fetch.
    static QCoro::Task<std::optional<SessionListPage>> fetchPages(AppViewModel& model, SessionScope scope, qint64 pages,
                                                                  std::function<bool()> stillWanted);
};

} // namespace orvane
