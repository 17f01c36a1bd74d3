#include "OrvanePlatform/ArrayFieldTokenizer.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;

TEST(ArrayFieldTokenizer, SplitsAtTheFourSeparatorsAndTrims)
{
    struct Case {
        QString text;
        QStringList tokens;
    };
    const std::array cases{
        Case{QStringLiteral("a, b;;c\n\td"), {"a", "b", "c", "d"}},
        Case{QStringLiteral(",a,"), {"a"}},
        Case{QStringLiteral("a b\rc"), {"a b\rc"}},
        Case{QStringLiteral(" x ,x, \u00A0x\u2028"), {"x", "x", "x"}},
        Case{QStringLiteral(";;\n\t,"), {}},
        Case{QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ArrayFieldTokenizer::tokens(c.text), c.tokens);
    }
    EXPECT_EQ(ArrayFieldTokenizer::separators(), QStringLiteral(",;\n\t"));
}

TEST(ArrayFieldTokenizer, KeepsTheFirstOfEachNewTokenExactly)
{
    struct Case {
        const char* name;
        QStringList candidates;
        QStringList present;
        QStringList expected;
    };
    const std::array cases{
        Case{"trimmed repeats and case", {" x ", "x", "X"}, {}, {"x", "X"}},
        Case{"present texts are skipped", {"a", " b "}, {"b"}, {"a"}},
        Case{"present texts are not trimmed", {"b"}, {" b "}, {"b"}},
        Case{"blank candidates", {"  ", "\t", "\n", ""}, {}, {}},
        Case{"no candidates", {}, {"a"}, {}},
        Case{"accents are not folded", {"é", "e\u0301", "e"}, {}, {"é", "e\u0301", "e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ArrayFieldTokenizer::uniqueTokens(c.candidates, c.present), c.expected);
    }
}
