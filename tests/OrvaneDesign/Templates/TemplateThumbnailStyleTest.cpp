/*
 * Tests the small sketch drawn for a template. The category picks the kind of sketch and its
 * colour, while the template's name is hashed into a factor from 0.7 to 1 for each row, which
 * varies the bar lengths. skeleton() puts variant and name together into rows of gap, mark, bar
 * and fill. The tests take these steps in that order and end with the style object that holds icon
 * and category.
 */
#include "OrvaneDesign/Templates/TemplateThumbnailStyle.h"
#include "OrvaneDesign/Templates/TemplateCategoryColor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

using Variant = TemplateThumbnailStyle::Variant;
using Row = TemplateThumbnailStyle::Row;
using T = OrvaneColor::Token;

} // namespace

TEST(TemplateCategory, GivesEachKnownCategoryItsColourAndSketch)
{
    struct Case {
        QString category;
        T colour;
        Variant variant;
    };
    // Letter case is ignored, as MeEtInG and Productivity show.
    const std::array cases{
        Case{u"meeting"_s, T::systemBlue, Variant::Bullets},
        Case{u"MeEtInG"_s, T::systemBlue, Variant::Bullets},
        Case{u"dictation"_s, T::systemPurple, Variant::Paragraphs},
        Case{u"communication"_s, T::systemTeal, Variant::EmailHeader},
        Case{u"Productivity"_s, T::systemOrange, Variant::Checklist},
        // One sketch, two colours.
        Case{u"specialized"_s, T::systemIndigo, Variant::Sections},
        Case{u"document"_s, T::systemBrown, Variant::Sections},
        // Nothing is trimmed; anything else is secondary and paragraphs.
        Case{u" meeting"_s, T::secondaryLabel, Variant::Paragraphs},
        Case{u"møte"_s, T::secondaryLabel, Variant::Paragraphs},
        Case{u""_s, T::secondaryLabel, Variant::Paragraphs},
        Case{QString(), T::secondaryLabel, Variant::Paragraphs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category.toStdString());
        EXPECT_EQ(TemplateCategoryColor::token(c.category), c.colour);
        EXPECT_EQ(TemplateThumbnailStyle::variant(c.category), c.variant);
    }
}

TEST(TemplateThumbnail, BarLengthsFollowTheNamesUnicodeScalars)
{
    struct Case {
        QString name;
        quint32 index;
        double factor;
    };
    // 193485963 is what comes of starting at 5381 and, for 97, 98 and 99 in turn, multiplying by
    // 33 and adding: 177670, 5863208, 193485963. Index 0 scales that by the largest 32-bit value:
    // 193485963 / 4294967295 is about 0.04505, and 0.7 + 0.3 * 0.04505 gives the 0.713515 checked
    // below.
    const std::array cases{
        // h = 193485963 for "abc".
        Case{u"abc"_s, 0, 0.7 + 0.3 * 193485963.0 / 4294967295.0},
        Case{u"abc"_s, 1, 0.898925},
        Case{QString(), 0, 0.7 + 0.3 * 5381.0 / 4294967295.0},
        Case{QString(), 1, 0.885411},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " " + std::to_string(c.index));
        EXPECT_NEAR(TemplateThumbnailStyle::lineWidthFactor(c.name, c.index), c.factor, 5e-7);
    }
    EXPECT_NEAR(TemplateThumbnailStyle::lineWidthFactor(u"abc"_s, 0), 0.713515, 5e-7);
    // Only a scalar's low byte counts: ő (U+0151) weighs what Q (U+0051) does.
    for (quint32 i = 0; i < 7; ++i) {
        // Exact equality is right here: equal hashes go through the same arithmetic.
        EXPECT_EQ(TemplateThumbnailStyle::lineWidthFactor(u"Møte ő"_s, i),
                  TemplateThumbnailStyle::lineWidthFactor(u"Møte Q"_s, i));
    }
    // A scalar outside the basic plane counts once, not as its two UTF-16
    // halves: U+1F600 weighs what U+0100 does.
    EXPECT_EQ(TemplateThumbnailStyle::lineWidthFactor(u"\U0001F600"_s, 0),
              TemplateThumbnailStyle::lineWidthFactor(u"\u0100"_s, 0));
    // Names are not normalised. The single scalar é adds its low byte 0xE9, while e with a
    // combining accent adds 0x65 and then 0x01, so names that look the same can get different
    // bars.
    EXPECT_NE(TemplateThumbnailStyle::lineWidthFactor(u"\u00e9"_s, 0), TemplateThumbnailStyle::lineWidthFactor(u"e\u0301"_s, 0));
    // Seven indices cover the longest sketches, which have seven rows.
    for (quint32 i = 0; i < 7; ++i) {
        const double f = TemplateThumbnailStyle::lineWidthFactor(u"Ukentlig statusmøte"_s, i);
        EXPECT_GE(f, 0.7);
        EXPECT_LE(f, 1.0);
    }
}

