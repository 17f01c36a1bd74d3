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
        Token edge = Token::controlBorder;
    };
    // A destructive button looks the same whether or not it is the view's
    // main action.
    const std::array cases{
        Case{"plain", {}, Token::surface, Token::textPrimary, true},
        Case{"plain, pressed", {.down = true}, Token::surfaceMuted, Token::textPrimary, true},
        Case{"plain, destructive", {.destructive = true}, Token::danger, Token::onAccent, false},
        Case{"prominent", {.prominent = true}, Token::accent, Token::onAccent, false},
        Case{"prominent, record", {.prominent = true, .record = true}, Token::systemRed, Token::onAccent, false},
        Case{"prominent, destructive", {.prominent = true, .destructive = true}, Token::danger, Token::onAccent, false},
        // A command that starts a destruction is a plain button in the
        // danger colour; the answer that confirms it is the filled one.
        Case{"destructive command", {.destructiveCommand = true}, Token::surface, Token::danger, true, Token::danger},
        Case{"destructive command, pressed",
             {.down = true, .destructiveCommand = true},
             Token::surfaceMuted,
             Token::danger,
             true,
             Token::danger},
        Case{"destructive command that confirms",
             {.destructive = true, .destructiveCommand = true},
             Token::danger,
             Token::onAccent,
             false},
    };
    for (const Scheme scheme : schemes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (scheme == Scheme::Dark ? ", dark" : ", light"));
            const ButtonStyle::Look look = ButtonStyle::look(c.state, scheme);
            EXPECT_EQ(look.fill, in(scheme, c.fill));
            EXPECT_EQ(look.text, in(scheme, c.text));
            EXPECT_EQ(look.border.isValid(), c.border);
            if (c.border) {
                EXPECT_EQ(look.border, in(scheme, c.edge));
            }
        }
    }
    // A pressed filled button moves away from its label: darker under the
    // light scheme's white label, lighter under the dark scheme's dark one.
    const ButtonStyle::State pressed{.prominent = true, .destructive = true, .down = true};
    EXPECT_EQ(ButtonStyle::look(pressed, Scheme::Light).fill, in(Scheme::Light, Token::danger).darker(115));
    EXPECT_EQ(ButtonStyle::look(pressed, Scheme::Dark).fill, in(Scheme::Dark, Token::danger).lighter(112));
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
        Case{"prominent, record", {.prominent = true, .enabled = false, .record = true}},
        Case{"destructive command", {.enabled = false, .destructiveCommand = true}},
    };
    for (const Scheme scheme : schemes) {
        const double surface = lightnessOnSurface(in(scheme, Token::surface), scheme);
        const double enabledText = lightnessOnSurface(in(scheme, Token::textPrimary), scheme);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (scheme == Scheme::Dark ? ", dark" : ", light"));
            const ButtonStyle::Look look = ButtonStyle::look(c.state, scheme);
            for (const Token role : {Token::accent, Token::danger, Token::systemRed})
                EXPECT_NE(look.fill, in(scheme, role));
            EXPECT_EQ(look.fill, in(scheme, Token::surfaceMuted));
            EXPECT_EQ(look.text, in(scheme, Token::textSecondary));
            // The fill stays close to the surface the button stands on, and
            // the text sits between the surface and ordinary text: weaker
            // than an enabled button's, yet readable (the contrast test
            // holds it to the text goal).
            EXPECT_LT(std::abs(lightnessOnSurface(look.fill, scheme) - surface), 0.12);
            const double text = lightnessOnSurface(look.text, scheme);
            EXPECT_GT(std::abs(text - surface), 0.15);
            EXPECT_LT(std::abs(text - surface), std::abs(enabledText - surface));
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
    EXPECT_EQ(style.textColor(), in(Scheme::Light, Token::textSecondary));
    style.setEnabled(false);
    EXPECT_EQ(changes, 2);
    palette.setScheme(Scheme::Dark);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(style.textColor(), in(Scheme::Dark, Token::textSecondary));
    palette.setScheme(before);
}
