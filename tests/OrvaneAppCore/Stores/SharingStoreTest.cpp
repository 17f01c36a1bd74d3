/*
 * Runs a SharingStore over a real DravikClient against the stateful peer and checks both ends: the
 * request the peer recorded and the value the store handed back. Tests seed the peer with setLists
 * or arm a failure with fail, then run the store's coroutine to its end with runTask. Each test
 * gets its own fixture, so shares, targets and recorded requests do not carry over.
 */
#include "OrvaneAppCore/Stores/SharingStore.h"

#include "OrvaneClient/Api/DravikClient.h"

#include "StoresPeer.h"
#include "support/RunTask.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

class SharingStoreTest : public ::testing::Test {
protected:
    // Fetches the peer's record anew on each call, so ask right after the request under test: any
    // later one to the list routes takes its place.
    QJsonObject lastRequest() const { return peer.requests().last().toObject(); }

    StoresPeer peer;
    // Declared after peer because it is built from peer.client and must be destroyed before it.
    SharingStore sharing{*peer.client};
    const QString sharesPath = u"/api/notes/n-1/shares"_s;
};

// The number goes into both id and title: 3 gives "sn-3" and "Notat 3".
QJsonObject sharedNote(int n)
{
    return {{u"note_id"_s, u"sn-"_s + QString::number(n)},
            {u"note_title"_s, u"Notat "_s + QString::number(n)},
            {u"session_id"_s, u"s-1"_s},
            {u"share_type"_s, u"user"_s}};
}

} // namespace

TEST_F(SharingStoreTest, CreatesChangesAndDeletesASharePassingTheServersAnswersThrough)
{
    peer.setLists(
        {{u"targets"_s, QJsonArray{QJsonObject{{u"type"_s, u"user"_s}, {u"id"_s, u"u-7"_s}, {u"name"_s, u"Kari Nordmann"_s}}}}});

    const NoteShare created = runTask(sharing.createShare(u"n-1"_s, ShareTargetType::fromRawValue(u"user"_s), u"u-7"_s));
    // The whole body is compared, so an extra field would fail as well as a missing one.
    EXPECT_EQ(lastRequest()[u"body"_s].toObject(), (QJsonObject{{u"target_type"_s, u"user"_s}, {u"target_id"_s, u"u-7"_s}}));
    // The request carried only type and id, so the name can only come from the answer.
    EXPECT_EQ(created.targetName, u"Kari Nordmann"_s);
    EXPECT_EQ(created.permission, u"view_note"_s);

    const NoteShare edited = runTask(sharing.updateSharePermission(u"n-1"_s, created.id, u"edit_note"_s));
    EXPECT_EQ(lastRequest()[u"body"_s].toObject(), (QJsonObject{{u"permission"_s, u"edit_note"_s}}));
    EXPECT_EQ(edited.permission, u"edit_note"_s);

    // Sets a date first, so that the next call has something to clear.
    runTask(sharing.updateShareExpiry(u"n-1"_s, created.id, u"2026-12-31T23:00:00Z"_s));
    const NoteShare endless = runTask(sharing.updateShareExpiry(u"n-1"_s, created.id, std::nullopt));
    // Clearing sends the key with an explicit null; a body without the key would not compare
    // equal.
    EXPECT_EQ(lastRequest()[u"body"_s].toObject(), (QJsonObject{{u"expires_at"_s, QJsonValue()}}));
    EXPECT_FALSE(endless.expiresAt);

    const QList<NoteShare> shares = runTask(sharing.shares(u"n-1"_s));
    ASSERT_EQ(shares.size(), 1);
    // Three updates changed the one share in place, and the list holds it as last answered.
    EXPECT_EQ(shares.first(), endless);

    runTask(sharing.deleteShare(u"n-1"_s, created.id));
    EXPECT_TRUE(runTask(sharing.shares(u"n-1"_s)).isEmpty());
}

TEST_F(SharingStoreTest, AsksForThePolicyEveryTimeAndSearchesTargets)
{
    runTask(sharing.sharingPolicy());
    const SharingPolicy policy = runTask(sharing.sharingPolicy());
    // Two calls give two GETs: the store does not reuse an earlier policy.
    EXPECT_EQ(peer.count(u"GET"_s, u"/api/organisations/current/settings/sharing"_s), 2);
    EXPECT_EQ(policy.defaultInternalPermission, u"view_note"_s);

    peer.setLists(
        {{u"targets"_s, QJsonArray{QJsonObject{{u"type"_s, u"user"_s}, {u"id"_s, u"u-1"_s}, {u"name"_s, u"Ås Kari"_s}},
                                   QJsonObject{{u"type"_s, u"group"_s}, {u"id"_s, u"g-1"_s}, {u"name"_s, u"Ledelsen"_s}}}}});
    const ShareTargetsResponse found = runTask(sharing.searchTargets(u"led"_s));
    // Only "Ledelsen" contains "led", ignoring case, so one of the two targets is left.
    ASSERT_EQ(found.targets.size(), 1);
    EXPECT_EQ(found.targets.first().id, u"g-1"_s);
}

TEST_F(SharingStoreTest, SharedWithMeStopsAtTheClientsLimitAndOpensOneNote)
{
    QJsonArray notes;
    // The number must stay above DravikClient::collectLimit, or the size check below no longer
    // shows a cut-off.
    for (int n = 0; n < 1050; ++n)
        notes.append(sharedNote(n));
    peer.setLists({{u"sharedWithMe"_s, notes}});
    const QList<SharedNoteItem> items = runTask(sharing.sharedWithMe());
    EXPECT_EQ(items.size(), DravikClient::collectLimit);

    const SharedNoteDetail detail = runTask(sharing.sharedNote(u"sn-3"_s));
    EXPECT_EQ(detail.noteTitle, u"Notat 3"_s);
}

TEST_F(SharingStoreTest, PassesTheClientsErrorOnUnchanged)
{
    // 403 differs from the default status of fail, so the check shows that this very status comes
    // through.
    peer.fail(u"DELETE"_s, u"/api/notes/n-1/shares/s-9"_s, 403);
    try {
        runTask(sharing.deleteShare(u"n-1"_s, u"s-9"_s));
        FAIL() << "the delete did not fail";
    } catch (const DravikClient::APIError& error) {
        EXPECT_EQ(error.status(), 403);
        EXPECT_TRUE(error.body().contains(StoresPeer::failureText));
    }
}
