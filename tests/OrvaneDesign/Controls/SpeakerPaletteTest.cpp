/*
 * Tests how a speaker's slot number becomes a colour: first the static mapping from slot to token,
 * then an element that resolves its token in the shared palette's scheme and signals when that
 * scheme changes.
 */
#include "OrvaneDesign/Controls/SpeakerPalette.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;

TEST(SpeakerPalette, SlotsGoRoundEightSystemColours)
{
    using T = OrvaneColor::Token;
    struct Case {
        std::optional<int> slot;
        T colour;
    };
    // Slots wrap at eight, so 17 gives 17 - 2 * 8 = 1, orange. In C++ -1 % 8 is -1, so a bare
    // remainder would not turn -1 into the first slot.
    const std::array cases{
        Case{0, T::systemBlue},
        Case{1, T::systemOrange},
        Case{2, T::systemGreen},
        Case{3, T::systemPurple},
        Case{4, T::systemPink},
        Case{5, T::systemTeal},
        Case{6, T::systemIndigo},
        Case{7, T::systemBrown},
        // The ninth speaker is drawn like the first; no slot takes the first colour.
        Case{8, T::systemBlue},
        Case{17, T::systemOrange},
        Case{std::nullopt, T::systemBlue},
        Case{-1, T::systemBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot.value_or(-100));
        EXPECT_EQ(SpeakerPalette::token(c.slot), c.colour);
    }
}

TEST(SpeakerPalette, AnElementGivesItsSlotsColourInTheCurrentScheme)
{
    SpeakerPalette palette;
    EXPECT_EQ(palette.color(), OrvaneColor::shared().systemBlue());
    palette.setSlot(2);
    EXPECT_EQ(palette.color(), OrvaneColor::shared().systemGreen());
    int changes = 0;
    QObject::connect(&palette, &SpeakerPalette::changed, [&] { ++changes; });
    OrvaneColor::shared().setScheme(OrvaneColor::Scheme::Dark);
    EXPECT_EQ(palette.color(), OrvaneColor::resolve(OrvaneColor::Token::systemGreen, OrvaneColor::Scheme::Dark));
    // Back to Light, since the palette is shared with tests that run later in the same process.
    OrvaneColor::shared().setScheme(OrvaneColor::Scheme::Light);
    EXPECT_EQ(changes, 2);
}
