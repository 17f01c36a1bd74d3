/*
 * Tests the colours of a switch's track and knob. The static look() is checked for four states in
 * both schemes, then a SwitchStyle object is followed through changes to its own state and to the
 * shared palette's scheme while its signals are counted.
 */
#include "OrvaneDesign/Controls/SwitchStyle.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;

namespace {

using Token = OrvaneColor::Token;
using Scheme = OrvaneColor::Scheme;

QColor in(Scheme scheme, Token token)
{
    return OrvaneColor::resolve(token, scheme);
}

} // namespace

TEST(SwitchStyle, TheTrackShowsTheValueAndAnOffSwitchKeepsAVisibleTrack)
{
    struct Case {
        const char* name;
        SwitchStyle::State state;
        Token track;
        Token knob;
    };
    // A field left out keeps its default, so the first two cases are enabled switches. Once
    // disabled, on and off have the same track and knob colours.
    const std::array cases{
        Case{"on", {.checked = true}, Token::accent, Token::onAccent},
        Case{"off", {.checked = false}, Token::controlBorder, Token::knob},
        Case{"on, disabled", {.checked = true, .enabled = false}, Token::border, Token::knob},
        Case{"off, disabled", {.checked = false, .enabled = false}, Token::border, Token::knob},
    };
    for (const Scheme scheme : {Scheme::Light, Scheme::Dark}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (scheme == Scheme::Dark ? ", dark" : ", light"));
            const SwitchStyle::Look look = SwitchStyle::look(c.state, scheme);
            EXPECT_EQ(look.track, in(scheme, c.track));
            EXPECT_EQ(look.knob, in(scheme, c.knob));
        }
        // Off is never drawn in the surface's own colour.
        EXPECT_NE(SwitchStyle::look({}, scheme).track, in(scheme, Token::surface));
    }
}

TEST(SwitchStyle, FollowsItsSwitchAndTheScheme)
{
    OrvaneColor& palette = OrvaneColor::shared();
    // The scheme is shared by the whole process. It is kept here and restored on the last line,
    // which is reached even after a failed EXPECT.
    const Scheme before = palette.scheme();
    palette.setScheme(Scheme::Light);
    SwitchStyle style;
    int changes = 0;
    QObject::connect(&style, &SwitchStyle::changed, [&changes] { ++changes; });
    EXPECT_EQ(style.track(), in(Scheme::Light, Token::controlBorder));
    style.setChecked(true);
    // The repeated value must not signal, so the count below is 1, not 2.
    style.setChecked(true);
    EXPECT_EQ(style.track(), in(Scheme::Light, Token::accent));
    EXPECT_EQ(changes, 1);
    palette.setScheme(Scheme::Dark);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(style.knob(), in(Scheme::Dark, Token::onAccent));
    style.setEnabled(false);
    EXPECT_EQ(style.track(), in(Scheme::Dark, Token::border));
    palette.setScheme(before);
}
