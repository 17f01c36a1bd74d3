/*
 * Passes each sharing operation to the client and returns its answer. No method stores a result or
 * catches an error, so the awaiting caller receives both directly and must update its own list
 * after a change.
 */
#include "OrvaneAppCore/Stores/SharingStore.h"

#include "OrvaneClient/Api/DravikClient.h"

namespace orvane {

SharingStore::SharingStore(DravikClient& client, QObject* parent) : QObject(parent), m_client(client) {}

QCoro::Task<QList<NoteShare>> SharingStore::shares(QString noteID)
{
    co_return co_await m_client.listShares(noteID);
}

QCoro::Task<NoteShare> SharingStore::createShare(QString noteID, ShareTargetType targetType, std::optional<QString> targetID)
{
    // The target id is forwarded as given, absent or not; nothing here checks that it fits the
    // target type.
    co_return co_await m_client.createShare(noteID, targetType, targetID);
}

QCoro::Task<NoteShare> SharingStore::updateShareExpiry(QString noteID, QString shareID, std::optional<QString> expiresAt)
{
    co_return co_await m_client.updateShareExpiry(noteID, shareID, expiresAt);
}

QCoro::Task<NoteShare> SharingStore::updateSharePermission(QString noteID, QString shareID, QString permission)
{
    co_return co_await m_client.updateSharePermission(noteID, shareID, permission);
}

QCoro::Task<void> SharingStore::deleteShare(QString noteID, QString shareID)
{
    // There is no answer to inspect: ending without an exception is the only sign of success.
    co_await m_client.deleteShare(noteID, shareID);
}

QCoro::Task<SharingPolicy> SharingStore::sharingPolicy()
{
    co_return co_await m_client.fetchSharingPolicy();
}

QCoro::Task<ShareTargetsResponse> SharingStore::searchTargets(QString query)
{
    // The query goes out as typed, one request per call, so any trimming or delay between
    // keystrokes is up to the caller.
    co_return co_await m_client.searchShareTargets(query);
}

QCoro::Task<QList<SharedNoteItem>> SharingStore::sharedWithMe()
{
    co_return co_await m_client.listSharedWithMe();
}

QCoro::Task<SharedNoteDetail> SharingStore::sharedNote(QString noteID)
{
    co_return co_await m_client.fetchSharedNote(noteID);
}

} // namespace orvane
