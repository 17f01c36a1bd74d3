#pragma once

#include "OrvaneClient/Sharing/NoteShare.h"
#include "OrvaneClient/Sharing/ShareTargetType.h"
#include "OrvaneClient/Sharing/ShareTargetsResponse.h"
#include "OrvaneClient/Sharing/SharedNoteDetail.h"
#include "OrvaneClient/Sharing/SharedNoteItem.h"
#include "OrvaneClient/Sharing/SharingPolicy.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace orvane {

class DravikClient;

// How the share panel and the shared-with-me pane talk to the back-end about
// sharing. Each operation is one client call whose answer, or error, goes to
// the caller unchanged; the store keeps nothing, so the caller fetches again
// (or applies the returned share) to see a change. It holds no state of any
// organisation: every request goes to the one the client carries.
//
// Main thread only; operations may overlap and answer in any order. The
// client must outlive the store.
class SharingStore final : public QObject {
    Q_OBJECT

public:
    explicit SharingStore(DravikClient& client, QObject* parent = nullptr);

    QCoro::Task<QList<NoteShare>> shares(QString noteID);
    // Sends the target only, never a permission.
    QCoro::Task<NoteShare> createShare(QString noteID, ShareTargetType targetType, std::optional<QString> targetID);
    // No expiry sends null: the share stops expiring.
    QCoro::Task<NoteShare> updateShareExpiry(QString noteID, QString shareID, std::optional<QString> expiresAt);
    // Leaves the expiry out of the request.
    QCoro::Task<NoteShare> updateSharePermission(QString noteID, QString shareID, QString permission);
    QCoro::Task<void> deleteShare(QString noteID, QString shareID);
    // Asks the server every time.
    QCoro::Task<SharingPolicy> sharingPolicy();
    QCoro::Task<ShareTargetsResponse> searchTargets(QString query);
    // At most the client's collect limit of notes.
    QCoro::Task<QList<SharedNoteItem>> sharedWithMe();
    QCoro::Task<SharedNoteDetail> sharedNote(QString noteID);

private:
    DravikClient& m_client;
};

} // namespace orvane
