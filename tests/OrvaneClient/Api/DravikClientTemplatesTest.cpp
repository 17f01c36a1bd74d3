/*
 * Checks how DravikClient reads and changes templates, with answers scripted on an HTTP peer and
 * requests read back from it afterwards. Answers are built as JSON values, except for the list of
 * user templates, which is scripted as raw bytes to control the order of keys and to send text
 * that is not JSON. Expected failures go through failure() and are checked by their kind. The peer
 * keeps its scripts, so it is reset before a path gets a different answer within a test.
 */
#include "OrvaneClient/Api/DravikClient.h"

#include "BackendFixture.h"

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using Kind = DravikClient::APIError::Kind;

namespace {

class DravikClientTemplates : public BackendFixture {};

// A missing schema and an empty one both give an empty list here, so a test that cares about the
// difference has to look at inputSchema itself. The loop may run over the result of value_or(),
// because a range-for keeps that temporary alive until it ends.
QStringList schemaKeys(const UserTemplate& t)
{
    QStringList keys;
    for (const SchemaFieldEntry& entry : t.inputSchema.value_or(QList<SchemaFieldEntry>()))
        keys << entry.key;
    return keys;
}

} // namespace

TEST_F(DravikClientTemplates, ListUserTemplatesKeepsTheSchemaOrderOfTheAnswer)
{
    // Raw bytes: the order of the keys is the point.
    const QByteArray answer = R"([
      {"id":"t1","name":"Referat","input_schema":{
         "c":{"type":"text","label":"C"},"a":{"type":"text","label":"A"},"b":{"type":"date","label":"B"}}},
      {"id":"t2","name":"Uten skjema","input_schema":null},
      {"id":"t3","name":"Tomt","input_schema":{}},
      {"id":"dup","name":"Første","input_schema":{"y":{"type":"text","label":"Y"},"x":{"type":"text","label":"X"}}},
      {"id":"dup","name":"Andre","input_schema":{"x":{"type":"text","label":"X"},"y":{"type":"text","label":"Y"}}}
    ])";
    // QJsonObject keeps its keys sorted, so an answer built from one would arrive as a, b, c, and
    // a kept order could not be told from a sorted one.
    scriptRaw(QStringLiteral("GET"), QStringLiteral("/api/user-templates"), 200, answer);

    const QList<UserTemplate> templates = run(client->listUserTemplates());
    ASSERT_EQ(templates.size(), 5);
    EXPECT_EQ(schemaKeys(templates[0]), (QStringList{u"c"_s, u"a"_s, u"b"_s}));
    // null and {} stay apart: the first gives no schema, the second a schema without fields.
    EXPECT_EQ(templates[1].inputSchema, std::nullopt);
    ASSERT_TRUE(templates[2].inputSchema);
    EXPECT_TRUE(templates[2].inputSchema->isEmpty());
    // Two templates with one id both follow the last of them.
    EXPECT_EQ(schemaKeys(templates[3]), (QStringList{u"x"_s, u"y"_s}));
    EXPECT_EQ(schemaKeys(templates[4]), (QStringList{u"x"_s, u"y"_s}));
    // The two share the order of their schema keys but are not merged: the first still has its own
    // name.
    EXPECT_EQ(templates[3].name, QStringLiteral("Første"));

    const QJsonObject request = onlyRequest();
    expectRequest(request, {QStringLiteral("GET"), QStringLiteral("/api/user-templates")});
    EXPECT_EQ(header(request, "accept"), QStringLiteral("application/json"));
}

TEST_F(DravikClientTemplates, ListUserTemplatesFailsOnlyWhenTheListItselfDoesNotRead)
{
    struct Case {
        const char* name;
        QByteArray answer;
        // Number of templates expected, or nullopt when the call has to fail.
        std::optional<int> count;
    };
    // One bad entry fails the whole list; the template without a name is not skipped.
    const std::array cases{
        Case{"empty list", "[]", 0},
        Case{"not a list", R"({"items":[]})", std::nullopt},
        Case{"a template without a name", R"([{"id":"t1"}])", std::nullopt},
        Case{"not JSON", "<html>", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        scriptRaw(QStringLiteral("GET"), QStringLiteral("/api/user-templates"), 200, c.answer);
        // Tests for presence and not for a number above zero, so the expected 0 of the empty list
        // takes this branch too.
        if (c.count) {
            EXPECT_EQ(run(client->listUserTemplates()).size(), *c.count);
        } else {
            const auto error = failure(client->listUserTemplates());
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), Kind::decoding);
        }
    }
}

