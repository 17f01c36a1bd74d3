/*
 * Checks the file name proposed for an exported note: the title is trimmed and put after a fixed
 * prefix, and a title with nothing left falls back to a default name.
 */
#include "OrvaneClient/Notes/NoteExportFilename.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

TEST(NoteExportFilename, ProposesDravikNameFromTheTitle)
{
    struct Case {
        const char* what;
        std::optional<QString> title;
        QString expected;
    };
    // Characters are replaced one for one, so "Møte: Q3" keeps the space after the colon and
    // becomes "Møte- Q3".
    const std::array cases{
        Case{"absent title", std::nullopt, u"dravik-notat.md"_s},
        Case{"empty title", u""_s, u"dravik-notat.md"_s},
        Case{"only spaces and line breaks", u"  \n\t "_s, u"dravik-notat.md"_s},
        Case{"colon and slash become hyphens", u"  Møte: Q3/Q4 plan \n"_s, u"dravik-Møte- Q3-Q4 plan.md"_s},
        Case{"Norwegian letters stay", u"Ærlig på Øya"_s, u"dravik-Ærlig på Øya.md"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NoteExportFilename::markdown(c.title), c.expected);
    }
    EXPECT_EQ(NoteExportFilename::pdf(u"Plan"_s), u"dravik-Plan.pdf"_s);
}
