/*
 * Tests how a card's fill and border follow from its selection, tint and hover, and which points
 * of it take clicks. The static look() is checked against fixed colours, then a SurfaceCardStyle
 * object is checked with its own properties and the shared palette.
 */
#include "OrvaneDesign/Controls/SurfaceCardStyle.h"

#include "OrvaneDesign/Tokens/OrvaneColor.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace orvane;

namespace {

// QColor compares its stored components exactly, so the expected colours are made with
// withOpacity() instead of being written out as rounded numbers.
QColor at(QColor colour, qreal opacity)
{
    return OrvaneColor::withOpacity(colour, opacity);
}

} // namespace

TEST(SurfaceCardStyle, TheFillFollowsSelectionTintAndHover)
{
    const QColor accent(0x1A, 0x6D, 0xBC);
    // fromRgba() keeps the alpha of 0x1A, 26 of 255; the QColor constructor that takes a QRgb
    // would drop it.
    const QColor quaternary = QColor::fromRgba(0x1A000000);
    const QColor tint(Qt::darkGreen);
    struct Case {
        const char* name;
        bool selected;
        QColor tint;
        bool hovering;
        QColor fill;
        QColor border;
    };
    // An invalid QColor() stands for no tint in the input and for no border in the result.
    const std::array cases{
        Case{"plain", false, QColor(), false, at(quaternary, 0.5), QColor()},
        Case{"plain, hovered", false, QColor(), true, at(quaternary, 0.8), QColor()},
        Case{"tinted", false, tint, false, at(tint, 0.08), QColor()},
        Case{"tinted, hovered", false, tint, true, at(tint, 0.14), QColor()},
        // Selection wins over tint and hover.
        Case{"selected", true, QColor(), false, at(accent, 0.12), at(accent, 0.65)},
        Case{"selected, tinted, hovered", true, tint, true, at(accent, 0.12), at(accent, 0.65)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SurfaceCardStyle::Look look = SurfaceCardStyle::look(c.selected, c.tint, c.hovering, accent, quaternary);
        EXPECT_EQ(look.fill, c.fill);
        EXPECT_EQ(look.border, c.border);
    }
}

TEST(SurfaceCardStyle, OnlyASelectedCardDrawsABorder)
{
    SurfaceCardStyle style;
    for (const bool interactive : {false, true}) {
        for (const bool hovering : {false, true}) {
            SCOPED_TRACE(std::string(interactive ? "clickable" : "static") + (hovering ? ", hovered" : ""));
            style.setInteractive(interactive);
            style.setHovering(hovering);
            // One style goes through all four passes, and the pass before left it selected.
            style.setSelected(false);
            EXPECT_FALSE(style.showsBorder());
            style.setSelected(true);
            EXPECT_TRUE(style.showsBorder());
            EXPECT_EQ(style.borderColor(), at(OrvaneColor::shared().accent(), 0.65));
        }
    }
}

TEST(SurfaceCardStyle, ACardWithoutAnActionIgnoresThePointer)
{
    SurfaceCardStyle style;
    style.setTint(Qt::darkGreen);
    const QColor resting = style.fill();
    style.setHovering(true);
    EXPECT_EQ(style.fill(), resting);
    // The hover set above is remembered while the card is static and takes effect now: 0.14, the
    // hovered tint, not the resting 0.08.
    style.setInteractive(true);
    EXPECT_EQ(style.fill(), at(Qt::darkGreen, 0.14));
}

TEST(SurfaceCardStyle, TheRoundedCornersTakeNoClicks)
{
    const QSizeF size(200, 80);
    EXPECT_FALSE(SurfaceCardStyle::contains(QPointF(0.5, 0.5), size));
    EXPECT_FALSE(SurfaceCardStyle::contains(QPointF(199.5, 79.5), size));
    EXPECT_TRUE(SurfaceCardStyle::contains(QPointF(4, 40), size));
    EXPECT_TRUE(SurfaceCardStyle::contains(QPointF(100, 1), size));
    EXPECT_FALSE(SurfaceCardStyle::contains(QPointF(100, 81), size));
}
