/*
 * Runs FolderFiling::createAndFile against the stateful back-end, first with both requests
 * accepted and then with one of them refused. The result is compared with what the back-end really
 * holds, because a half-finished run returns no folder yet may have made one.
 */
#include "OrvaneAppCore/Stores/FolderFiling.h"

#include "OrvaneClient/Api/DravikClient.h"

#include "NotesPeer.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace orvane {
namespace {

TEST(FolderFiling, CreatesTheFolderThenFilesTheSessionIntoIt)
{
    struct Case {
        const char* name;
        // The request refused, if any.
        const char* refused;
        // A refused move does not undo the creation: the folder stays on the back-end while the
        // session remains unfiled.
        bool folderMade;
        bool filed;
    };
    const std::array cases{
        Case{"both succeed", nullptr, true, true},
        Case{"the folder is refused", "POST", false, false},
        Case{"the move is refused", "PATCH", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new peer per row keeps the folder count exact, with no folders left from the row
        // before.
        test::NotesPeer peer;
        const QString session = peer.plant({}).session;
        // The pattern covers both paths, so the method decides which step fails: POST creates the
        // folder, PATCH moves the session.
        if (c.refused)
            peer.fail(QString::fromLatin1(c.refused), u"^/api/(folders|sessions/)"_s, 500);

        std::optional<Folder> folder;
        try {
            folder = test::runTask(FolderFiling::createAndFile(*peer.client, u"Styret"_s, session));
        } catch (const DravikClient::APIError& error) {
            EXPECT_EQ(error.status(), 500);
        }

        EXPECT_EQ(folder.has_value(), !c.refused);
        const QJsonArray folders = peer.state().value(u"folders"_s).toObject().value(test::NotesPeer::org).toArray();
        ASSERT_EQ(folders.size(), c.folderMade ? 1 : 0);
        const QJsonValue filedIn = peer.find(u"sessions"_s, session).value(u"folder_id"_s);
        if (c.filed) {
            EXPECT_EQ(folder->name, u"Styret"_s);
            EXPECT_EQ(filedIn.toString(), folder->id);
            EXPECT_EQ(folders.first().toObject().value(u"id"_s).toString(), folder->id);
        } else {
            EXPECT_TRUE(filedIn.isNull());
        }
    }
}

} // namespace
} // namespace orvane
