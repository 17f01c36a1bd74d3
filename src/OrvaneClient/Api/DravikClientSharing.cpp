/*
 * Sends the note-sharing requests to the REST back-end and decodes its answers into typed values.
 * A call builds its path, and a body or query where one is needed, before it awaits the request.
 * Share paths come from two helpers, so that listing, creating, changing and deleting agree on the
 * same address. Reading the notes shared with the user takes several requests in a row and is
 * guarded against a change of organisation between them.
 */
#include "OrvaneClient/Api/DravikClient.h"

#include "OrvaneClient/Sharing/CreateShareBody.h"
#include "OrvaneClient/Sharing/SharedWithMeResponse.h"
#include "OrvaneClient/Sharing/UpdateShareBody.h"

#include <QJsonObject>

namespace orvane {

namespace {
// The ID goes through pathSegment before it is joined, so callers pass the plain ID and must not
// prepare it themselves.
QString sharesPath(const QString& noteID)
{
    return QStringLiteral("/api/notes/") + DravikClient::pathSegment(noteID) + QStringLiteral("/shares");
}

// Extends sharesPath by one segment: for IDs that pathSegment leaves as they are, note n1 and
// share s2 give /api/notes/n1/shares/s2.
QString sharePath(const QString& noteID, const QString& shareID)
{
    return sharesPath(noteID) + QLatin1Char('/') + DravikClient::pathSegment(shareID);
}
} // namespace

// Collects page after page into one list. With pages of 2 and a total of 5 the offsets are 0, 2
// and 4, and the loop ends once 5 items are held.
QCoro::Task<QList<SharedNoteItem>> DravikClient::listSharedWithMe()
{
    // Every page either adds items or ends the loop, and the offset is the
    // number collected, so a back-end that repeats a page or announces a
    // total it never delivers still ends at collectLimit.
    const std::uint64_t epoch = organisationEpoch();
    QList<SharedNoteItem> collected;
    // The limit is tested before a request, not after it, so the page that reaches the limit is
    // kept whole.
    while (collected.size() <= collectLimit - 1) {
        QueryItems query{{QStringLiteral("offset"), QString::number(collected.size())},
                         {QStringLiteral("limit"), QString::number(collectPageSize)}};
        // The epoch check below must stay between this await and the append: the organisation can
        // change while the request is under way, and the throw then drops everything collected so
        // far.
        const SharedWithMeResponse page =
            decoded<SharedWithMeResponse>(co_await get(QStringLiteral("/api/notes/shared-with-me"), std::move(query)));
        // Pages of two organisations never make one list.
        throwIfOrganisationChanged(epoch);
        collected.append(page.items);
        // An empty page ends the loop whatever the total says; without that test the offset would
        // stand still and the same request would repeat.
        if (page.items.isEmpty() || qint64(collected.size()) >= page.total)
            break;
    }
    co_return collected;
}

QCoro::Task<SharedNoteDetail> DravikClient::fetchSharedNote(QString noteID)
{
    const QString path = QStringLiteral("/api/notes/shared/") + pathSegment(noteID);
    co_return decoded<SharedNoteDetail>(co_await get(path));
}

QCoro::Task<QList<NoteShare>> DravikClient::listShares(QString noteID)
{
    const QString path = sharesPath(noteID);
    co_return decodedList<NoteShare>(co_await get(path));
}

// The parameters are taken by value because the coroutine can outlive the caller's own strings
// while it waits for the answer.
QCoro::Task<NoteShare> DravikClient::createShare(QString noteID, ShareTargetType targetType, std::optional<QString> targetID)
{
    const QString path = sharesPath(noteID);
    CreateShareBody body;
    body.targetType = targetType;
    body.targetID = std::move(targetID);
    const QJsonObject encoded = body.toJson();
    co_return decoded<NoteShare>(co_await post(path, encoded));
}

QCoro::Task<NoteShare> DravikClient::updateShareExpiry(QString noteID, QString shareID, std::optional<QString> expiry)
{
    const QString path = sharePath(noteID, shareID);
    UpdateShareBody body;
    // An empty optional is still passed through set, which keeps it apart from the leaveUnchanged
    // that updateSharePermission uses.
    body.expiry = UpdateShareBody::ExpiryIntent::set(std::move(expiry));
    const QJsonObject encoded = body.toJson();
    co_return decoded<NoteShare>(co_await patch(path, encoded));
}

QCoro::Task<NoteShare> DravikClient::updateSharePermission(QString noteID, QString shareID, QString permission)
{
    const QString path = sharePath(noteID, shareID);
    UpdateShareBody body;
    // The expiry is marked as unchanged explicitly, so that a new permission does not carry an
    // intent to alter the expiry.
    body.expiry = UpdateShareBody::ExpiryIntent::leaveUnchanged();
    body.permission = std::move(permission);
    const QJsonObject encoded = body.toJson();
    co_return decoded<NoteShare>(co_await patch(path, encoded));
}

// Nothing is decoded here: the task finishes without a value, and a failed request reaches the
// caller as the exception thrown by the await.
QCoro::Task<void> DravikClient::deleteShare(QString noteID, QString shareID)
{
    const QString path = sharePath(noteID, shareID);
    co_await deleteResource(path);
}

QCoro::Task<SharingPolicy> DravikClient::fetchSharingPolicy()
{
    co_return decoded<SharingPolicy>(co_await get(QStringLiteral("/api/organisations/current/settings/sharing")));
}

QCoro::Task<ShareTargetsResponse> DravikClient::searchShareTargets(QString query)
{
    QueryItems items{{QStringLiteral("q"), query}};
    co_return decoded<ShareTargetsResponse>(co_await get(QStringLiteral("/api/org/share-targets"), std::move(items)));
}

} // namespace orvane
