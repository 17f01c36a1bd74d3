/*
 * Covers the folder calls of DravikClient, from the request on the wire to the decoded Folder, and
 * the message shown when the server refuses a name. The first test scripts all four operations,
 * runs them in order and compares the recorded requests by index. The second follows a refusal
 * from the HTTP answer through APIError to ErrorPresentation.
 */
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Api/ErrorPresentation.h"

#include "BackendFixture.h"

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;

namespace {
class DravikClientFolders : public BackendFixture {};
} // namespace

TEST_F(DravikClientFolders, ListsCreatesRenamesAndDeletes)
{
    // Quotes, a line break and Norwegian letters must survive JSON escaping and UTF-8 encoding;
    // the recorded POST body is compared with this same string.
    const QString awkward = QStringLiteral("Styre \"2025\"\nog æøå");
    script(QStringLiteral("GET"), QStringLiteral("/api/folders"), 200,
           QJsonArray{QJsonObject{{u"id"_s, u"f2"_s}, {u"name"_s, u"B"_s}, {u"note_count"_s, 3}},
                      QJsonObject{{u"id"_s, u"f1"_s}, {u"name"_s, u"A"_s}, {u"note_count"_s, 0}}});
    script(QStringLiteral("POST"), QStringLiteral("/api/folders"), 201,
           QJsonObject{{u"id"_s, u"f9"_s}, {u"name"_s, u"Fra tjeneren"_s}, {u"note_count"_s, 12}});
    // The id "f/9" contains a slash, which must be sent as %2F. Left as it is, it would split the
    // id into two path segments.
    script(QStringLiteral("PATCH"), QStringLiteral("/api/folders/f%2F9"), 200,
           QJsonObject{{u"id"_s, u"f/9"_s}, {u"name"_s, u"Nytt"_s}, {u"note_count"_s, 4}});
    script(QStringLiteral("DELETE"), QStringLiteral("/api/folders/f9"), 200);

    const QList<Folder> folders = run(client->listFolders());
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0].id, QStringLiteral("f2"));
    EXPECT_EQ(folders[0].noteCount, 3);
    // The answer's values come back, not the arguments.
    const Folder created = run(client->createFolder(awkward));
    EXPECT_EQ(created.name, QStringLiteral("Fra tjeneren"));
    EXPECT_EQ(created.noteCount, 12);
    // A null QString must still be sent, as an empty string under name; the body expected below
    // has neither a JSON null nor a missing key.
    const Folder renamed = run(client->renameFolder(QStringLiteral("f/9"), QString()));
    EXPECT_EQ(renamed.name, QStringLiteral("Nytt"));
    EXPECT_EQ(renamed.noteCount, 4);
    run(client->deleteFolder(QStringLiteral("f9")));

    const QJsonArray all = requests();
    ASSERT_EQ(all.size(), 4);
    expectRequest(all[0].toObject(), {QStringLiteral("GET"), QStringLiteral("/api/folders")});
    expectRequest(all[1].toObject(),
                  {QStringLiteral("POST"), QStringLiteral("/api/folders"), {}, QJsonObject{{u"name"_s, awkward}}});
    expectRequest(all[2].toObject(),
                  {QStringLiteral("PATCH"), QStringLiteral("/api/folders/f%2F9"), {}, QJsonObject{{u"name"_s, u""_s}}});
    expectRequest(all[3].toObject(), {QStringLiteral("DELETE"), QStringLiteral("/api/folders/f9")});

    s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
    script(QStringLiteral("GET"), QStringLiteral("/api/folders"), 200, QJsonArray{});
    // An empty array decodes to an empty list, not to an error.
    EXPECT_TRUE(run(client->listFolders()).isEmpty());
}

TEST_F(DravikClientFolders, ARefusedNameComesBackAsTheServersDetail)
{
    // The detail text in this 409 answer is what the user-facing message must repeat word for
    // word, while the error also keeps the status.
    script(QStringLiteral("POST"), QStringLiteral("/api/folders"), 409,
           QJsonObject{{u"detail"_s, u"Det finnes allerede en mappe med dette navnet."_s}});
    const auto error = failure(client->createFolder(QStringLiteral("Dobbel")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 409);
    EXPECT_EQ(ErrorPresentation::message(*error), QStringLiteral("Det finnes allerede en mappe med dette navnet."));
}
