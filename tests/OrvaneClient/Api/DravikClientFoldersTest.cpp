#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Api/ErrorPresentation.h"

#include "BackendFixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {
class DravikClientFolders : public BackendFixture {};
} // namespace

TEST_F(DravikClientFolders, ListsCreatesRenamesAndDeletes)
{
    const QString awkward = QStringLiteral("Styre \"2025\"\nog æøå");
    script(QStringLiteral("GET"), QStringLiteral("/api/folders"), 200,
           QJsonArray{QJsonObject{{"id", "f2"}, {"name", "B"}, {"note_count", 3}},
                      QJsonObject{{"id", "f1"}, {"name", "A"}, {"note_count", 0}}});
    script(QStringLiteral("POST"), QStringLiteral("/api/folders"), 201,
           QJsonObject{{"id", "f9"}, {"name", "Fra tjeneren"}, {"note_count", 12}});
    script(QStringLiteral("PATCH"), QStringLiteral("/api/folders/f%2F9"), 200,
           QJsonObject{{"id", "f/9"}, {"name", "Nytt"}, {"note_count", 4}});
    script(QStringLiteral("DELETE"), QStringLiteral("/api/folders/f9"), 200);

    const QList<Folder> folders = run(client->listFolders());
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0].id, QStringLiteral("f2"));
    EXPECT_EQ(folders[0].noteCount, 3);
    // The answer's values come back, not the arguments.
    const Folder created = run(client->createFolder(awkward));
    EXPECT_EQ(created.name, QStringLiteral("Fra tjeneren"));
    EXPECT_EQ(created.noteCount, 12);
    const Folder renamed = run(client->renameFolder(QStringLiteral("f/9"), QString()));
    EXPECT_EQ(renamed.name, QStringLiteral("Nytt"));
    EXPECT_EQ(renamed.noteCount, 4);
    run(client->deleteFolder(QStringLiteral("f9")));

    const QJsonArray all = requests();
    ASSERT_EQ(all.size(), 4);
    expectRequest(all[0].toObject(), {QStringLiteral("GET"), QStringLiteral("/api/folders")});
    expectRequest(all[1].toObject(),
                  {QStringLiteral("POST"), QStringLiteral("/api/folders"), {}, QJsonObject{{"name", awkward}}});
    expectRequest(all[2].toObject(),
                  {QStringLiteral("PATCH"), QStringLiteral("/api/folders/f%2F9"), {}, QJsonObject{{"name", ""}}});
    expectRequest(all[3].toObject(), {QStringLiteral("DELETE"), QStringLiteral("/api/folders/f9")});

    s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
    script(QStringLiteral("GET"), QStringLiteral("/api/folders"), 200, QJsonArray{});
    EXPECT_TRUE(run(client->listFolders()).isEmpty());
}

TEST_F(DravikClientFolders, ARefusedNameComesBackAsTheServersDetail)
{
    script(QStringLiteral("POST"), QStringLiteral("/api/folders"), 409,
           QJsonObject{{"detail", "Det finnes allerede en mappe med dette navnet."}});
    const auto error = failure(client->createFolder(QStringLiteral("Dobbel")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 409);
    EXPECT_EQ(ErrorPresentation::message(*error), QStringLiteral("Det finnes allerede en mappe med dette navnet."));
}
