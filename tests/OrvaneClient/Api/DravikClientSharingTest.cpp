/*
 * Runs the note-sharing calls of DravikClient against a scripted HTTP peer and checks both the
 * decoded results and the requests that went out. A test scripts answers for a method and path,
 * then starts a client call and hands it to run() for its value or to failure() for its error, and
 * at the end may read the recorded requests back. The peer has to know an answer before the client
 * asks for it. It keeps its state between calls, so a test that plays several cases resets it for
 * each.
 */
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Api/ErrorPresentation.h"

#include "BackendFixture.h"

#include <array>
#include <vector>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using Kind = DravikClient::APIError::Kind;

namespace {

class DravikClientSharing : public BackendFixture {
protected:
    // Ids count up from first, so sharedPage(100, 50, 150) holds n100 to n149. Without a total the
    // key is left out altogether, not sent as null.
    static QJsonObject sharedPage(int first, int count, std::optional<qint64> total)
    {
        QJsonArray items;
        for (int i = first; i < first + count; ++i)
            items.append(QJsonObject{{u"note_id"_s, QStringLiteral("n%1").arg(i)}, {u"share_type"_s, u"user"_s}});
        QJsonObject page{{u"items"_s, items}};
        if (total)
            page.insert(QStringLiteral("total"), *total);
        return page;
    }
    // Gives the query of each recorded request as text, such as offset=100&limit=100. The path is
    // not looked at, so a stray request to another address would show up in the list too.
    static QStringList pagesRequested()
    {
        QStringList pages;
        for (const QJsonValue& request : requests()) {
            const auto query = queryOf(request.toObject());
            QStringList parts;
            for (const auto& [name, value] : query)
                parts << name + QLatin1Char('=') + value;
            pages << parts.join(QLatin1Char('&'));
        }
        return pages;
    }
};

// Expected counterpart of pagesRequested(). The texts are compared whole, so the order of the two
// parameters counts as well as their values.
QStringList offsets(std::initializer_list<int> values)
{
    QStringList pages;
    for (int offset : values)
        pages << QStringLiteral("offset=%1&limit=100").arg(offset);
    return pages;
}

} // namespace

TEST_F(DravikClientSharing, SharedWithMeStopsWhereThePagesSay)
{
    struct Page {
        int count;
        std::optional<qint64> total;
        // How many requests this page may answer. The page is built once per entry, so a repeated
        // one carries the same ids again.
        int times = 1;
    };
    struct Case {
        const char* name;
        std::vector<Page> pages;
        QStringList requested;
        int items;
    };
    // The client stops at an empty page, at a page without a total, once it has collected the
    // total, or once it holds 1000 items or more. With 150 notes the second page brings 100 + 50 =
    // 150 and ends the loop; with 1,200 the tenth page ends it at 1000. The next offset grows by
    // the items received, not by the limit: six pages of 150 make 900, so a seventh is fetched and
    // kept whole, giving 1050.
    const std::array cases{
        Case{"an empty first page", {{0, 40}}, offsets({0}), 0},
        Case{"150 notes", {{100, 150}, {50, 150}}, offsets({0, 100}), 150},
        Case{"250 notes", {{100, 250}, {100, 250}, {50, 250}}, offsets({0, 100, 200}), 250},
        Case{"1,200 notes", {{100, 1200, 12}}, offsets({0, 100, 200, 300, 400, 500, 600, 700, 800, 900}), 1000},
        Case{"a page without a total counts as complete", {{100, std::nullopt}}, offsets({0}), 100},
        Case{"a total that is never reached",
             {{100, 5000, 1000}},
             offsets({0, 100, 200, 300, 400, 500, 600, 700, 800, 900}),
             1000},
        Case{"pages larger than asked for are kept whole", {{150, 5000, 1000}}, offsets({0, 150, 300, 450, 600, 750, 900}), 1050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Answers can be left over, as one case scripts 1000 repeats and uses 10, and the request
        // list is compared whole. Neither may leak into the next case.
        s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        int first = 0;
        for (const Page& page : c.pages) {
            script(QStringLiteral("GET"), QStringLiteral("/api/notes/shared-with-me"), 200,
                   sharedPage(first, page.count, page.total), QJsonObject{{u"times"_s, page.times}});
            first += page.count;
        }
        const QList<SharedNoteItem> items = run(client->listSharedWithMe());
        // Where a page repeats, the same hundred ids come back ten times, so the expected 1000
        // also shows that duplicates are kept.
        EXPECT_EQ(items.size(), c.items);
        EXPECT_EQ(pagesRequested(), c.requested);
        if (!items.isEmpty()) {
            EXPECT_EQ(items.first().noteID, QStringLiteral("n0"));
        }
    }
}

TEST_F(DravikClientSharing, SharedWithMeFailsWholeWhenALaterPageFails)
{
    // The total of 300 makes the client go on after 100 items, and times 1 uses this answer up, so
    // the second request meets the 429.
    script(QStringLiteral("GET"), QStringLiteral("/api/notes/shared-with-me"), 200, sharedPage(0, 100, 300),
           QJsonObject{{u"times"_s, 1}});
    // A detail of nothing but blanks counts as none, so the message falls back to the sentence for
    // the status.
    script(QStringLiteral("GET"), QStringLiteral("/api/notes/shared-with-me"), 429, QJsonObject{{u"detail"_s, u"  "_s}});
    const auto error = failure(client->listSharedWithMe());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 429);
    EXPECT_EQ(ErrorPresentation::message(*error), QStringLiteral("Tjenesten er opptatt. Prøv igjen om litt."));
    // Exactly two requests: the page that got the 429 is not asked for again.
    EXPECT_EQ(pagesRequested(), offsets({0, 100}));
}

