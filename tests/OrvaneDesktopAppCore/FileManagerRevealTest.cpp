// Where no file manager answers on the bus, the folder goes to the desktop's
// opener; whether anything showed is told back, so that the views can say
// so. The openers here are real programs: one that succeeds, one that fails,
// one that is not installed.
#include "OrvaneDesktopAppCore/FileManagerReveal.h"

#include "support/RunTask.h"

#include <QDBusConnection>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <optional>

using namespace orvane;
using namespace Qt::StringLiterals;

TEST(FileManagerReveal, WithoutAFileManagerTheFolderGoesToTheOpenerAndItsOutcomeIsTold)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        const char* name;
        QString opener;
        bool shown;
    };
    const std::array cases{
        Case{"an opener that shows it", u"true"_s, true},
        Case{"a desktop with no program for folders", u"false"_s, false},
        Case{"no opener installed", u"orvane-no-such-opener"_s, false},
    };
    // A bus nobody is on: no file manager can answer.
    const QDBusConnection noBus(u"orvane-no-bus"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<bool> told;
        int calls = 0;
        FileManagerReveal::reveal(folder.filePath(u"notat.md"_s), noBus, [&](bool shown) {
            told = shown;
            ++calls;
        }, c.opener);
        ASSERT_TRUE(test::waitUntil([&] { return told.has_value(); }));
        EXPECT_EQ(*told, c.shown);
        EXPECT_EQ(calls, 1);
    }
}
