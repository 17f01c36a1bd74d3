#include "OrvaneDesign/Controls/ButtonStyle.h"

#include "OrvaneDesign/Tokens/OrvaneColor.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;

namespace {

using Token = OrvaneColor::Token;
using Scheme = OrvaneColor::Scheme;

constexpr std::array schemes{Scheme::Light, Scheme::Dark};

QColor in(Scheme scheme, Token token)
{
    return OrvaneColor::resolve(token, scheme);
}

// How far apart two colours are once drawn on a surface, as the eye judges
// lightness: enough that text or a fill stands out from what is behind it.
double lightnessOnSurface(const QColor& colour, Scheme scheme)
{
    const QColor under = in(scheme, Token::surface);
    const double a = colour.alphaF();
    const auto mix = [a](double top, double bottom) { return top * a + bottom * (1 - a); };
    return 0.2126 * mix(colour.redF(), under.redF()) + 0.7152 * mix(colour.greenF(), under.greenF()) +
           0.0722 * mix(colour.blueF(), under.blueF());
}

} // namespace

TEST(ButtonStyle, EnabledButtonsTakeTheirRoleColours)
{
    struct Case {
        const char* name;
        ButtonStyle::State state;
        Token fill;
        Token text;
        bool border;
    };
    const std::array cases{
        Case{"plain", {}, Token::surface, Token::textPrimary, true},
        Case{"plain, pressed", {.down = true}, Token::surfaceMuted, Token::textPrimary, true},
        Case{"plain, destructive", {.destructive = true}, Token::surface, Token::danger, true},
        Case{"prominent", {.prominent = true}, Token::accent, Token::onAccent, false},
        Case{"prominent, destructive", {.prominent = true, .destructive = true}, Token::danger, Token::onAccent, false},
    };
    for (const Scheme scheme : schemes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (scheme == Scheme::Dark ? ", dark" : ", light"));
            const ButtonStyle::Look look = ButtonStyle::look(c.state, scheme);
            EXPECT_EQ(look.fill, in(scheme, c.fill));
            EXPECT_EQ(look.text, in(scheme, c.text));
            EXPECT_EQ(look.border.isValid(), c.border);
        }
    }
    // A pressed filled button darkens its own colour.
    const ButtonStyle::Look pressed = ButtonStyle::look({.prominent = true, .destructive = true, .down = true}, Scheme::Light);
    EXPECT_EQ(pressed.fill, in(Scheme::Light, Token::danger).darker(115));
}

TEST(ButtonStyle, ADisabledButtonIsMutedWhateverItsRole)
{
    struct Case {
        const char* name;
        ButtonStyle::State state;
    };
    const std::array cases{
        Case{"plain", {.enabled = false}},
        Case{"plain, destructive", {.destructive = true, .enabled = false}},
        Case{"prominent", {.prominent = true, .enabled = false}},
        Case{"prominent, destructive", {.prominent = true, .destructive = true, .enabled = false}},
        // A press that began before the button was disabled changes nothing.
        Case{"prominent, pressed", {.prominent = true, .enabled = false, .down = true}},
    };
    for (const Scheme scheme : schemes) {
        const double surface = lightnessOnSurface(in(scheme, Token::surface), scheme);
        const double enabledText = lightnessOnSurface(in(scheme, Token::textPrimary), scheme);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (scheme == Scheme::Dark ? ", dark" : ", light"));
            const ButtonStyle::Look look = ButtonStyle::look(c.state, scheme);
            for (const Token role : {Token::accent, Token::danger})
                EXPECT_NE(look.fill, in(scheme, role));
            EXPECT_EQ(look.text, in(scheme, Token::tertiaryLabel));
            // The fill stays close to the surface the button stands on, and
            // the text sits between the surface and ordinary text: readable,
            // and plainly weaker than an enabled button's.
            EXPECT_LT(std::abs(lightnessOnSurface(look.fill, scheme) - surface), 0.12);
            const double text = lightnessOnSurface(look.text, scheme);
            EXPECT_GT(std::abs(text - surface), 0.15);
            EXPECT_LT(std::abs(text - surface), std::abs(enabledText - surface) * 0.5);
        }
    }
}

TEST(ButtonStyle, FollowsItsButtonAndTheScheme)
{
    OrvaneColor& palette = OrvaneColor::shared();
    const Scheme before = palette.scheme();
    palette.setScheme(Scheme::Light);
    ButtonStyle style;
    int changes = 0;
    QObject::connect(&style, &ButtonStyle::changed, [&changes] { ++changes; });
    style.setProminent(true);
    EXPECT_EQ(style.fill(), in(Scheme::Light, Token::accent));
    EXPECT_FALSE(style.showsBorder());
    style.setEnabled(false);
    EXPECT_EQ(style.textColor(), in(Scheme::Light, Token::tertiaryLabel));
    style.setEnabled(false);
    EXPECT_EQ(changes, 2);
    palette.setScheme(Scheme::Dark);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(style.textColor(), in(Scheme::Dark, Token::tertiaryLabel));
    palette.setScheme(before);
}
