/*
 * Exercises the dictionary calls of DravikClient: entries, export, import and packs. Answers are
 * scripted before the client runs, and the requests recorded by the back-end are then compared by
 * index, so the order of the client calls in a test must match the order of its expectations. Much
 * of the checking is on the wire format: which keys are sent, which are left out, and how ids are
 * encoded in paths.
 */
#include "OrvaneClient/Api/DravikClient.h"

#include "BackendFixture.h"

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using Kind = DravikClient::APIError::Kind;

namespace {
class DravikClientDictionary : public BackendFixture {};
} // namespace

TEST_F(DravikClientDictionary, EntriesAreListedCreatedChangedAndDeleted)
{
    // This one object answers the list, the POST and both PATCH calls. The answers to the updates
    // therefore don't reflect the values sent, and only the recorded request bodies show whether
    // an update was built correctly.
    const QJsonObject entry{{u"id"_s, u"e1"_s},           {u"entry_type"_s, u"correction"_s},
                            {u"original"_s, u"orvane"_s}, {u"replacement"_s, u"Orvane"_s},
                            {u"case_sensitive"_s, true},  {u"is_enabled"_s, false}};
    // The second entry carries no replacement, case_sensitive or is_enabled, so decoding it
    // depends on those keys being optional.
    script(QStringLiteral("GET"), QStringLiteral("/api/dictionary/entries"), 200,
           QJsonArray{entry, QJsonObject{{u"id"_s, u"e2"_s}, {u"entry_type"_s, u"term"_s}, {u"original"_s, u"Dravik"_s}}});
    script(QStringLiteral("POST"), QStringLiteral("/api/dictionary/entries"), 201, entry);
    script(QStringLiteral("PATCH"), QStringLiteral("/api/dictionary/entries/e1"), 200, entry);
    script(QStringLiteral("DELETE"), QStringLiteral("/api/dictionary/entries/e1"), 204);

    const QList<DictionaryEntry> entries = run(client->listDictionaryEntries());
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].replacement, QStringLiteral("Orvane"));
    // Entry e2 came without is_enabled, so true here is the default for a missing key.
    EXPECT_TRUE(entries[1].isEnabled);
    DictionaryEntryCreate create;
    create.entryType = DictionaryEntryType::correction;
    create.original = QStringLiteral("orvane");
    create.replacement = QStringLiteral("Orvane");
    create.caseSensitive = true;
    EXPECT_EQ(run(client->createDictionaryEntry(create)).id, QStringLiteral("e1"));
    // Only isEnabled is set, and it is set to false. The PATCH body must hold that single key,
    // which shows that a field set to false is told apart from a field left unset.
    DictionaryEntryUpdate onlyEnabled;
    onlyEnabled.isEnabled = false;
    run(client->updateDictionaryEntry(QStringLiteral("e1"), onlyEnabled));
    DictionaryEntryUpdate full;
    full.original = QStringLiteral("orvane");
    full.replacement = QStringLiteral("ORVANE");
    full.caseSensitive = false;
    full.isEnabled = true;
    run(client->updateDictionaryEntry(QStringLiteral("e1"), full));
    run(client->deleteDictionaryEntry(QStringLiteral("e1")));

    const QString one = QStringLiteral("/api/dictionary/entries/e1");
    const QJsonArray all = requests();
    ASSERT_EQ(all.size(), 5);
    expectRequest(all[0].toObject(), {QStringLiteral("GET"), QStringLiteral("/api/dictionary/entries")});
    // The body has exactly the four fields set on create; an added is_enabled key would make the
    // comparison fail.
    expectRequest(all[1].toObject(), {QStringLiteral("POST"),
                                      QStringLiteral("/api/dictionary/entries"),
                                      {},
                                      QJsonObject{{u"entry_type"_s, u"correction"_s},
                                                  {u"original"_s, u"orvane"_s},
                                                  {u"replacement"_s, u"Orvane"_s},
                                                  {u"case_sensitive"_s, true}}});
    expectRequest(all[2].toObject(), {QStringLiteral("PATCH"), one, {}, QJsonObject{{u"is_enabled"_s, false}}});
    expectRequest(all[3].toObject(), {QStringLiteral("PATCH"),
                                      one,
                                      {},
                                      QJsonObject{{u"original"_s, u"orvane"_s},
                                                  {u"replacement"_s, u"ORVANE"_s},
                                                  {u"case_sensitive"_s, false},
                                                  {u"is_enabled"_s, true}}});
    expectRequest(all[4].toObject(), {QStringLiteral("DELETE"), one});
}

TEST_F(DravikClientDictionary, ExportReturnsTheBytesUntouched)
{
    // Double spaces, a line break, a non-ASCII letter and the key order zeta before alpha would
    // not all survive parsing and writing the JSON again, as QJsonObject keeps its keys sorted.
    // Equality thus shows that the client passes the bytes through.
    const QByteArray file = "[ {\"type\":\"term\",  \"original\":\"Ørland\"},\n {\"zeta\":1,\"alpha\":2} ]\n";
    scriptRaw(QStringLiteral("GET"), QStringLiteral("/api/dictionary/export"), 200, file);
    EXPECT_EQ(run(client->exportDictionary()), file);
    const QJsonObject request = onlyRequest();
    expectRequest(request, {QStringLiteral("GET"), QStringLiteral("/api/dictionary/export")});
    EXPECT_EQ(header(request, "accept"), QStringLiteral("application/json"));

    s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
    // With no scripted body, the export must give an empty byte array instead of failing.
    script(QStringLiteral("GET"), QStringLiteral("/api/dictionary/export"), 200);
    EXPECT_EQ(run(client->exportDictionary()), QByteArray());
}

