/*
 * Checks how OrvaneFormat words eyebrows and chip counts, and the values of the radius and spacing
 * steps as read by property name.
 */
#include "OrvaneDesign/Tokens/OrvaneFormat.h"
#include "OrvaneDesign/Tokens/OrvaneRadius.h"
#include "OrvaneDesign/Tokens/OrvaneSpacing.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::StringLiterals;

TEST(OrvaneFormat, AnEyebrowIsUpperCasedWithTheNorwegianLetters)
{
    EXPECT_EQ(OrvaneFormat::eyebrow(u"møter i år og æresord"_s), u"MØTER I ÅR OG ÆRESORD"_s);
    // Upper-casing can lengthen a text: six letters become seven, so it cannot be done letter by
    // letter in place.
    EXPECT_EQ(OrvaneFormat::eyebrow(u"straße"_s), u"STRASSE"_s);
}

TEST(OrvaneFormat, AChipShowsAnyCountItHasAndNothingWithout)
{
    // An invalid QVariant is what QML's undefined becomes, and the nullptr below is its null. Both
    // mean no count, unlike 0, which is shown.
    EXPECT_EQ(OrvaneFormat::chipCount(QVariant()), QString());
    EXPECT_EQ(OrvaneFormat::chipCount(QVariant::fromValue(nullptr)), QString());
    EXPECT_EQ(OrvaneFormat::chipCount(0), u"0"_s);
    EXPECT_EQ(OrvaneFormat::chipCount(1234), u"1234"_s);
    // A number from QML can arrive as a double and must not show decimals.
    EXPECT_EQ(OrvaneFormat::chipCount(12.0), u"12"_s);
}

TEST(OrvaneMetrics, RadiiAndSpacingStepsInPoints)
{
    OrvaneRadius radius;
    // Read by name as QML does; a missing property would read as 0, which no step has.
    EXPECT_EQ(radius.property("small").toReal(), 6);
    EXPECT_EQ(radius.property("medium").toReal(), 8);
    EXPECT_EQ(radius.property("large").toReal(), 10);
    EXPECT_EQ(radius.property("xLarge").toReal(), 14);
    OrvaneSpacing spacing;
    const std::array<std::pair<const char*, qreal>, 8> steps{{{"xxSmall", 2},
                                                              {"xSmall", 4},
                                                              {"small", 8},
                                                              {"medium", 12},
                                                              {"large", 16},
                                                              {"xLarge", 20},
                                                              {"xxLarge", 24},
                                                              {"xxxLarge", 32}}};
    for (const auto& [name, value] : steps) {
        SCOPED_TRACE(name);
        EXPECT_EQ(spacing.property(name).toReal(), value);
    }
}