TEST_F(DravikClientSharing, CreatesAndChangesSharesWithExactlyTheKeysAsked)
{
    const QJsonObject share{
        {u"id"_s, u"sh1"_s}, {u"target_type"_s, u"public"_s}, {u"token"_s, u"tok"_s}, {u"permission"_s, u"view_note"_s}};
    script(QStringLiteral("POST"), QStringLiteral("/api/notes/n1/shares"), 201, share);
    // The # of the id has to travel as %23, since a bare # would start the URL fragment and cut
    // the path off after sh.
    script(QStringLiteral("PATCH"), QStringLiteral("/api/notes/n1/shares/sh%231"), 200, share);

    // A public link has no target, and nullopt leaves target_id out of the body.
    const NoteShare created = run(client->createShare(QStringLiteral("n1"), ShareTargetType::publicLink, std::nullopt));
    EXPECT_EQ(created.id, QStringLiteral("sh1"));
    EXPECT_EQ(created.targetType, ShareTargetType(ShareTargetType::publicLink));
    run(client->createShare(QStringLiteral("n1"), ShareTargetType::user, QStringLiteral("u7")));
    // The raw value Team goes out as team, so its case is normalised on the way.
    run(client->createShare(QStringLiteral("n1"), ShareTargetType::fromRawValue(QStringLiteral("Team")), QStringLiteral("t1")));
    run(client->updateShareExpiry(QStringLiteral("n1"), QStringLiteral("sh#1"), QStringLiteral("2026-12-31T23:59:59Z")));
    // Unlike in createShare(), nullopt is sent here as an explicit null. Leaving the key out would
    // give a body that asks for no change.
    run(client->updateShareExpiry(QStringLiteral("n1"), QStringLiteral("sh#1"), std::nullopt));
    run(client->updateSharePermission(QStringLiteral("n1"), QStringLiteral("sh#1"), QStringLiteral("edit_note")));

    const QString shares = QStringLiteral("/api/notes/n1/shares");
    const QString one = QStringLiteral("/api/notes/n1/shares/sh%231");
    const QJsonArray all = requests();
    // ASSERT, because after a wrong count the positions below would no longer match the calls.
    ASSERT_EQ(all.size(), 6);
    expectRequest(all[0].toObject(), {QStringLiteral("POST"), shares, {}, QJsonObject{{u"target_type"_s, u"public"_s}}});
    expectRequest(all[1].toObject(),
                  {QStringLiteral("POST"), shares, {}, QJsonObject{{u"target_type"_s, u"user"_s}, {u"target_id"_s, u"u7"_s}}});
    expectRequest(all[2].toObject(),
                  {QStringLiteral("POST"), shares, {}, QJsonObject{{u"target_type"_s, u"team"_s}, {u"target_id"_s, u"t1"_s}}});
    expectRequest(all[3].toObject(),
                  {QStringLiteral("PATCH"), one, {}, QJsonObject{{u"expires_at"_s, u"2026-12-31T23:59:59Z"_s}}});
    expectRequest(all[4].toObject(), {QStringLiteral("PATCH"), one, {}, QJsonObject{{u"expires_at"_s, QJsonValue::Null}}});
    expectRequest(all[5].toObject(), {QStringLiteral("PATCH"), one, {}, QJsonObject{{u"permission"_s, u"edit_note"_s}}});
}

