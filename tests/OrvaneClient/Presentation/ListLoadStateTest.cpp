/*
 * Checks what a list shows for a given row count, loaded flag and error, and whether a banner
 * warns that the rows are stale.
 */
#include "OrvaneClient/Presentation/ListLoadState.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

TEST(ListLoadState, RowsWinThenTheErrorThenEmptyThenTheSkeleton)
{
    using P = ListLoadPresentation;
    const QString failed = u"Kunne ikke hente malene."_s;
    struct Case {
        const char* name;
        ListLoadState state;
        P presentation;
        bool banner;
    };
    // Rows outrank an error: three rows with an error stay visible and raise the banner. With zero
    // rows the same error takes over the whole view, so no banner is needed.
    const std::array cases{
        Case{"first load running", {0, false, std::nullopt}, P::skeleton(), false},
        Case{"loaded, nothing there", {0, true, std::nullopt}, P::empty(), false},
        Case{"first load failed", {0, false, failed}, P::error(failed), false},
        Case{"reload failed with nothing shown", {0, true, failed}, P::error(failed), false},
        Case{"refresh failed over rows", {3, true, failed}, P::content(), true},
        Case{"rows", {3, true, std::nullopt}, P::content(), false},
        Case{"a negative count is no rows", {-2, true, std::nullopt}, P::empty(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.state.presentation(), c.presentation);
        EXPECT_EQ(c.state.showsStaleBanner(), c.banner);
    }
    // The message is part of the comparison, so two errors with different texts are not equal.
    EXPECT_NE(P::error(u"a"_s), P::error(u"b"_s));
    EXPECT_NE(P::error(QString()), P::empty());
    EXPECT_NE(P::content(), P::skeleton());
}

} // namespace
