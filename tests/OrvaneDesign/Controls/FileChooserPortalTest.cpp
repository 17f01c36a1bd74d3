/*
 * Checks how a question for a file is put into the terms of the desktop's file chooser portal, and
 * how the portal's response is turned back into an outcome and a file. Every test passes plain
 * values in and compares plain values out, so no dialog opens and no portal has to be running. The
 * tests share no state and can run in any order.
 */
#include "OrvaneDesign/Controls/FileChooserPortal.h"

#include <QFile>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

using Filter = FileChooserPortal::Filter;
using Outcome = FileChooserPortal::Outcome;

TEST(FileChooserPortal, TurnsQtsNameFiltersIntoThePortals)
{
    struct Case {
        QStringList nameFilters;
        QList<Filter> filters;
    };
    const std::array cases{
        Case{{u"Markdown (*.md)"_s, u"Alle filer (*)"_s}, {{u"Markdown"_s, {u"*.md"_s}}, {u"Alle filer"_s, {u"*"_s}}}},
        Case{{u"Lyd (*.m4a *.aac)"_s}, {{u"Lyd"_s, {u"*.m4a"_s, u"*.aac"_s}}}},
        // A filter without a name is named by its patterns.
        Case{{u"(*.json)"_s, u"*.txt"_s}, {{u"*.json"_s, {u"*.json"_s}}, {u"*.txt"_s, {u"*.txt"_s}}}},
        Case{{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nameFilters.join(u"; "_s).toStdString());
        EXPECT_EQ(FileChooserPortal::filters(c.nameFilters), c.filters);
    }
}

TEST(FileChooserPortal, AsksWithTheOptionsThePortalVersionKnows)
{
    FileChooserPortal::Question save{.saving = true,
                                     .parentWindow = u"x11:3a00007"_s,
                                     .title = u"Lagre notatet som Markdown"_s,
                                     .currentName = u"Styremøte 09.48.md"_s,
                                     .currentFolder = u"/home/kari/Møter"_s,
                                     .filters = {{u"Markdown"_s, {u"*.md"_s}}}};
    // Version 1 is enough for a save to carry its folder; only an open has to wait for version 4.
    const QVariantMap options = FileChooserPortal::options(save, 1, u"orvane7"_s);
    EXPECT_EQ(options.value(u"handle_token"_s).toString(), u"orvane7"_s);
    EXPECT_EQ(options.value(u"current_name"_s).toString(), u"Styremøte 09.48.md"_s);
    // The folder's bytes, ending in a NUL.
    EXPECT_EQ(options.value(u"current_folder"_s).toByteArray(), QFile::encodeName(u"/home/kari/Møter"_s) + '\0');
    EXPECT_EQ(options.value(u"filters"_s).value<QList<Filter>>(), save.filters);
    EXPECT_EQ(options.value(u"current_filter"_s).value<Filter>(), save.filters.constFirst());

    // An open proposes no name, and takes a start folder from version 4 on.
    FileChooserPortal::Question open = save;
    // The copy keeps its name and folder filled in, so a key absent below is left out because of
    // the mode or the version, not because the field was empty. Versions 3 and 4 are the two sides
    // of the limit.
    open.saving = false;
    EXPECT_FALSE(FileChooserPortal::options(open, 4, u"t"_s).contains(u"current_name"_s));
    EXPECT_FALSE(FileChooserPortal::options(open, 3, u"t"_s).contains(u"current_folder"_s));
    EXPECT_TRUE(FileChooserPortal::options(open, 4, u"t"_s).contains(u"current_folder"_s));
}

TEST(FileChooserPortal, ReadsTheResponse)
{
    struct Case {
        const char* what;
        uint response;
        QVariantMap results;
        FileChooserPortal::Answer answer;
    };
    // The # has to travel as %23 in the answer's uris. Left bare, it would start a URL fragment
    // and cut the path off after "Styremøte ".
    const QUrl file = QUrl::fromLocalFile(u"/home/kari/Møter/Styremøte #4.md"_s);
    // Response 0 alone does not make a choice: it counts as chosen only with a local file in uris,
    // and otherwise ends as failed, like response 2. Only response 1 is a cancel.
    const std::array cases{
        Case{"a file chosen", 0, {{u"uris"_s, QStringList{file.toString(QUrl::FullyEncoded)}}}, {Outcome::chosen, file}},
        Case{"cancelled", 1, {}, {Outcome::cancelled, {}}},
        Case{"ended another way", 2, {}, {Outcome::failed, {}}},
        Case{"chosen but nothing named", 0, {}, {Outcome::failed, {}}},
        Case{"a file that is not local", 0, {{u"uris"_s, QStringList{u"sftp://kari@nas/notat.md"_s}}}, {Outcome::failed, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FileChooserPortal::answer(c.response, c.results), c.answer);
    }
}

TEST(FileChooserPortal, ExpectsTheRequestWhereThePortalPutsItForTheSender)
{
    // The sender's unique name loses its colon and has its dot turned into an underscore, so :1.42
    // becomes 1_42, and the token follows as the last part.
    EXPECT_EQ(FileChooserPortal::requestPath(u":1.42"_s, u"orvane3"_s),
              u"/org/freedesktop/portal/desktop/request/1_42/orvane3"_s);
}
