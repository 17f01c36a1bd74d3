/*
 * Creates, lists, edits, moves, deletes and restores sessions. listSessions fetches one page and
 * listAllSessions repeats it until the list ends, a limit is reached or the organisation changes.
 * The edits are PATCH requests to the session's path that differ in the keys they send; their
 * answers are ignored, so a caller that needs the new state must fetch it.
 */
#include "OrvaneClient/Api/DravikClient.h"

#include "OrvaneClient/Wire/UpdateSessionTitleBody.h"

#include <QJsonObject>

namespace orvane {

namespace {
QString sessionPath(const QString& sessionID)
{
    return QStringLiteral("/api/sessions/") + DravikClient::pathSegment(sessionID);
}
} // namespace

QCoro::Task<SessionSummary> DravikClient::createSession(CreateSessionBody body)
{
    // The back-end keeps the fields in the order they arrive.
    QByteArray encoded = body.encoded();
    // postEncoded keeps the byte order; a QJsonObject would sort the keys by name.
    co_return decoded<SessionSummary>(co_await postEncoded(QStringLiteral("/api/sessions"), std::move(encoded)));
}

QCoro::Task<SessionListPage> DravikClient::listSessions(SessionScope scope, qint64 offset, qint64 limit)
{
    // The fixed sort order gives offsets a consistent meaning from one page to the next.
    QueryItems query{
        {QStringLiteral("folder_scope"), scope.folderScope.queryValue()},
        {QStringLiteral("offset"), QString::number(offset)},
        {QStringLiteral("limit"), QString::number(limit)},
        {QStringLiteral("sort_by"), QStringLiteral("created_at")},
        {QStringLiteral("sort_order"), QStringLiteral("desc")},
    };
    // Filters that are not set are left out of the query, not sent as "false".
    if (scope.surface)
        query.append({QStringLiteral("surface"), rawValue(*scope.surface)});
    if (scope.needsYou)
        query.append({QStringLiteral("needs_you"), QStringLiteral("true")});
    if (scope.deleted)
        query.append({QStringLiteral("deleted"), QStringLiteral("true")});

    const QJsonValue answer = co_await get(QStringLiteral("/api/sessions"), std::move(query));
    // The request stays outside the try, so its own errors are not relabelled as decoding
    // failures; just a malformed envelope is.
    try {
        co_return SessionListPage::fromEnvelope(answer, QString());
    } catch (const OrvaneError& error) {
        throw APIError::decoding(error.description());
    }
}

QCoro::Task<SessionListPage> DravikClient::listAllSessions(SessionScope scope)
{
    // Every non-empty page adds at least one item and the offset is the
    // number collected, so the loop ends after at most collectLimit pages
    // even when the back-end keeps saying "has_more" or repeats itself.
    const std::uint64_t epoch = organisationEpoch();
    QList<SessionListItem> collected;
    qint64 lastTotal = 0;
    // The epoch was read before the first request, so a switch during a later page is noticed too,
    // and the throw discards what was collected. If the first page brings 50 items, the next
    // request starts at offset 50.
    while (true) {
        const SessionListPage page = co_await listSessions(scope, collected.size(), collectPageSize);
        // Pages of two organisations never make one list.
        throwIfOrganisationChanged(epoch);
        collected.append(page.items);
        lastTotal = page.total;
        // The limit is tested after the append and nothing is trimmed, so the result can exceed
        // it. Were the limit 10 and the pages 4 items long, the sizes would run 4, 8, 12 and the
        // loop would stop with 12.
        if (page.items.isEmpty() || !page.hasMore || collected.size() > collectLimit - 1)
            break;
    }
    SessionListPage result;
    // This compares with the last reported total instead of copying page.hasMore: 12 collected of
    // 30 gives true, 30 of 30 gives false. It must come before the move below, which gives up the
    // contents of collected.
    result.hasMore = qint64(collected.size()) < lastTotal;
    result.total = lastTotal;
    result.items = std::move(collected);
    co_return result;
}

QCoro::Task<SessionDetail> DravikClient::fetchSessionDetail(QString sessionID)
{
    const QString path = sessionPath(sessionID);
    co_return decoded<SessionDetail>(co_await get(path));
}

QCoro::Task<QList<NoteSummary>> DravikClient::fetchSessionNotes(QString sessionID)
{
    // The notes are taken from the full session detail, so this costs the same request as
    // fetchSessionDetail.
    const SessionDetail detail = co_await fetchSessionDetail(std::move(sessionID));
    co_return detail.notes;
}

QCoro::Task<void> DravikClient::renameSession(QString sessionID, QString title)
{
    const QString path = sessionPath(sessionID);
    const QJsonObject body = UpdateSessionTitleBody{std::move(title)}.toJson();
    co_await patchIgnoringAnswer(path, body);
}

QCoro::Task<void> DravikClient::updateSessionFields(QString sessionID, QMap<QString, FieldValue> fields)
{
    const QString path = sessionPath(sessionID);
    // Just the keys in the map are sent; an empty map still sends a PATCH with an empty "fields"
    // object.
    QJsonObject encoded;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        encoded.insert(it.key(), it.value().toJson());
    const QJsonObject body{{QStringLiteral("fields"), encoded}};
    co_await patchIgnoringAnswer(path, body);
}

QCoro::Task<void> DravikClient::moveSession(QString sessionID, std::optional<QString> folderID)
{
    const QString path = sessionPath(sessionID);
    // No folder is sent as an explicit null, so the request still names folder_id instead of
    // omitting it.
    const QJsonValue folder = folderID ? QJsonValue(*folderID) : QJsonValue(QJsonValue::Null);
    const QJsonObject body{{QStringLiteral("folder_id"), folder}};
    co_await patchIgnoringAnswer(path, body);
}

QCoro::Task<void> DravikClient::deleteSession(QString sessionID)
{
    const QString path = sessionPath(sessionID);
    co_await deleteResource(path);
}

QCoro::Task<void> DravikClient::restoreSession(QString sessionID)
{
    const QString path = sessionPath(sessionID) + QStringLiteral("/restore");
    co_await postWithoutBody(path);
}

} // namespace orvane
