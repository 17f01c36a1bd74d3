#include "NotesList/SessionListPane.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/SessionListDeletion.h"
#include "OrvaneClient/Wire/WireDecodingError.h"

#include <QStringList>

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
    Removal removal{rows, SessionListDeletion::nextSelection(sessionID, ids, selection)};
    removal.rows.removeIf([&sessionID](const SessionListItem& row) { return row.id == sessionID; });
    return removal;
}

std::optional<QList<SessionListItem>> SessionListPane::cachedRows(const std::optional<QList<QJsonObject>>& cached)
{
    if (!cached)
        return std::nullopt;
    QList<SessionListItem> rows;
    rows.reserve(cached->size());
    try {
        for (const QJsonObject& row : *cached)
            rows.append(SessionListItem::fromJson(row));
    } catch (const WireDecodingError&) {
        return std::nullopt;
    }
    return rows;
}

QCoro::Task<std::optional<SessionListPage>> SessionListPane::fetchPages(AppViewModel& model, SessionScope scope, qint64 pages,
                                                                        std::function<bool()> stillWanted)
{
    SessionListPage all;
    for (qint64 index = 0;; ++index) {
        QCoro::Task<SessionListPage> fetch = model.fetchSessions(scope, index * pageSize, pageSize);
        const SessionListPage page = co_await std::move(fetch);
        if (!stillWanted())
            co_return std::nullopt;
        all.items.append(page.items);
        all.total = page.total;
        all.hasMore = page.hasMore;
        if (!page.hasMore || index + 1 >= pages)
            co_return all;
    }
}

} // namespace orvane
