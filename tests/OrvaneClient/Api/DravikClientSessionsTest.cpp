/*
 * Checks the session calls of DravikClient against a scripted peer: listing one page, gathering
 * pages into one list, reading the detail, and changing or creating a session. The helpers in the
 * fixture build page answers and read back the offsets that were asked for, which is how the
 * paging tests see when the client stopped. Table-driven tests reset the peer before each case,
 * then script, call and inspect, in that order. Queries are compared as ordered lists, so the
 * order of the parameters is part of what is checked.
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
using Query = QList<QPair<QString, QString>>;

namespace {

class DravikClientSessions : public BackendFixture {
protected:
    // Numbers the rows from first, so sessionRows(100, 50) gives the ids s100 to s149 and
    // successive pages can hold different sessions.
    static QJsonArray sessionRows(int first, int count)
    {
        QJsonArray rows;
        for (int i = first; i < first + count; ++i)
            rows.append(QJsonObject{{u"id"_s, QStringLiteral("s%1").arg(i)}, {u"status"_s, u"ready"_s}});
        return rows;
    }
    // The total and has_more are passed in and not worked out from the rows, so a test can build
    // an answer that contradicts itself, such as no rows with a total of 500 and more to come.
    static QJsonObject envelope(int first, int count, qint64 total, bool hasMore)
    {
        return QJsonObject{{u"items"_s, sessionRows(first, count)}, {u"total"_s, total}, {u"has_more"_s, hasMore}};
    }
    // Returns the offsets in the order the requests arrived. As a list request carries one offset,
    // the length of the result also tells how many pages were fetched.
    static QStringList offsetsRequested()
    {
        QStringList offsets;
        for (const QJsonValue& request : requests())
            for (const auto& [name, value] : queryOf(request.toObject()))
                if (name == QLatin1String("offset"))
                    offsets << value;
        return offsets;
    }
};

// The five parameters sent for any scope, in their fixed order. Optional ones are appended after
// them, so a case adds its own with +.
Query baseQuery(const QString& folderScope, const QString& offset, const QString& limit)
{
    return Query{{QStringLiteral("folder_scope"), folderScope},
                 {QStringLiteral("offset"), offset},
                 {QStringLiteral("limit"), limit},
                 {QStringLiteral("sort_by"), QStringLiteral("created_at")},
                 {QStringLiteral("sort_order"), QStringLiteral("desc")}};
}

} // namespace

TEST_F(DravikClientSessions, ListSessionsSendsTheScopeAsQueryItemsInTheirFixedOrder)
{
    struct Case {
        const char* name;
        SessionScope scope;
        qint64 offset;
        qint64 limit;
        Query query;
    };
    // The order of the optional parameters is surface, needs_you, deleted. Each is left out when
    // unset or false; none is sent as "false".
    const Query full = baseQuery(QStringLiteral("unfiled"), QStringLiteral("40"), QStringLiteral("20")) +
                       Query{{QStringLiteral("surface"), QStringLiteral("library")},
                             {QStringLiteral("needs_you"), QStringLiteral("true")},
                             {QStringLiteral("deleted"), QStringLiteral("true")}};
    // The folder id holds a slash, a space and an ampersand: unescaped, the ampersand would split
    // it into two parameters. The last case shows that an offset of -5 and a limit of 0 go out
    // unchanged, so a caller has to keep them in range itself.
    const std::array cases{
        Case{"all, nothing else", SessionScope{std::nullopt, FolderScope::all(), false, false}, 0, 100,
             baseQuery(QStringLiteral("all"), QStringLiteral("0"), QStringLiteral("100"))},
        Case{"everything set", SessionScope{SessionSurface::library, FolderScope::unfiled(), true, true}, 40, 20, full},
        Case{"a folder, the inbox",
             SessionScope{SessionSurface::inbox, FolderScope::folder(QStringLiteral("f/9 &x")), false, false}, 0, 100,
             baseQuery(QStringLiteral("f/9 &x"), QStringLiteral("0"), QStringLiteral("100")) +
                 Query{{QStringLiteral("surface"), QStringLiteral("inbox")}}},
        Case{"trash only", SessionScope{std::nullopt, FolderScope::all(), false, true}, -5, 0,
             baseQuery(QStringLiteral("all"), QStringLiteral("-5"), QStringLiteral("0")) +
                 Query{{QStringLiteral("deleted"), QStringLiteral("true")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        script(QStringLiteral("GET"), QStringLiteral("/api/sessions"), 200, envelope(0, 2, 7, true));
        const SessionListPage page = run(client->listSessions(c.scope, c.offset, c.limit));
        EXPECT_EQ(page.items.size(), 2);
        // The rows are numbered from 0, so the second of the two is s1.
        EXPECT_EQ(page.items[1].id, QStringLiteral("s1"));
        EXPECT_EQ(page.total, 7);
        EXPECT_TRUE(page.hasMore);
        const QJsonObject request = onlyRequest();
        EXPECT_EQ(request.value(u"method"_s).toString(), QStringLiteral("GET"));
        EXPECT_EQ(request.value(u"path"_s).toString(), QStringLiteral("/api/sessions"));
        EXPECT_EQ(queryOf(request), c.query);
    }
}

TEST_F(DravikClientSessions, ListSessionsRequiresTheWholeEnvelope)
{
    struct Case {
        const char* name;
        QJsonValue answer;
        bool succeeds;
    };
    // An empty list is fine as long as the three keys are there with the right types. A missing
    // has_more, a null total, items that are not a list, or a bare array are refused instead of
    // being filled with defaults.
    const std::array cases{
        Case{"empty last page", QJsonObject{{u"items"_s, QJsonArray{}}, {u"total"_s, 0}, {u"has_more"_s, false}}, true},
        Case{"no has_more", QJsonObject{{u"items"_s, QJsonArray{}}, {u"total"_s, 0}}, false},
        Case{"null total", QJsonObject{{u"items"_s, QJsonArray{}}, {u"total"_s, QJsonValue::Null}, {u"has_more"_s, false}},
             false},
        Case{"items not a list", QJsonObject{{u"items"_s, u"x"_s}, {u"total"_s, 0}, {u"has_more"_s, false}}, false},
        Case{"an array", QJsonArray{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        script(QStringLiteral("GET"), QStringLiteral("/api/sessions"), 200, c.answer);
        if (c.succeeds) {
            EXPECT_TRUE(run(client->listSessions(SessionScope{}, 0, 100)).items.isEmpty());
        } else {
            // The status was 200, so the failure comes from reading the body and has the kind
            // decoding, not http.
            const auto error = failure(client->listSessions(SessionScope{}, 0, 100));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), Kind::decoding);
        }
    }
}

TEST_F(DravikClientSessions, ListAllSessionsStopsWhereThePagesSay)
{
    // One scripted answer; times says how often the peer gives it before moving on to the next.
    struct Page {
        int count;
        qint64 total;
        bool hasMore;
        int times = 1;
    };
    struct Case {
        const char* name;
        std::vector<Page> pages;
        QStringList offsets;
        int items;
        qint64 total;
        bool hasMore;
    };
    // Pages of 100 reach the limit of 1000 sessions after ten requests, the last of them at offset
    // 900.
    const QStringList tenOffsets{u"0"_s,   u"100"_s, u"200"_s, u"300"_s, u"400"_s,
                                 u"500"_s, u"600"_s, u"700"_s, u"800"_s, u"900"_s};
    // Fetching ends at a page with has_more false, at an empty page, or once 1000 sessions are
    // gathered. The hasMore of the result is not the flag of the last page: it tells whether fewer
    // sessions were gathered than the total. So 1000 of 1200 gives true, 1000 with a stated total
    // of 100 gives false, and 100 of 400 gives true even though the back-end said there was no
    // more.
    const std::array cases{
        Case{"no sessions", {{0, 0, false}}, {u"0"_s}, 0, 0, false},
        Case{"an empty first page that claims more", {{0, 500, true}}, {u"0"_s}, 0, 500, true},
        Case{"150 sessions", {{100, 150, true}, {50, 150, false}}, {u"0"_s, u"100"_s}, 150, 150, false},
        Case{"250 sessions",
             {{100, 250, true}, {100, 250, true}, {50, 250, false}},
             {u"0"_s, u"100"_s, u"200"_s},
             250,
             250,
             false},
        Case{"1,200 sessions", {{100, 1200, true, 12}}, tenOffsets, 1000, 1200, true},
        Case{"a back-end that says has_more for ever", {{100, 100, true, 1000}}, tenOffsets, 1000, 100, false},
        Case{"has_more false ends even below the total", {{100, 400, false}}, {u"0"_s}, 100, 400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        int first = 0;
        for (const Page& page : c.pages) {
            // Pages are queued in order. For an answer given several times the rows are the same
            // each time, so the 1,200 case returns the ids s0 to s99 ten times over and still
            // counts 1000 items: rows are not merged by id.
            script(QStringLiteral("GET"), QStringLiteral("/api/sessions"), 200,
                   envelope(first, page.count, page.total, page.hasMore), QJsonObject{{u"times"_s, page.times}});
            first += page.count;
        }
        const SessionListPage result = run(client->listAllSessions(SessionScope{}));
        EXPECT_EQ(offsetsRequested(), c.offsets);
        EXPECT_EQ(result.items.size(), c.items);
        EXPECT_EQ(result.total, c.total);
        EXPECT_EQ(result.hasMore, c.hasMore);
        for (const QJsonValue& request : requests()) {
            const Query query = queryOf(request.toObject());
            // Guards the index below; limit is the third parameter in the fixed order.
            ASSERT_GE(query.size(), 3);
            EXPECT_EQ(query[2], qMakePair(QStringLiteral("limit"), QStringLiteral("100")));
        }
    }
}

TEST_F(DravikClientSessions, ListAllSessionsNeverCutsAnOversizedPage)
{
    // A back-end that ignores the limit: 150 rows per page, always more.
    script(QStringLiteral("GET"), QStringLiteral("/api/sessions"), 200, envelope(0, 150, 5000, true));
    // The next offset is the number of rows received, not the number asked for, or the steps would
    // be 100 and rows would be fetched twice. After six pages there are 900 rows, still under
    // 1000, so a seventh is fetched; its 150 rows are kept whole, which gives 1050.
    const SessionListPage result = run(client->listAllSessions(SessionScope{}));
    EXPECT_EQ(offsetsRequested(), (QStringList{u"0"_s, u"150"_s, u"300"_s, u"450"_s, u"600"_s, u"750"_s, u"900"_s}));
    EXPECT_EQ(result.items.size(), 1050);
    EXPECT_TRUE(result.hasMore);
}

TEST_F(DravikClientSessions, ListAllSessionsDropsEverythingWhenAPageFails)
{
    // Given once, so the request at offset 100 gets the 503 scripted next.
    script(QStringLiteral("GET"), QStringLiteral("/api/sessions"), 200, envelope(0, 100, 300, true),
           QJsonObject{{u"times"_s, 1}});
    script(QStringLiteral("GET"), QStringLiteral("/api/sessions"), 503, QJsonObject{{u"error"_s, u"down"_s}});
    // The 100 sessions already read are not handed over: the caller gets the error of the failing
    // page in their place. The two offsets also show that the failed page is not asked for again.
    const auto error = failure(client->listAllSessions(SessionScope{}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 503);
    EXPECT_EQ(ErrorPresentation::message(*error), QStringLiteral("Tjenesten svarer ikke akkurat nå. Prøv igjen om litt."));
    EXPECT_EQ(offsetsRequested(), (QStringList{u"0"_s, u"100"_s}));
}

TEST_F(DravikClientSessions, FetchesTheDetailAndItsNotes)
{
    // The second note has no template id and a capitalised status. It is still read, and its
    // status comes out in lower case.
    const QJsonObject detail{
        {u"fields"_s, QJsonObject{{u"agenda"_s, u"Budsjett"_s}, {u"deltakere"_s, QJsonArray{u"Kari"_s, u"Ola"_s}}}},
        {u"notes"_s, QJsonArray{QJsonObject{{u"id"_s, u"n1"_s}, {u"user_template_id"_s, u"t1"_s}, {u"status"_s, u"finalized"_s}},
                                QJsonObject{{u"id"_s, u"n2"_s}, {u"status"_s, u"Rewriting"_s}}}},
    };
    // The slash in the id has to stay inside one path segment, so it is expected as %2F; sent
    // bare, it would address a different path.
    script(QStringLiteral("GET"), QStringLiteral("/api/sessions/s%2F1"), 200, detail);

    const SessionDetail fetched = run(client->fetchSessionDetail(QStringLiteral("s/1")));
    ASSERT_TRUE(fetched.fields);
    const auto agenda = fetched.fields->constFind(QStringLiteral("agenda"));
    // Ends the test if the key is missing, since the iterator is dereferenced next.
    ASSERT_NE(agenda, fetched.fields->cend());
    EXPECT_EQ(*agenda, FieldValue::string(QStringLiteral("Budsjett")));
    // Makes a request of its own to the same path instead of reusing the detail fetched above,
    // hence the two requests expected below.
    const QList<NoteSummary> notes = run(client->fetchSessionNotes(QStringLiteral("s/1")));
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[0].id, QStringLiteral("n1"));
    EXPECT_EQ(notes[0].status, NoteStatus(NoteStatus::finalized));
    EXPECT_EQ(notes[1].status.rawValue(), QStringLiteral("rewriting"));
    EXPECT_EQ(fetched.notes, notes);

    const QJsonArray all = requests();
    ASSERT_EQ(all.size(), 2);
    for (const QJsonValue& request : all) {
        EXPECT_EQ(request.toObject().value(u"method"_s).toString(), QStringLiteral("GET"));
        // Checked on rawPath, where the escaped slash can still be seen.
        EXPECT_EQ(request.toObject().value(u"rawPath"_s).toString(), QStringLiteral("/api/sessions/s%2F1"));
        EXPECT_TRUE(queryOf(request.toObject()).isEmpty());
    }

    s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
    script(QStringLiteral("GET"), QStringLiteral("/api/sessions/gone"), 404, QJsonObject{{u"detail"_s, u"Session not found"_s}});
    const auto error = failure(client->fetchSessionDetail(QStringLiteral("gone")));
    ASSERT_TRUE(error);
    // For this 404 the "detail" text of the answer is what the user reads.
    EXPECT_EQ(ErrorPresentation::message(*error), QStringLiteral("Session not found"));
}

TEST_F(DravikClientSessions, ChangesASessionWithTheRightMethodPathAndBody)
{
    // The answer holds nothing of a session, which shows that the PATCH calls do not depend on its
    // content.
    script(QStringLiteral("PATCH"), QStringLiteral("/api/sessions/s1"), 200, QJsonObject{{u"ignored"_s, true}});
    script(QStringLiteral("DELETE"), QStringLiteral("/api/sessions/s1"), 204);
    script(QStringLiteral("POST"), QStringLiteral("/api/sessions/s1/restore"), 200);

    QMap<QString, FieldValue> fields;
    fields.insert(QStringLiteral("agenda"), FieldValue::string(QStringLiteral("Plan \"Q3\"\nog mer")));
    fields.insert(QStringLiteral("deltakere"), FieldValue::stringArray({QStringLiteral("Kari"), QStringLiteral("Ola")}));

    run(client->moveSession(QStringLiteral("s1"), QStringLiteral("f7")));
    // No folder is sent as an explicit null, which differs from leaving the key out: a body
    // without "folder_id" would not say that the session is to leave its folder.
    run(client->moveSession(QStringLiteral("s1"), std::nullopt));
    run(client->updateSessionFields(QStringLiteral("s1"), fields));
    // An empty map still sends "fields" with an empty object, so the call is not skipped.
    run(client->updateSessionFields(QStringLiteral("s1"), {}));
    run(client->deleteSession(QStringLiteral("s1")));
    run(client->restoreSession(QStringLiteral("s1")));

    struct Expected {
        const char* method;
        const char* path;
        // No value means that no body was sent, which is kept apart from a body that is JSON null.
        std::optional<QJsonValue> body;
    };
    const std::array expected{
        Expected{"PATCH", "/api/sessions/s1", QJsonObject{{u"folder_id"_s, u"f7"_s}}},
        Expected{"PATCH", "/api/sessions/s1", QJsonObject{{u"folder_id"_s, QJsonValue::Null}}},
        Expected{"PATCH", "/api/sessions/s1",
                 QJsonObject{{u"fields"_s, QJsonObject{{u"agenda"_s, u"Plan \"Q3\"\nog mer"_s},
                                                       {u"deltakere"_s, QJsonArray{u"Kari"_s, u"Ola"_s}}}}}},
        Expected{"PATCH", "/api/sessions/s1", QJsonObject{{u"fields"_s, QJsonObject{}}}},
        Expected{"DELETE", "/api/sessions/s1", std::nullopt},
        Expected{"POST", "/api/sessions/s1/restore", std::nullopt},
    };
    const QJsonArray all = requests();
    ASSERT_EQ(all.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject request = all[qsizetype(i)].toObject();
        EXPECT_EQ(request.value(u"method"_s).toString(), QLatin1String(expected[i].method));
        EXPECT_EQ(request.value(u"path"_s).toString(), QLatin1String(expected[i].path));
        if (expected[i].body)
            EXPECT_EQ(bodyJson(request), *expected[i].body);
        else
            EXPECT_EQ(request.value(u"body"_s).toString(), QString());
    }
    // Index 4 is the DELETE and index 5 the restore. Neither has a body, but only the POST names a
    // content type.
    EXPECT_EQ(header(all[4].toObject(), "content-type"), std::nullopt);
    EXPECT_EQ(header(all[5].toObject(), "content-type"), QStringLiteral("application/json"));
}

TEST_F(DravikClientSessions, CreatesASessionWithTheFieldsInTheGivenOrder)
{
    using Fields = CreateSessionBody::Fields;
    const FieldValue names = FieldValue::stringArray({u"Kari"_s, u"Ola \"O\""_s});
    struct Case {
        const char* name;
        CreateSessionBody body;
        // The exact text of the body. QJsonObject keeps its keys sorted, so a comparison of parsed
        // objects could not show the order in which they were written.
        QByteArray sent;
        QJsonObject fields;
    };
    // The first case gives kunde before agenda, which sorting would swap. In the second, the
    // quotes and the backslash of the key are escaped, so its text cannot end the key early and
    // add an "a" of its own. Of two fields named z only the first is written. An absent title
    // leaves its key out, while an empty list of fields still writes an empty object.
    const std::array cases{
        Case{
            "the order given, not sorted",
            CreateSessionBody{u"Møte"_s, u"no"_s,
                              Fields{{u"kunde"_s, FieldValue::string(u"Fjordkraft"_s)},
                                     {u"agenda"_s, FieldValue::string(u"Plan \"Q3\"\n\tog mer"_s)},
                                     {u"deltakere"_s, names}}},
            R"({"language":"no","title":"Møte","fields":{"kunde":"Fjordkraft","agenda":"Plan \"Q3\"\n\tog mer","deltakere":["Kari","Ola \"O\""]}})",
            QJsonObject{{u"kunde"_s, u"Fjordkraft"_s},
                        {u"agenda"_s, u"Plan \"Q3\"\n\tog mer"_s},
                        {u"deltakere"_s, QJsonArray{u"Kari"_s, u"Ola \"O\""_s}}}},
        Case{"a key that tries to close the object stays one key",
             CreateSessionBody{std::nullopt, u"no"_s,
                               Fields{{u"b\":\"x\",\"a\\"_s, FieldValue::string(u"}"_s)}, {u"a"_s, FieldValue::string(u"1"_s)}}},
             R"({"language":"no","fields":{"b\":\"x\",\"a\\":"}","a":"1"}})",
             QJsonObject{{u"b\":\"x\",\"a\\"_s, u"}"_s}, {u"a"_s, u"1"_s}}},
        Case{"a repeated key keeps its first value",
             CreateSessionBody{std::nullopt, u"no"_s,
                               Fields{{u"z"_s, FieldValue::string(u"first"_s)}, {u"z"_s, FieldValue::string(u"second"_s)}}},
             R"({"language":"no","fields":{"z":"first"}})", QJsonObject{{u"z"_s, u"first"_s}}},
        Case{"no fields", CreateSessionBody{std::nullopt, u"no"_s, Fields{}}, R"({"language":"no","fields":{}})", QJsonObject{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        script(QStringLiteral("POST"), QStringLiteral("/api/sessions"), 201,
               QJsonObject{{u"id"_s, u"s9"_s}, {u"title"_s, u"Møte"_s}, {u"language"_s, u"no"_s}});
        EXPECT_EQ(run(client->createSession(c.body)).id, u"s9"_s);
        const QJsonObject request = onlyRequest();
        EXPECT_EQ(request.value(u"method"_s).toString(), QStringLiteral("POST"));
        EXPECT_EQ(request.value(u"path"_s).toString(), QStringLiteral("/api/sessions"));
        EXPECT_EQ(header(request, "content-type"), QStringLiteral("application/json"));
        // The comparison uses UTF-8 bytes, so the escapes and the ø in the title have to match
        // exactly.
        EXPECT_EQ(request.value(u"body"_s).toString().toStdString(), c.sent.toStdString());
        // Reads the sent text back as JSON, to show that the escaped keys and values turn into the
        // original strings again.
        EXPECT_EQ(bodyJson(request).toObject().value(u"fields"_s).toObject(), c.fields);
    }

    // Without fields the body has no "fields" key at all.
    s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
    script(QStringLiteral("POST"), QStringLiteral("/api/sessions"), 201, QJsonObject{{u"id"_s, u"s9"_s}});
    run(client->createSession(CreateSessionBody{std::nullopt, u"no"_s, std::nullopt}));
    EXPECT_EQ(onlyRequest().value(u"body"_s).toString().toStdString(), R"({"language":"no"})");
}
