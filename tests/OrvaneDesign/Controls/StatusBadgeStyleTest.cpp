/*
 * Tests how a badge's kind decides its colour, its pill and whether a spinner or a symbol leads
 * it, and when its origin is shown. The expected colours come from the shared OrvaneColor palette,
 * except for one literal dark colour in the scheme test. That palette outlives each test, so the
 * fixture puts its scheme back.
 */
#include "OrvaneDesign/Controls/StatusBadgeStyle.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

using Kind = StatusBadgeStyle::Kind;
using Token = OrvaneColor::Token;

class StatusBadgeStyleTest : public ::testing::Test {
protected:
    // Runs after the test body, also when a check in it has failed, so a test that switches to
    // Dark does not change the colours the next one sees.
    void TearDown() override { OrvaneColor::shared().setScheme(OrvaneColor::Scheme::Light); }
};

} // namespace

TEST_F(StatusBadgeStyleTest, EachKindHasItsColourAndLeadingElement)
{
    struct Case {
        Kind kind;
        Token colour;
        bool spinner;
    };
    const std::array cases{
        Case{Kind::Neutral, Token::secondaryLabel, false}, Case{Kind::InProgress, Token::statusLive, true},
        Case{Kind::Waiting, Token::warning, false},        Case{Kind::Failed, Token::danger, false},
        Case{Kind::Done, Token::success, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        StatusBadgeStyle style;
        style.setKind(c.kind);
        style.setSymbol(u"checkmark.circle"_s);
        EXPECT_EQ(StatusBadgeStyle::token(c.kind), c.colour);
        EXPECT_EQ(style.color(), OrvaneColor::shared().color(c.colour));
        EXPECT_EQ(style.showsSpinner(), c.spinner);
        // In progress draws the spinner, never the symbol.
        EXPECT_EQ(style.showsSymbol(), !c.spinner);
        style.setSymbol(QString());
        EXPECT_FALSE(style.showsSymbol());
    }
}

TEST_F(StatusBadgeStyleTest, APillIsItsColourAtLowOpacity)
{
    StatusBadgeStyle style;
    style.setKind(Kind::Neutral);
    const QColor secondary = OrvaneColor::shared().secondaryLabel();
    // rgb() leaves out alpha, so colour and opacity are checked apart. The 0.14 multiplies the
    // alpha the colour already has: one at alpha 0.5 would give a pill at 0.07.
    EXPECT_EQ(style.capsule().rgb(), secondary.rgb());
    EXPECT_NEAR(style.capsule().alphaF(), secondary.alphaF() * 0.14, 0.01);
    style.setKind(Kind::Failed);
    EXPECT_EQ(style.capsule().rgb(), OrvaneColor::shared().danger().rgb());
    EXPECT_NEAR(style.capsule().alphaF(), 0.14, 0.01);
}

TEST_F(StatusBadgeStyleTest, TheOriginShowsOnlyWithBothItsFields)
{
    StatusBadgeStyle style;
    EXPECT_FALSE(style.showsOrigin());
    style.setOriginLabel(u"iPhone"_s);
    EXPECT_FALSE(style.showsOrigin());
    style.setOriginSymbol(u"iphone"_s);
    EXPECT_TRUE(style.showsOrigin());
    style.setOriginLabel(QString());
    EXPECT_FALSE(style.showsOrigin());
}

TEST_F(StatusBadgeStyleTest, FollowsTheScheme)
{
    StatusBadgeStyle style;
    style.setKind(Kind::Done);
    int changes = 0;
    // Connected after setKind(Done), so the first count is the scheme's alone. Setting Done again
    // must not signal, which keeps the count at 1.
    QObject::connect(&style, &StatusBadgeStyle::changed, [&] { ++changes; });
    OrvaneColor::shared().setScheme(OrvaneColor::Scheme::Dark);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(style.color(), QColor(0x53, 0xAE, 0x77));
    style.setKind(Kind::Done);
    EXPECT_EQ(changes, 1);
}