TEST_F(DravikClientTemplates, LibraryFavouriteAndAttach)
{
    // Answers the add and both PATCH calls. Its is_favorite stays false, so a client that echoed
    // the requested true would be caught.
    const QJsonObject userTemplate{{u"id"_s, u"u9"_s}, {u"name"_s, u"Kopi"_s}, {u"is_favorite"_s, false}, {u"use_count"_s, 2}};
    script(QStringLiteral("GET"), QStringLiteral("/api/template-library"), 200,
           QJsonArray{QJsonObject{{u"id"_s, u"l1"_s}, {u"name"_s, u"Standup"_s}, {u"is_in_collection"_s, true}}});
    script(QStringLiteral("POST"), QStringLiteral("/api/template-library/l1/add"), 201, userTemplate);
    script(QStringLiteral("PATCH"), QStringLiteral("/api/user-templates/u9"), 200, userTemplate);
    script(QStringLiteral("POST"), QStringLiteral("/api/sessions/s1/notes"), 201,
           QJsonObject{{u"id"_s, u"n5"_s}, {u"user_template_id"_s, u"u9"_s}, {u"status"_s, u"queued"_s}});

    const QList<LibraryTemplate> library = run(client->listTemplateLibrary());
    ASSERT_EQ(library.size(), 1);
    EXPECT_TRUE(library[0].isInCollection);
    EXPECT_EQ(run(client->addLibraryTemplate(QStringLiteral("l1"))).id, QStringLiteral("u9"));
    const UserTemplate favourite = run(client->setTemplateFavorite(QStringLiteral("u9"), true));
    EXPECT_FALSE(favourite.isFavorite); // what the back-end answered
    run(client->setTemplateFavorite(QStringLiteral("u9"), false));
    const NoteSummary note =
        run(client->attachTemplate(QStringLiteral("s1"), QStringLiteral("u9"), QStringLiteral("auto_if_ready")));
    EXPECT_EQ(note.id, QStringLiteral("n5"));
    EXPECT_EQ(note.status, NoteStatus(NoteStatus::queued));

    const QJsonArray all = requests();
    ASSERT_EQ(all.size(), 5);
    expectRequest(all[0].toObject(), {QStringLiteral("GET"), QStringLiteral("/api/template-library")});
    expectRequest(all[1].toObject(), {QStringLiteral("POST"), QStringLiteral("/api/template-library/l1/add"), {}, QJsonObject{}});
    // The raw text shows that an empty object is sent, which is not the same as a request without
    // a body.
    EXPECT_EQ(all[1].toObject().value(u"body"_s).toString(), QStringLiteral("{}"));
    expectRequest(all[2].toObject(),
                  {QStringLiteral("PATCH"), QStringLiteral("/api/user-templates/u9"), {}, QJsonObject{{u"is_favorite"_s, true}}});
    expectRequest(
        all[3].toObject(),
        {QStringLiteral("PATCH"), QStringLiteral("/api/user-templates/u9"), {}, QJsonObject{{u"is_favorite"_s, false}}});
    expectRequest(all[4].toObject(), {QStringLiteral("POST"),
                                      QStringLiteral("/api/sessions/s1/notes"),
                                      {},
                                      QJsonObject{{u"user_template_id"_s, u"u9"_s}, {u"generation_mode"_s, u"auto_if_ready"_s}}});

    // The complete template scripted above has answered this PATCH twice and could do so again, so
    // it has to go before the incomplete one is scripted.
    s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
    script(QStringLiteral("PATCH"), QStringLiteral("/api/user-templates/u9"), 200, QJsonObject{{u"id"_s, u"u9"_s}});
    const auto error = failure(client->setTemplateFavorite(QStringLiteral("u9"), true));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::decoding);
}