TEST_F(DravikClientDictionary, ImportSendsABareArrayOfExportEntries)
{
    // The first rule serves two calls through times, so the third import gets the second rule.
    // That answer lacks skipped and rejected, which makes it a decoding failure despite status
    // 200.
    script(QStringLiteral("POST"), QStringLiteral("/api/dictionary/import"), 200,
           QJsonObject{{u"imported"_s, 1}, {u"skipped"_s, 0}, {u"rejected"_s, 1}}, QJsonObject{{u"times"_s, 2}});
    script(QStringLiteral("POST"), QStringLiteral("/api/dictionary/import"), 200, QJsonObject{{u"imported"_s, 1}});

    DictionaryExportEntry term;
    term.type = DictionaryEntryType::term;
    term.original = QStringLiteral("Dravik");
    DictionaryExportEntry correction;
    correction.type = DictionaryEntryType::correction;
    correction.original = QStringLiteral("orvain");
    correction.replacement = QStringLiteral("Orvane");
    correction.caseSensitive = true;
    correction.isEnabled = false;

    const DictionaryImportResult result = run(client->importDictionary({term, correction}));
    EXPECT_EQ(result.imported, 1);
    EXPECT_EQ(result.rejected, 1);
    // An empty list still produces a request, which is why three requests are expected below. It
    // uses up the second turn of the first rule.
    run(client->importDictionary({}));
    const auto error = failure(client->importDictionary({term}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::decoding);

    const QJsonArray all = requests();
    ASSERT_EQ(all.size(), 3);
    // Import entries use camelCase keys and type, unlike the snake_case keys and entry_type of the
    // entry calls. The term never had a replacement set, so that key is absent, while its
    // untouched caseSensitive and isEnabled go out as false and true.
    expectRequest(all[0].toObject(), {QStringLiteral("POST"),
                                      QStringLiteral("/api/dictionary/import"),
                                      {},
                                      QJsonArray{QJsonObject{{u"type"_s, u"term"_s},
                                                             {u"original"_s, u"Dravik"_s},
                                                             {u"caseSensitive"_s, false},
                                                             {u"isEnabled"_s, true}},
                                                 QJsonObject{{u"type"_s, u"correction"_s},
                                                             {u"original"_s, u"orvain"_s},
                                                             {u"replacement"_s, u"Orvane"_s},
                                                             {u"caseSensitive"_s, true},
                                                             {u"isEnabled"_s, false}}}});
    // Comparing the raw text pins the body to the two characters of an empty array; an empty body
    // or a wrapping object would fail.
    EXPECT_EQ(all[1].toObject().value(u"body"_s).toString(), QStringLiteral("[]"));
}

TEST_F(DravikClientDictionary, PacksAreListedActivatedAndRemoved)
{
    // The pack has no count key, only two terms, so the entryCount of 2 checked below has to come
    // from the length of that array.
    script(QStringLiteral("GET"), QStringLiteral("/api/dictionary/packs"), 200,
           QJsonArray{QJsonObject{{u"id"_s, u"p1"_s},
                                  {u"name"_s, u"Helse"_s},
                                  {u"terms"_s, QJsonArray{u"EPJ"_s, u"fastlege"_s}},
                                  {u"is_subscribed"_s, true}}});
    // Paths are scripted in percent-encoded form. The id "p 1" passed to the client has to arrive
    // as p%201, both in the middle of a path and at its end.
    script(QStringLiteral("POST"), QStringLiteral("/api/dictionary/packs/p%201/activate"), 200);
    script(QStringLiteral("DELETE"), QStringLiteral("/api/dictionary/packs/p%201"), 204);

    const QList<DictionaryPack> packs = run(client->listDictionaryPacks());
    ASSERT_EQ(packs.size(), 1);
    EXPECT_EQ(packs[0].entryCount, 2);
    EXPECT_TRUE(packs[0].isSubscribed);
    run(client->activateDictionaryPack(QStringLiteral("p 1")));
    run(client->removeDictionaryPack(QStringLiteral("p 1")));

    const QJsonArray all = requests();
    ASSERT_EQ(all.size(), 3);
    expectRequest(all[0].toObject(), {QStringLiteral("GET"), QStringLiteral("/api/dictionary/packs")});
    expectRequest(all[1].toObject(), {QStringLiteral("POST"), QStringLiteral("/api/dictionary/packs/p%201/activate")});
    // The activation carries no body, and expectRequest looks at content-type only when a body is
    // expected, so the header needs its own check.
    EXPECT_EQ(header(all[1].toObject(), "content-type"), QStringLiteral("application/json"));
    expectRequest(all[2].toObject(), {QStringLiteral("DELETE"), QStringLiteral("/api/dictionary/packs/p%201")});
}
