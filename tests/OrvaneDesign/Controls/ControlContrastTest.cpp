#include "OrvaneDesign/Controls/ButtonStyle.h"
#include "OrvaneDesign/Controls/CheckStyle.h"
#include "OrvaneDesign/Controls/FieldStyle.h"
#include "OrvaneDesign/Controls/SliderStyle.h"
#include "OrvaneDesign/Controls/SpeakerPalette.h"
#include "OrvaneDesign/Controls/StatusBadgeStyle.h"
#include "OrvaneDesign/Controls/SwitchStyle.h"
#include "OrvaneDesign/Tokens/OrvaneColor.h"

#include <gtest/gtest.h>

#include <QMetaEnum>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace orvane;

namespace {

using Scheme = OrvaneColor::Scheme;
using Token = OrvaneColor::Token;

constexpr double textGoal = 4.5;
constexpr double boundaryGoal = 3.0;
constexpr double scrollThumbOpacity = 0.75;

// A translucent colour as it shows over an opaque one.
QColor over(const QColor& top, const QColor& under)
{
    const double a = top.alphaF();
    const auto mix = [a](double t, double u) { return t * a + u * (1 - a); };
    return QColor::fromRgbF(float(mix(top.redF(), under.redF())), float(mix(top.greenF(), under.greenF())),
                            float(mix(top.blueF(), under.blueF())));
}

double relativeLuminance(const QColor& colour)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// The contrast of a colour drawn on a background drawn on the ground.
double contrast(const QColor& foreground, const QColor& background, const QColor& ground)
{
    const QColor back = over(background, ground);
    const double a = relativeLuminance(over(foreground, back));
    const double b = relativeLuminance(back);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

std::string tokenName(Token token)
{
    // Aliases share a value, so the name is the first enumerator that has it.
    const QMetaEnum meta = QMetaEnum::fromType<Token>();
    const char* key = meta.valueToKey(int(token));
    return key ? key : std::to_string(int(token));
}

struct Pair {
    std::string what;
    QColor foreground;
    QColor background; // translucent backgrounds stand on the ground
    double goal;
    // Both colours are the palette's own, put together as the Parts put
    // them (a status in its colour, white on the accent): their contrast is
    // what the Parts' values give, which no control may change.
    bool givenByParts = false;
};

// The palette's coloured words: tokens whose values the Parts give and
// whose uses as words (a status, a link, a warning) they prescribe.
bool isPartsColourWord(Token t)
{
    return t == Token::textSecondary || t == Token::accent || t == Token::danger || t == Token::success || t == Token::warning;
}

// Every colour pair the shared controls draw, in one scheme.
std::vector<Pair> controlPairs(Scheme scheme)
{
    const auto token = [scheme](Token t) { return OrvaneColor::resolve(t, scheme); };
    const QColor none(0, 0, 0, 0);
    std::vector<Pair> pairs;

    // Text set straight on the page: the palette's text colours, and the
    // coloured words of statuses, links and warnings.
    for (const Token t : {Token::textPrimary, Token::textStrong, Token::textSecondary, Token::textTertiary, Token::secondaryLabel,
                          Token::tertiaryLabel, Token::accent, Token::danger, Token::success, Token::warning, Token::paused,
                          Token::systemRed, Token::systemOrange})
        pairs.push_back({tokenName(t) + " text", token(t), none, textGoal, isPartsColourWord(t)});
    pairs.push_back({"iconMuted icon", token(Token::iconMuted), none, boundaryGoal});

    // A speaker's name is written in the speaker's colour.
    for (int slot = 0; slot < 8; ++slot) {
        const Token t = SpeakerPalette::token(slot);
        pairs.push_back({"speaker name in " + tokenName(t), token(t), none, textGoal});
    }

    // Buttons: every state's label on its fill; an enabled button's edge
    // (its border, or its fill when it has none) against the page; the
    // focus ring against the page.
    for (int bits = 0; bits < 64; ++bits) {
        const ButtonStyle::State state{.prominent = bool(bits & 1),
                                       .destructive = bool(bits & 2),
                                       .enabled = bool(bits & 4),
                                       .down = bool(bits & 8),
                                       .record = bool(bits & 16),
                                       .destructiveCommand = bool(bits & 32)};
        const std::string name = std::string("button") + (state.prominent ? " prominent" : "") +
                                 (state.destructive ? " destructive" : "") + (state.record ? " record" : "") +
                                 (state.destructiveCommand ? " destructive command" : "") + (state.enabled ? "" : " disabled") +
                                 (state.down ? " pressed" : "");
        const ButtonStyle::Look look = ButtonStyle::look(state, scheme);
        // White on a filled button, the danger word of a removal's command.
        const bool labelGivenByParts = state.enabled && (look.text == token(Token::onAccent) || look.text == token(Token::danger));
        pairs.push_back({name + ": label", look.text, look.fill, textGoal, labelGivenByParts});
        if (state.enabled)
            pairs.push_back({name + ": edge", look.border.isValid() ? look.border : look.fill, none, boundaryGoal});
    }
    pairs.push_back({"focus ring", token(Token::accent), none, boundaryGoal});

    // Switches: the track against the page, the knob against the track.
    for (const bool checked : {false, true}) {
        const SwitchStyle::Look look = SwitchStyle::look({.checked = checked, .enabled = true}, scheme);
        const std::string name = checked ? "switch on" : "switch off";
        pairs.push_back({name + ": track", look.track, none, boundaryGoal});
        pairs.push_back({name + ": knob", look.knob, look.track, boundaryGoal,
                         checked && look.knob == token(Token::onAccent)});
    }

    // Every edge an input draws (text fields and areas, the search field,
    // the name-chip field, the choice box, the picker buttons beside a
    // field), hovered or not, and its focused edge.
    for (const bool hovered : {false, true}) {
        const FieldStyle::Look look = FieldStyle::look({.hovered = hovered}, scheme);
        const std::string name = hovered ? "field hovered" : "field";
        pairs.push_back({name + ": border", look.border, none, boundaryGoal});
        pairs.push_back({name + ": text", token(Token::textPrimary), look.fill, textGoal});
    }
    pairs.push_back({"field focused: border", FieldStyle::look({.focused = true}, scheme).border, none, boundaryGoal});

    // Check boxes and a choice's dot: the box's edge on the page, the mark on
    // the checked fill.
    for (const bool checked : {false, true}) {
        const CheckStyle::Look look = CheckStyle::look({.checked = checked}, scheme);
        const std::string name = checked ? "check box checked" : "check box";
        pairs.push_back({name + ": border", look.border, none, boundaryGoal});
        if (checked)
            pairs.push_back({name + ": mark", look.mark, look.fill, boundaryGoal, look.mark == token(Token::onAccent)});
    }

    // Sliders: the groove and the played part on the page, the handle's ring
    // on the page and its fill against the groove it slides on.
    const SliderStyle::Look slider = SliderStyle::look(true, scheme);
    pairs.push_back({"slider: track", slider.track, none, boundaryGoal});
    pairs.push_back({"slider: progress", slider.progress, none, boundaryGoal});
    pairs.push_back({"slider: handle border", slider.handleBorder, none, boundaryGoal});
    pairs.push_back({"slider: handle on the track", slider.handle, slider.track, boundaryGoal});

    // Status labels and pills in each kind's colour, a pill on the same
    // colour at the capsule's opacity.
    const QMetaEnum kinds = QMetaEnum::fromType<StatusBadgeStyle::Kind>();
    for (int i = 0; i < kinds.keyCount(); ++i) {
        const auto kind = StatusBadgeStyle::Kind(kinds.value(i));
        const Token t = StatusBadgeStyle::token(kind);
        const QColor colour = token(t);
        pairs.push_back({std::string("status label ") + kinds.key(i), colour, none, textGoal, isPartsColourWord(t)});
        pairs.push_back({std::string("status pill ") + kinds.key(i), colour,
                         OrvaneColor::withOpacity(colour, StatusBadgeStyle::capsuleOpacity), textGoal, isPartsColourWord(t)});
    }

    // Tinted badges (OrvaneBadge at 0.12, the offline pill at 0.14) in the
    // tints the views give them.
    for (const Token t : {Token::accent, Token::systemOrange, Token::systemRed, Token::systemBlue, Token::systemPurple}) {
        for (const qreal opacity : {0.12, 0.14})
            pairs.push_back({tokenName(t) + " badge at " + std::to_string(opacity), token(t),
                             OrvaneColor::withOpacity(token(t), opacity), textGoal, isPartsColourWord(t)});
    }

    // The connection badge's secondary words on its status tint.
    for (const Token t : {Token::systemOrange, Token::systemGreen})
        pairs.push_back({"secondary text on a " + tokenName(t) + " badge", token(Token::textSecondary),
                         OrvaneColor::withOpacity(token(t), 0.12), textGoal, true});

    // A scroll bar's thumb, at rest and held, against the track it runs on,
    // at the opacity Qt's scroll bars give it.
    for (const Token t : {Token::scrollThumb, Token::scrollThumbPressed})
        pairs.push_back({tokenName(t), OrvaneColor::withOpacity(token(t), scrollThumbOpacity), none, boundaryGoal});

    // The tag chip's words on its fill.
    const QColor chip = OrvaneColor::withOpacity(token(Token::quaternaryLabel), 0.6);
    pairs.push_back({"tag chip: label", token(Token::secondaryLabel), chip, textGoal});
    pairs.push_back({"tag chip: remove", token(Token::tertiaryLabel), chip, textGoal});

    return pairs;
}

} // namespace

TEST(ControlContrast, TheMeasureMatchesKnownPairs)
{
    struct Case {
        const char* what;
        QColor foreground;
        QColor background;
        double ratio;
    };
    const QColor white = Qt::white;
    const std::array cases{
        Case{"black on white", Qt::black, white, 21.0},
        Case{"white on white", white, white, 1.0},
        Case{"#767676 on white, the lightest grey that passes", QColor(0x767676), white, 4.54},
        Case{"#777777 on white fails", QColor(0x777777), white, 4.48},
        // Half-transparent black on white is the grey between them (#7F7F7F).
        Case{"black at half on white", QColor(0, 0, 0, 128), white, 4.00},
        // A translucent background is drawn on the ground first: black text
        // on that same grey.
        Case{"black on black at half, on white", Qt::black, QColor(0, 0, 0, 128), 5.24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(contrast(c.foreground, c.background, white), c.ratio, 0.02);
    }
}

// Each pair is measured on each ground a control stands on, except those
// whose colours the Parts give for that use.
TEST(ControlContrast, EveryPairTheControlsDrawMeetsItsGoalInBothSchemes)
{
    for (const Scheme scheme : {Scheme::Light, Scheme::Dark}) {
        const char* schemeName = scheme == Scheme::Dark ? "dark" : "light";
        for (const Token ground : {Token::background, Token::surface, Token::surfaceMuted, Token::surfaceSubtle}) {
            const QColor page = OrvaneColor::resolve(ground, scheme);
            for (const Pair& pair : controlPairs(scheme)) {
                if (pair.givenByParts)
                    continue;
                const double ratio = contrast(pair.foreground, pair.background, page);
                EXPECT_GE(ratio, pair.goal) << schemeName << ", on " << tokenName(ground) << ": " << pair.what << " is " << ratio
                                            << ":1";
            }
        }
    }
}

TEST(ControlContrast, TheFloatingCardsAreReadableInBothSchemes)
{
    // The cards float over whatever the desktop shows; black and white bound it.
    for (const Scheme scheme : {Scheme::Light, Scheme::Dark}) {
        const auto token = [scheme](Token t) { return OrvaneColor::resolve(t, scheme); };
        for (const QColor desktop : {QColor(Qt::black), QColor(Qt::white)}) {
            const QColor card = over(token(Token::cardFill), desktop);
            SCOPED_TRACE(std::string(scheme == Scheme::Dark ? "dark" : "light") + " over " + desktop.name().toStdString());
            EXPECT_GE(contrast(token(Token::cardText), card, card), textGoal);
            EXPECT_GE(contrast(token(Token::cardSecondaryText), card, card), textGoal);
            EXPECT_GE(contrast(token(Token::cardText), token(Token::cardButton), card), textGoal);
            for (const Token mark : {Token::cardPaused, Token::cardRecording, Token::cardWarning})
                EXPECT_GE(contrast(token(mark), card, card), boundaryGoal) << tokenName(mark);
        }
    }
}