TEST_F(DravikClientSharing, ReadsSharesPolicyTargetsAndASharedNote)
{
    // The second share has just an id, which shows that its other members may be missing. With sh2
    // ahead of sh1, a list sorted by id would fail the checks below.
    script(QStringLiteral("GET"), QStringLiteral("/api/notes/n1/shares"), 200,
           QJsonArray{QJsonObject{{u"id"_s, u"sh2"_s}, {u"target_type"_s, u"group"_s}, {u"target_name"_s, u"Styret"_s}},
                      QJsonObject{{u"id"_s, u"sh1"_s}}});
    script(QStringLiteral("DELETE"), QStringLiteral("/api/notes/n1/shares/sh2"), 204);
    script(QStringLiteral("GET"), QStringLiteral("/api/organisations/current/settings/sharing"), 200,
           QJsonObject{{u"allow_public_links"_s, true},
                       {u"allow_external_email"_s, false},
                       {u"allow_internal_sharing"_s, true},
                       {u"default_internal_permission"_s, u"view_note"_s}});
    script(QStringLiteral("GET"), QStringLiteral("/api/org/share-targets"), 200,
           QJsonObject{
               {u"targets"_s,
                QJsonArray{QJsonObject{
                    {u"type"_s, u"user"_s}, {u"id"_s, u"u1"_s}, {u"name"_s, u"Kari"_s}, {u"email"_s, u"kari@example.no"_s}}}}});
    script(QStringLiteral("GET"), QStringLiteral("/api/notes/shared/n1"), 200,
           QJsonObject{{u"note_id"_s, u"n1"_s},
                       {u"content"_s, u"# Delt"_s},
                       {u"session_id"_s, u"s1"_s},
                       {u"share_type"_s, u"organisation"_s}});

    const QList<NoteShare> list = run(client->listShares(QStringLiteral("n1")));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].targetName, QStringLiteral("Styret"));
    EXPECT_EQ(list[1].id, QStringLiteral("sh1"));
    run(client->deleteShare(QStringLiteral("n1"), QStringLiteral("sh2")));
    const SharingPolicy policy = run(client->fetchSharingPolicy());
    EXPECT_TRUE(policy.allowPublicLinks);
    EXPECT_FALSE(policy.allowExternalEmail);
    // The space and the plus sign test the query encoding: many servers read a bare plus as a
    // space, which would turn n+1 into "n 1".
    const ShareTargetsResponse targets = run(client->searchShareTargets(QStringLiteral("kari n+1")));
    ASSERT_EQ(targets.targets.size(), 1);
    EXPECT_EQ(targets.targets[0].email, QStringLiteral("kari@example.no"));
    run(client->searchShareTargets(QString()));
    const SharedNoteDetail detail = run(client->fetchSharedNote(QStringLiteral("n1")));
    EXPECT_EQ(detail.content, QStringLiteral("# Delt"));

    const QJsonArray all = requests();
    ASSERT_EQ(all.size(), 6);
    expectRequest(all[0].toObject(), {QStringLiteral("GET"), QStringLiteral("/api/notes/n1/shares")});
    expectRequest(all[1].toObject(), {QStringLiteral("DELETE"), QStringLiteral("/api/notes/n1/shares/sh2")});
    expectRequest(all[2].toObject(), {QStringLiteral("GET"), QStringLiteral("/api/organisations/current/settings/sharing")});
    expectRequest(
        all[3].toObject(),
        {QStringLiteral("GET"), QStringLiteral("/api/org/share-targets"), {{QStringLiteral("q"), QStringLiteral("kari n+1")}}});
    expectRequest(all[4].toObject(),
                  {QStringLiteral("GET"), QStringLiteral("/api/org/share-targets"), {{QStringLiteral("q"), QString()}}});
    // Checks the raw text as well: an empty search keeps the parameter, with its equals sign,
    // instead of dropping it.
    EXPECT_EQ(all[4].toObject().value(u"rawQuery"_s).toString(), QStringLiteral("q="));
    expectRequest(all[5].toObject(), {QStringLiteral("GET"), QStringLiteral("/api/notes/shared/n1")});
}

TEST_F(DravikClientSharing, IncompleteAnswersAreDecodingFailures)
{
    // This share lacks its id, and the policy below lacks default_internal_permission. Both are
    // required, so a success status does not save the call.
    script(QStringLiteral("POST"), QStringLiteral("/api/notes/n1/shares"), 201, QJsonObject{{u"target_type"_s, u"user"_s}});
    script(QStringLiteral("GET"), QStringLiteral("/api/organisations/current/settings/sharing"), 200,
           QJsonObject{{u"allow_public_links"_s, true}, {u"allow_external_email"_s, false}, {u"allow_internal_sharing"_s, true}});
    const auto shareError = failure(client->createShare(QStringLiteral("n1"), ShareTargetType::user, QStringLiteral("u1")));
    ASSERT_TRUE(shareError);
    EXPECT_EQ(shareError->kind(), Kind::decoding);
    const auto policyError = failure(client->fetchSharingPolicy());
    ASSERT_TRUE(policyError);
    EXPECT_EQ(policyError->kind(), Kind::decoding);
}