TEST(TemplateThumbnail, EachSketchHasItsRowsAndSpacing)
{
    struct Case {
        Variant variant;
        std::vector<qreal> gaps;
        std::vector<Row::Mark> marks;
    };
    using M = Row::Mark;
    // The same position in both lists describes one row. The first gap is 0 in each sketch, as no
    // row stands above it.
    const std::array cases{
        Case{Variant::Bullets, {0, 5, 5, 5, 5}, {M::none, M::dot, M::dot, M::dot, M::dot}},
        Case{Variant::Paragraphs, {0, 6, 3, 3, 6, 3, 3}, std::vector<M>(7, M::none)},
        // Exactly one ticked box, in the first row.
        Case{Variant::Checklist, {0, 5, 5, 5, 5}, {M::none, M::tickedBox, M::box, M::box, M::box}},
        // The divider has a point of padding above and below.
        Case{Variant::EmailHeader, {0, 4, 5, 5, 3, 3}, {M::label, M::label, M::none, M::none, M::none, M::none}},
        Case{Variant::Sections, {0, 6, 3, 3, 6, 3, 3}, std::vector<M>(7, M::none)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.variant));
        const std::vector<Row> rows = TemplateThumbnailStyle::skeleton(c.variant, u"Ukemøte"_s);
        std::vector<qreal> gaps;
        std::vector<Row::Mark> marks;
        for (const Row& row : rows) {
            gaps.push_back(row.gapAbove);
            marks.push_back(row.mark);
            EXPECT_GT(row.barWidth, 0);
            EXPECT_LE(row.barWidth, TemplateThumbnailStyle::skeletonWidth);
        }
        EXPECT_EQ(gaps, c.gaps);
        EXPECT_EQ(marks, c.marks);
    }
}

TEST(TemplateThumbnail, BarsAreTheirShareOfTheWidthTimesTheNamesFactor)
{
    const QString name = u"Salgsmøte"_s;
    // The index given to the factor is the row's own position in the sketch, so moving a row to
    // another place also changes the length of its bar.
    const auto f = [&](quint32 i) { return TemplateThumbnailStyle::lineWidthFactor(name, i); };
    const std::vector<Row> bullets = TemplateThumbnailStyle::skeleton(Variant::Bullets, name);
    // With a factor from 0.7 to 1 this bar is between 33.6 and 48 wide.
    EXPECT_DOUBLE_EQ(bullets[0].barWidth, 80 * 0.6 * f(0));
    EXPECT_EQ(bullets[0].barHeight, 5);
    EXPECT_EQ(bullets[0].fill, Row::Fill::category);
    // A row with a dot has 7 less for its bar than the full 80; the labelled row of the email
    // sketch below has 18 less.
    EXPECT_DOUBLE_EQ(bullets[4].barWidth, 73 * f(4));

    const std::vector<Row> paragraphs = TemplateThumbnailStyle::skeleton(Variant::Paragraphs, name);
    // Rows 3 and 6 are the last lines of the two paragraphs, so they are cut to 0.55 of their
    // length, between 30.8 and 44 wide.
    EXPECT_DOUBLE_EQ(paragraphs[3].barWidth, 80 * f(3) * 0.55);
    EXPECT_DOUBLE_EQ(paragraphs[6].barWidth, 80 * f(6) * 0.55);

    const std::vector<Row> email = TemplateThumbnailStyle::skeleton(Variant::EmailHeader, name);
    EXPECT_DOUBLE_EQ(email[1].barWidth, 62 * f(1));
    // The divider is one point high and takes the full width, without the name's factor.
    EXPECT_EQ(email[2].barHeight, 1);
    EXPECT_DOUBLE_EQ(email[2].barWidth, 80);

    const std::vector<Row> sections = TemplateThumbnailStyle::skeleton(Variant::Sections, name);
    EXPECT_EQ(sections[4].fill, Row::Fill::secondary);
    EXPECT_DOUBLE_EQ(sections[4].barWidth, 80 * 0.5 * f(4));
    EXPECT_DOUBLE_EQ(sections[6].barWidth, 80 * f(6) * 0.8);
}

TEST(TemplateThumbnail, ACardWithoutIconShowsTheDocumentSymbol)
{
    TemplateThumbnailStyle style;
    EXPECT_EQ(style.symbol(), u"doc.text"_s);
    style.setIcon(u"person.2"_s);
    EXPECT_EQ(style.symbol(), u"person.2"_s);
    style.setCategory(u"Meeting"_s);
    EXPECT_EQ(style.color(), OrvaneColor::shared().systemBlue());
    // Five is the row count of the bullet sketch that meeting picks, so the category has reached
    // rows() as well as color().
    EXPECT_EQ(style.rows().size(), 5);
}
