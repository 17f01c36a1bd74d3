/*
 * Runs a table of lists, selections and removed ids through the function that picks what to select
 * after a deletion, and compares each result with the expected one.
 */
#include "OrvaneAppCore/Stores/SessionListDeletion.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace orvane {
namespace {

TEST(SessionListDeletion, SelectsTheNextSessionElseThePreviousOne)
{
    struct Case {
        const char* name;
        QStringList ids;
        std::optional<QString> selection;
        QString removed;
        std::optional<QString> next;
    };
    const QStringList abc{u"a"_s, u"b"_s, u"c"_s};
    // A selection other than the removed id stays, and so does one the list does not hold. With x
    // listed twice in a,x,b,x,c, removing x selects b, the first neighbour after it that is not x
    // itself.
    const std::array cases{
        Case{"the middle one", abc, u"b"_s, u"b"_s, u"c"_s},
        Case{"the last one", abc, u"c"_s, u"c"_s, u"b"_s},
        Case{"the first one", abc, u"a"_s, u"a"_s, u"b"_s},
        Case{"the only one", {u"a"_s}, u"a"_s, u"a"_s, std::nullopt},
        Case{"another one than the selection", abc, u"a"_s, u"b"_s, u"a"_s},
        Case{"one the list does not hold", abc, u"x"_s, u"x"_s, u"x"_s},
        Case{"nothing selected", abc, std::nullopt, u"b"_s, std::nullopt},
        Case{"an id listed twice", {u"a"_s, u"x"_s, u"b"_s, u"x"_s, u"c"_s}, u"x"_s, u"x"_s, u"b"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SessionListDeletion::nextSelection(c.removed, c.ids, c.selection), c.next);
    }
}

} // namespace
} // namespace orvane
