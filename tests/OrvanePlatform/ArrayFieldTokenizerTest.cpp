/*
 * Pins down how ArrayFieldTokenizer cuts a typed text into tokens, and how it picks the new ones
 * from a list of candidates. Both tests are tables compared with exact lists, so order and repeats
 * count.
 */
#include "OrvanePlatform/ArrayFieldTokenizer.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;

TEST(ArrayFieldTokenizer, SplitsAtTheFourSeparatorsAndTrims)
{
    struct Case {
        QString text;
        QStringList tokens;
    };
    // Empty pieces vanish, as between the two semicolons of the first row. A carriage return
    // inside a token stays, a no-break space or U+2028 at its edge is trimmed, and repeats are
    // kept.
    const std::array cases{
        Case{QStringLiteral("a, b;;c\n\td"), {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
        Case{QStringLiteral(",a,"), {u"a"_s}},
        Case{QStringLiteral("a b\rc"), {u"a b\rc"_s}},
        Case{QStringLiteral(" x ,x, \u00A0x\u2028"), {u"x"_s, u"x"_s, u"x"_s}},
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
    // Candidates are trimmed before they are compared, present texts are not: "b" counts as new
    // beside " b ".
    const std::array cases{
        Case{"trimmed repeats and case", {u" x "_s, u"x"_s, u"X"_s}, {}, {u"x"_s, u"X"_s}},
        Case{"present texts are skipped", {u"a"_s, u" b "_s}, {u"b"_s}, {u"a"_s}},
        Case{"present texts are not trimmed", {u"b"_s}, {u" b "_s}, {u"b"_s}},
        Case{"blank candidates", {u"  "_s, u"\t"_s, u"\n"_s, u""_s}, {}, {}},
        Case{"no candidates", {}, {u"a"_s}, {}},
        Case{"accents are not folded", {u"é"_s, u"e\u0301"_s, u"e"_s}, {}, {u"é"_s, u"e\u0301"_s, u"e"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ArrayFieldTokenizer::uniqueTokens(c.candidates, c.present), c.expected);
    }
}
