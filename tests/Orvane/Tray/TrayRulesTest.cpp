// The rules of the tray panel and the recording surfaces, through their
// view models, without windows.
#include "OrvanePlatform/UserDefaults.h"
#include "Tray/FinishingPillModel.h"
#include "Tray/FloatingWindowAbilities.h"
#include "Tray/FlowLayout.h"
#include "Tray/FlowWave.h"
#include "Tray/MeetingPromptCoordinator.h"
#include "Tray/MicrophoneMenuModel.h"
#include "Tray/PillPlacementSettings.h"
#include "Tray/PromptCardModel.h"
#include "Tray/RecordingBannerModel.h"
#include "Tray/RecordingPillModel.h"
#include "Tray/RecordingPillSettings.h"
#include "Tray/TrayPanelModel.h"
#include "Tray/TrayPanelWindow.h"

#include "support/SignalCount.h"

#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace orvane {
namespace {

using namespace Qt::StringLiterals;

// Items fill a row from the left with a spacing of 4 between them, and the same 4 separates rows.
// size() and placements() are checked on the same input because they have to break rows at the
// same items; otherwise the content would stick out of the area reserved for it.
TEST(FlowLayout, SizesAndPlacesItemsInWrappedRows)
{
    // size is the expected total, and points holds the expected top left corner of each item in
    // the order given, counted from the origin 0, 0 that placements() gets below.
    struct Case {
        const char* name;
        QList<QSizeF> items;
        double width;
        QSizeF size;
        QList<QPointF> points;
    };
    // With a given width, size() reports that width even when the items are narrower or wider than
    // it. With the unspecified width nothing wraps, and the row's own width is reported, as in 30
    // + 40 + 50 and two gaps of 4, which is 128.
    const double inf = FlowLayout::unspecified;
    // Wrapping at 90: 40 + 4 + 40 is 84 and fits, a third 40 would end at 128 and moves down. The
    // second row starts at 16, the tallest item above it (12) plus 4. The limit itself still fits,
    // as 43 + 4 + 43 = 90. An item wider than the row never leaves an empty row before it, so a
    // wide first item stays at y 0.
    const std::array cases{
        Case{"no items, width given", {}, 100, QSizeF(100, 0), {}},
        Case{"no items, width unspecified", {}, inf, QSizeF(0, 0), {}},
        Case{"unspecified width keeps one row",
             {{30, 10}, {40, 20}, {50, 5}},
             inf,
             QSizeF(30 + 40 + 50 + 2 * 4, 20),
             {{0, 0}, {34, 0}, {78, 0}}},
        Case{"wraps when the next item passes the width",
             {{40, 10}, {40, 12}, {40, 8}},
             90,
             QSizeF(90, 12 + 4 + 8),
             {{0, 0}, {44, 0}, {0, 16}}},
        Case{"an item ending exactly at the width stays", {{43, 10}, {43, 10}}, 90, QSizeF(90, 10), {{0, 0}, {47, 0}}},
        Case{"a wide first item stays and overflows", {{150, 10}, {20, 10}}, 100, QSizeF(100, 24), {{0, 0}, {0, 14}}},
        Case{"a wide later item starts a row and pushes the next",
             {{20, 10}, {150, 10}, {20, 10}},
             100,
             QSizeF(100, 38),
             {{0, 0}, {0, 14}, {0, 28}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlowLayout::size(c.items, c.width, 4), c.size);
        EXPECT_EQ(FlowLayout::placements(c.items, 0, 0, c.width, 4), c.points);
    }
}

// The engine moves the amplitude towards a target exponentially, with a rate of 18 per second on
// the way up and 6 per second on the way down. The test passes the clock in as the second
// argument, so it never waits for real time.
TEST(FlowWave, EasesUpFastDownSlowAndCapsLongGaps)
{
    // A new engine has no earlier time to measure from, so its first step counts as one sixtieth
    // of a second whatever the clock says. Going from 0 towards 1 this gives 1 - exp(-0.3), about
    // 0.259.
    FlowWaveEngine engine;
    const double first = engine.advance(1.0, 100.0);
    EXPECT_NEAR(first, 1 - std::exp(-18.0 / 60.0), 1e-9);
    // Minutes later the step counts as 0.05 s.
    const double before = engine.currentAmp;
    // The gap is 300 seconds, which uncapped would flatten the wave at once. Counted as 0.05 s it
    // scales the amplitude by exp(-0.3), so about 0.259 falls to about 0.192.
    engine.advance(0.0, 400.0);
    EXPECT_NEAR(engine.currentAmp, before * std::exp(-6 * 0.05), 1e-9);
    // The true time is remembered, not the capped one. Otherwise the next step would again see a
    // gap of minutes and also run at the cap.
    EXPECT_EQ(engine.lastTime, 400.0);

    // A narrow wave keeps at least 24 segments so that its curve stays smooth. At the density of
    // the wide one, 106 over 320 or about one per 3 of width, a width of 30 would get about 10.
    EXPECT_EQ(FlowWaveItem::segments(30), 24);
    EXPECT_EQ(FlowWaveItem::segments(320), 106);
    EXPECT_EQ(FlowWaveItem::waveColor(true), QColor::fromRgb(0x00, 0x91, 0xFF));
    EXPECT_EQ(FlowWaveItem::waveColor(false), QColor::fromRgb(0x00, 0x6F, 0xEA));
    // Integer division makes the bound 16 ms, so a timer with this interval asks for no more than
    // about 62 frames a second.
    EXPECT_GE(FlowWaveItem::frameIntervalMs, 1000 / 60);
}

// Lost capture outranks pause in the colour: the dot is orange whether or not the recording is
// paused. The level counts only while capturing and not paused, and pausing alone is enough to
// stop the blink.
TEST(RecordingPill, DotFollowsPauseAndCapture)
{
    struct Case {
        bool paused;
        bool capturing;
        RecordingPillModel::DotColor color;
        double level;
        // The opacity expected in the dim half of the blink. In the other half it is 1.0 for all
        // the cases, which the last check in the loop covers.
        double opacityPulsing;
    };
    const std::array cases{
        Case{false, true, RecordingPillModel::DotColor::red, 0.8, 0.35},
        Case{true, true, RecordingPillModel::DotColor::yellow, 0.0, 1.0},
        Case{false, false, RecordingPillModel::DotColor::orange, 0.0, 0.35},
        Case{true, false, RecordingPillModel::DotColor::orange, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "paused " << c.paused << " capturing " << c.capturing);
        EXPECT_EQ(RecordingPillModel::dotColor(c.paused, c.capturing), c.color);
        // 0.8 is the raw level going in. It comes back unchanged in the first case and as 0 in the
        // other three, so a paused or silent pill doesn't grow with sound.
        EXPECT_EQ(RecordingPillModel::dotLevel(c.paused, c.capturing, 0.8), c.level);
        EXPECT_EQ(RecordingPillModel::dotOpacity(c.paused, true), c.opacityPulsing);
        EXPECT_EQ(RecordingPillModel::dotOpacity(c.paused, false), 1.0);
    }
}

// The closures are read at tick(), not in the constructor. Until the first tick the model shows
// its starting values, even though elapsed already stands at almost an hour.
TEST(RecordingPill, StartsAtZeroAndReadsItsClosuresOnEachTick)
{
    // Just below the hour, so that rounding up would show. The text cuts off the fraction: 3599.9
    // gives 59:59, and the hour field appears first at 3600.
    double elapsed = 3599.9;
    bool paused = false;
    int toggles = 0;
    // The closures refer to the locals above. Those are declared before the model and so outlive
    // it, an order to keep when adding more of them.
    FloatingPanel::RecordingPill pill;
    pill.paused = [&] { return paused; };
    pill.capturing = [] { return true; };
    pill.elapsed = [&] { return elapsed; };
    pill.level = [] { return 1.0; };
    pill.togglePause = [&] { ++toggles; };
    // The second closure supplies the measures of a notch. It returns none here, so the bar height
    // of 30 and the gap of 8 below are the values for a pill without a notch.
    RecordingPillModel model(pill, [] { return std::optional<NotchPillSpec>(); });
    // With its own timers stopped, the model moves only when the test calls it. A timer that fired
    // between two checks would flip the pulse or read the closures early.
    model.stopTimers();
    EXPECT_EQ(model.elapsedText(), u"00:00"_s);
    EXPECT_FALSE(model.pulse());
    EXPECT_EQ(model.barHeight(), 30);
    EXPECT_EQ(model.gap(), 8);

    model.tick();
    EXPECT_EQ(model.elapsedText(), u"59:59"_s);
    EXPECT_TRUE(model.pulse());
    // The scale grows with the level as 1 + 0.6 × level, so full level gives 1.6, and the 0.5 used
    // in the next test gives 1.3.
    EXPECT_DOUBLE_EQ(model.dotScale(), 1.6);
    EXPECT_EQ(model.pauseIcon(), u"pause.fill"_s);

    elapsed = 3600;
    paused = true;
    model.tick();
    EXPECT_EQ(model.elapsedText(), u"1:00:00"_s);
    EXPECT_EQ(model.pauseIcon(), u"play.fill"_s);
    EXPECT_EQ(model.pauseTooltip(), u"Fortsett opptak"_s);
    // The level closure still returns 1.0, but a paused dot goes back to its rest size.
    EXPECT_DOUBLE_EQ(model.dotScale(), 1.0);
    // The model hands the toggle on to the pill's closure. The closure here only counts, so paused
    // stays as the test set it.
    model.togglePause();
    EXPECT_EQ(toggles, 1);
}

// Three signals split the updates: the time text, the state and the dot. Each should fire only
// when something it covers has changed, so that a pill at rest causes no repainting.
TEST(RecordingPill, TheDotEasesInTheLevelsStepsAndNothingIsSignalledWhileNothingChanges)
{
    bool paused = false;
    FloatingPanel::RecordingPill pill;
    pill.paused = [&] { return paused; };
    pill.capturing = [] { return true; };
    pill.elapsed = [] { return 12.0; };
    pill.level = [] { return 0.5; };
    RecordingPillModel model(pill, [] { return std::optional<NotchPillSpec>(); });
    model.stopTimers();
    // The counters are attached after construction, so whatever the constructor may signal is not
    // counted.
    test::SignalCount shownTime(&model, &RecordingPillModel::elapsedTextChanged);
    test::SignalCount state(&model, &RecordingPillModel::stateChanged);
    test::SignalCount dot(&model, &RecordingPillModel::dotChanged);

    // The blink eases from full to 0.35 over the five level samples of its half second.
    model.tick();
    EXPECT_EQ(shownTime.count(), 1);
    EXPECT_EQ(state.count(), 0);
    EXPECT_EQ(model.dotOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(model.dotScale(), 1.3);
    // The ease is slow at both ends, with t the share of the five samples done: 2t² up to the
    // middle and 1 - 2(1 - t)² after it. The drop from 1 to 0.35 is 0.65, so the first sample
    // gives 1 - 0.65 × 0.08 = 0.948 and the second 1 - 0.65 × 0.32 = 0.792.
    const std::array easedDown{0.948, 0.792, 0.558, 0.402};
    for (double expected : easedDown) {
        model.sampleLevel();
        EXPECT_NEAR(model.dotOpacity(), expected, 0.001);
    }
    model.sampleLevel();
    // The last sample lands exactly on the end value, hence the exact comparison where the steps
    // before it allow a tolerance.
    EXPECT_EQ(model.dotOpacity(), 0.35);
    // One change came from the tick, when the scale went from 1.0 to 1.3, and five from the
    // samples, which moved the opacity.
    EXPECT_EQ(dot.count(), 6);
    // At rest with the same level, a sample changes nothing.
    model.sampleLevel();
    EXPECT_EQ(dot.count(), 6);

    // The same time and state at the next tick: only the blink moves, back up.
    model.tick();
    EXPECT_EQ(shownTime.count(), 1);
    EXPECT_EQ(state.count(), 0);
    // The way up also takes five samples, so a full blink spans two ticks.
    for (int i = 0; i < 5; ++i)
        model.sampleLevel();
    EXPECT_EQ(model.dotOpacity(), 1.0);

    // Paused, the dot stands at full opacity and rest size at the tick, and
    // the ticks after it signal nothing.
    model.tick();
    // One sample leaves the dot part of the way down. The pause then comes in the middle of a
    // fade, and the tick has to break it off instead of letting it run out.
    model.sampleLevel();
    paused = true;
    model.tick();
    EXPECT_EQ(state.count(), 1);
    EXPECT_EQ(model.dotOpacity(), 1.0);
    EXPECT_EQ(model.dotScale(), 1.0);
    const int dotBefore = dot.count();
    // Several ticks, because the blink changes direction at each one. A paused dot must not pass
    // that change on as a signal, whichever half of the blink it is in.
    for (int i = 0; i < 3; ++i) {
        model.tick();
        for (int j = 0; j < 5; ++j)
            model.sampleLevel();
    }
    EXPECT_EQ(dot.count(), dotBefore);
    EXPECT_EQ(state.count(), 1);
    EXPECT_EQ(shownTime.count(), 1);
}

// The label is the short word in the pill and the warning the full sentence. Both follow the
// closure at each tick, so they also vanish without further action when the source returns.
TEST(RecordingPill, SaysWhichSourceOfTheRecordingIsGoneAtTheNextTick)
{
    CaptureSourceWarning::Sources sources;
    // Only captureSources is set. The other closures stay as the struct leaves them, and tick()
    // has to cope with that.
    FloatingPanel::RecordingPill pill;
    pill.captureSources = [&] { return sources; };
    RecordingPillModel model(pill, [] { return std::optional<NotchPillSpec>(); });
    model.stopTimers();
    model.tick();
    EXPECT_EQ(model.captureLabel(), QString());
    EXPECT_EQ(model.captureWarning(), QString());
    sources.microphoneMissing = true;
    model.tick();
    EXPECT_EQ(model.captureLabel(), u"Ingen mikrofon"_s);
    // Only the opening of the sentence is fixed here, so the advice after it can be reworded
    // without touching the test.
    EXPECT_TRUE(model.captureWarning().startsWith(u"Mikrofonen er borte: opptaket fortsetter med bare systemlyden."_s));
    // microphoneMissing is still true at this point. The lost sound server wins, since then
    // nothing at all is recorded, while a missing microphone leaves the system sound.
    sources.soundServerLost = true;
    model.tick();
    EXPECT_EQ(model.captureLabel(), u"Ingen lyd"_s);
    EXPECT_TRUE(model.captureWarning().startsWith(u"Opptaket står stille"_s));
    sources = {};
    model.tick();
    EXPECT_EQ(model.captureLabel(), QString());
}

// An absent warning reads as an empty string. The closure is asked again at each tick, so a
// warning that has passed must also be cleared, not just replaced.
TEST(RecordingPill, ShowsTheStorageWarningFromItsClosureAtTheNextTick)
{
    std::optional<QString> warning;
    FloatingPanel::RecordingPill pill;
    pill.storageWarning = [&] { return warning; };
    RecordingPillModel model(pill, [] { return std::optional<NotchPillSpec>(); });
    model.stopTimers();
    model.tick();
    EXPECT_EQ(model.storageWarning(), QString());
    warning = u"Opptak sikres ikke lokalt"_s;
    model.tick();
    EXPECT_EQ(model.storageWarning(), u"Opptak sikres ikke lokalt"_s);
    warning.reset();
    model.tick();
    EXPECT_EQ(model.storageWarning(), QString());
}

// There is one place for several warnings. A missing source outranks the storage warning for the
// word shown, but the description still has to carry the storage text, or it would be lost when
// both apply.
TEST(RecordingPill, ItsStatusPlaceShowsTheMostPressingWordAndReadsOutEveryWarning)
{
    struct Case {
        bool gone;
        bool storage;
        RecordingPillModel::Status status;
        QString word;
    };
    using S = RecordingPillModel::Status;
    // The storage warning has a status of its own but no word, so the second case expects an empty
    // one.
    const std::array cases{
        Case{false, false, S::Clear, QString()},
        Case{false, true, S::StorageAtRisk, QString()},
        Case{true, true, S::CaptureSourceGone, u"Ingen mikrofon"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        FloatingPanel::RecordingPill pill;
        pill.captureSources = [&c] { return CaptureSourceWarning::Sources{.microphoneMissing = c.gone}; };
        pill.storageWarning = [&c] { return c.storage ? std::optional(u"Opptak sikres ikke lokalt"_s) : std::nullopt; };
        RecordingPillModel model(pill, [] { return std::optional<NotchPillSpec>(); });
        model.stopTimers();
        model.tick();
        EXPECT_EQ(model.status(), c.status);
        EXPECT_EQ(model.statusWord(), c.word);
        EXPECT_EQ(model.statusDescription().contains(u"Opptak sikres ikke lokalt"_s), c.storage);
        // The place is kept for every word it may show.
        if (!c.word.isEmpty()) {
            // The place is sized from statusWords(). A word shown but not listed there could be
            // wider than the space kept for it.
            EXPECT_TRUE(RecordingPillModel::statusWords().contains(c.word));
        }
    }
    // Only what tells of a loss: no word for the connection.
    EXPECT_EQ(RecordingPillModel::statusWords(), (QStringList{u"Ingen lyd"_s, u"Ingen mikrofon"_s}));
}

// The step is set before the model exists, yet the pill reads "Lagrer" until tick() asks for it.
// The same word returns when the closure has no step to tell of.
TEST(FinishingPill, ReadsSavingUntilTheFirstTick)
{
    std::optional<QString> step = u"Skriver ut lyden"_s;
    FinishingPillModel pill([&] { return step; });
    pill.stopTimers();
    EXPECT_EQ(pill.text(), u"Lagrer"_s);
    pill.tick();
    EXPECT_EQ(pill.text(), u"Skriver ut lyden"_s);
    step.reset();
    pill.tick();
    EXPECT_EQ(pill.text(), u"Lagrer"_s);
}

TEST(MeetingPrompts, WordTheirCards)
{
    // The factories return a plain pointer that the caller owns, so the test takes it into a
    // unique_ptr at once. The wording needs nothing but the program's name, and the other two
    // arguments stay empty.
    std::unique_ptr<PromptCardModel> offer(PromptCardModel::meetingPrompt(u"Google Chrome"_s, {}, {}));
    EXPECT_EQ(offer->title(), u"Start opptak med Orvane"_s);
    EXPECT_EQ(offer->detail(), u"Google Chrome bruker mikrofonen"_s);
    std::unique_ptr<PromptCardModel> ended(PromptCardModel::meetingEnded(u"Zoom"_s, {}, {}));
    EXPECT_EQ(ended->title(), u"Møtet i Zoom er avsluttet"_s);
    EXPECT_EQ(ended->detail(), u"Orvane tar fortsatt opp"_s);
}

// Placement is a pure calculation on rectangles, so it can be checked without a real screen. The
// notch setting lands where top does, and offers and the finishing pill follow the setting just as
// the recording does.
TEST(FloatingPanelPlacement, PutsEachContentWhereTheSettingSays)
{
    using Mode = FloatingPanel::Mode;
    struct Screen {
        const char* name;
        QRect geometry;
        // A top bar of 32 pixels and, on the large one, a bottom dock of 48.
        QRect available;
    };
    const std::array screens{
        Screen{"1920x1080", QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1000)},
        Screen{"1280x800", QRect(0, 0, 1280, 800), QRect(0, 32, 1280, 768)},
    };
    struct Case {
        PillPlacement placement;
        std::optional<Mode> mode;
        // Expected y from the available area's top or bottom.
        bool atTop;
    };
    const std::array cases{
        Case{PillPlacement::top, Mode::recording(), true},  Case{PillPlacement::notch, Mode::recording(), true},
        Case{PillPlacement::notch, Mode::offer(7), true},   Case{PillPlacement::bottom, Mode::finishing(), false},
        Case{PillPlacement::bottom, Mode::offer(7), false},
    };
    // On the large screen the pill comes to x 960 - 90 = 870, with y 32 + 6 = 38 at the top and
    // 1032 - 12 - 30 = 990 at the bottom. Measured from the full screen it would cover the bar or
    // the dock.
    const QSize size(180, 30);
    for (const Screen& screen : screens) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << screen.name << " " << rawValue(c.placement).toStdString());
            const QPoint at = MeetingPromptCoordinator::placedAt(c.placement, c.mode, size, screen.geometry, screen.available);
            // QRect counts whole pixels, so center() of a width of 1920 is 959 and bottom() is the
            // last row inside the area. The added 1 in this line and in the bottom one makes up
            // for that.
            EXPECT_EQ(at.x(), screen.available.center().x() + 1 - size.width() / 2);
            if (c.atTop)
                EXPECT_EQ(at.y(), screen.available.top() + 6);
            else
                EXPECT_EQ(at.y(), screen.available.bottom() + 1 - 12 - size.height());
        }
    }
}

// The panel is centred under the icon with a gap of 4, goes above it when it would pass the bottom
// of the screen, and is then pushed back inside the available area.
TEST(TrayPanelPlacement, OpensBesideTheIconOrThePointer)
{
    const QRect available(0, 32, 1920, 1048);
    const QSize size(348, 300);
    struct Case {
        const char* name;
        QRect icon;
        QPoint pointer;
        QPoint expected;
    };
    // The first icon has its centre at 1811, and 1811 - 174 = 1637 would run past the right edge,
    // so x becomes 1572. Below the second icon the panel would end at 1378, past 1080, so it opens
    // above. The pointer counts as one pixel high: 200 + 1 + 4 = 205. An empty icon rectangle is
    // what selects the pointer.
    const std::array cases{
        Case{"icon in the top bar", QRect(1800, 4, 24, 24), QPoint(), QPoint(1920 - 348, 32)},
        Case{"icon in a bottom panel", QRect(900, 1050, 24, 24), QPoint(), QPoint(911 - 174, 1050 - 4 - 300)},
        Case{"no geometry: the pointer", QRect(), QPoint(600, 200), QPoint(600 - 174, 205)},
        Case{"icon at the left edge", QRect(0, 0, 24, 24), QPoint(), QPoint(0, 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrayPanelWindow::placedNear(c.icon, c.pointer, size, available), c.expected);
    }
}

// Unlike the panel, the menu lines up its right edge with the button's right edge. It shares the
// gap of 4 and the clamping to the available area.
TEST(TrayPanelPlacement, OpensTheAccountMenuBelowItsButtonOrAboveWhenTheScreenEnds)
{
    const QRect available(0, 32, 1920, 1048);
    const QSize size(228, 190);
    struct Case {
        const char* name;
        QRect button;
        QPoint expected;
    };
    // Below the second button the menu would end at 928 + 4 + 190 = 1122, past 1080, so it moves
    // above. In the third case 38 - 228 is negative and x becomes 0. The last button nearly fills
    // the height, so neither side has room and the menu starts at the top of the area, over the
    // button.
    const std::array cases{
        Case{"panel under a top bar", QRect(1880, 50, 28, 28), QPoint(1908 - 228, 78 + 4)},
        Case{"panel over a bottom panel", QRect(1000, 900, 28, 28), QPoint(1028 - 228, 900 - 4 - 190)},
        Case{"button near the left edge", QRect(10, 50, 28, 28), QPoint(0, 82)},
        Case{"no room above or below", QRect(600, 40, 28, 1030), QPoint(628 - 228, 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrayPanelWindow::menuPlacedAt(c.button, size, available), c.expected);
    }
}

// Only a running or paused recording colours the mark. Working and idle share the primary tone, so
// work after a recording does not look like recording.
TEST(TrayPanel, TintsTheMarkByTheRecording)
{
    using Tone = TrayPanelModel::MarkTone;
    EXPECT_EQ(TrayPanelModel::markTone(StatusIndicator::recording), Tone::recording);
    EXPECT_EQ(TrayPanelModel::markTone(StatusIndicator::paused), Tone::paused);
    EXPECT_EQ(TrayPanelModel::markTone(StatusIndicator::working), Tone::primary);
    EXPECT_EQ(TrayPanelModel::markTone(StatusIndicator::idle), Tone::primary);
}

// The first line is the mail address, or the user's id when there is none; the display name is not
// used. The second line is the organisation's name.
TEST(TrayPanel, NamesTheAccountOnlyWhenReady)
{
    const Organisation org{u"org-1"_s, u"Fjordklinikken"_s, std::nullopt, std::nullopt};
    const UserProfile withMail{u"user-1"_s, u"kari@example.no"_s, u"Kari"_s};
    const UserProfile withoutMail{u"user-2"_s, std::nullopt, u"Ola"_s};
    EXPECT_EQ(TrayPanelModel::identityLines(SessionPhase::ready(withMail, org)),
              QStringList({u"kari@example.no"_s, u"Fjordklinikken"_s}));
    EXPECT_EQ(TrayPanelModel::identityLines(SessionPhase::ready(withoutMail, org)),
              QStringList({u"user-2"_s, u"Fjordklinikken"_s}));
    for (const SessionPhase& phase : {SessionPhase::signingIn(), SessionPhase::startingRecording(), SessionPhase::finishing(),
                                      SessionPhase::recording(u"s"_s, u"i"_s)})
        EXPECT_TRUE(TrayPanelModel::identityLines(phase).isEmpty());
}

// identityLines() gets the phase alone, and only the ready phase is built with a user and an
// organisation. The account therefore disappears during a recording and returns with the next
// ready phase, with nothing remembered in between.
TEST(TrayPanel, NamesTheAccountInTheReadyPhaseOnlyThroughARecording)
{
    const Organisation org{u"org-1"_s, u"Fjordklinikken"_s, std::nullopt, std::nullopt};
    const UserProfile user{u"user-1"_s, u"kari@example.no"_s, u"Kari"_s};
    const QStringList account{u"kari@example.no"_s, u"Fjordklinikken"_s};
    struct Case {
        const char* name;
        SessionPhase phase;
        QStringList expected;
    };
    // Each phase follows the one before, as a session goes.
    const std::array cases{
        Case{"signing in", SessionPhase::signingIn(), {}},
        Case{"ready", SessionPhase::ready(user, org), account},
        Case{"starting", SessionPhase::startingRecording(), {}},
        Case{"recording", SessionPhase::recording(u"s"_s, u"i"_s), {}},
        Case{"finishing", SessionPhase::finishing(), {}},
        Case{"ready again", SessionPhase::ready(user, org), account},
        Case{"signed out", SessionPhase::signedOut(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrayPanelModel::identityLines(c.phase), c.expected);
    }
}

// The pinned routines are sorted by name first and cut to three afterwards. Cutting first would
// keep Dagsmøte, Ansettelse and Kundemøte and lose Budsjett, which belongs in second place.
TEST(TrayPanel, OffersTheFirstThreePinnedRoutinesByName)
{
    const auto routine = [](const char* id, const char* name) {
        // Names go through UTF-8 because some hold ø, which fromLatin1 would turn into two wrong
        // characters. The ids are plain ASCII.
        Routine r;
        r.id = QString::fromLatin1(id);
        r.name = QString::fromUtf8(name);
        return r;
    };
    const QList<Routine> routines{routine("d", "Dagsmøte"), routine("a", "Ansettelse"), routine("k", "Kundemøte"),
                                  routine("b", "Budsjett"), routine("x", "Ikke festet")};
    // The pinned id without a routine is skipped and leaves no empty button. The routine that is
    // not pinned stays out.
    const QList<Routine> buttons = TrayPanelModel::pinnedButtons(routines, {u"d"_s, u"a"_s, u"k"_s, u"b"_s, u"missing"_s});
    // An assertion that ends the test, because the lines below index into the list and would read
    // past its end if it were shorter.
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0].name, u"Ansettelse"_s);
    EXPECT_EQ(buttons[1].name, u"Budsjett"_s);
    EXPECT_EQ(buttons[2].name, u"Dagsmøte"_s);
    EXPECT_TRUE(TrayPanelModel::pinnedButtons({}, {u"d"_s}).isEmpty());
}

// The banner decides first: none gives an empty notice even with a session id, and a delivered
// routine is worded without any presentation. Only the notes banner looks at the presentation and
// the session.
TEST(TrayPanel, WordsTheLastRecordingNotice)
{
    using Kind = TrayPanelModel::Notice::Kind;
    const auto presentation = [](std::optional<PresentationState> state) {
        SessionPresentation p;
        p.state = state;
        return p;
    };
    struct Case {
        const char* name;
        PostRecordingBanner banner;
        std::optional<SessionPresentation> presentation;
        std::optional<QString> sessionID;
        TrayPanelModel::Notice notice;
    };
    // For notes, a session id without a state means the recording is still on its way, so it reads
    // "Lagrer". With neither known there is nothing to wait for, and it counts as saved. A paused
    // state on the server also reads "Lagrer", since the user has already stopped.
    const std::array cases{
        Case{"none", PostRecordingBanner::none(), std::nullopt, u"s"_s, {}},
        Case{"routine with folder",
             PostRecordingBanner::routineDelivered(u"Styre"_s),
             std::nullopt,
             std::nullopt,
             {Kind::routineDelivered, u"folder"_s, u"Siste opptak leveres til mappa Styre"_s}},
        Case{"routine without folder",
             PostRecordingBanner::routineDelivered(std::nullopt),
             std::nullopt,
             std::nullopt,
             {Kind::routineDelivered, u"folder"_s, u"Siste opptak leveres til rutinens mappe"_s}},
        Case{"nothing known",
             PostRecordingBanner::notes(),
             std::nullopt,
             std::nullopt,
             {Kind::notes, u"checkmark.circle"_s, u"Siste opptak er lagret"_s}},
        Case{"only the session",
             PostRecordingBanner::notes(),
             std::nullopt,
             u"s"_s,
             {Kind::notes, u"arrow.down.circle"_s, u"Lagrer"_s}},
        Case{"ready",
             PostRecordingBanner::notes(),
             presentation(PresentationState::ready),
             u"s"_s,
             {Kind::notes, u"checkmark.circle"_s, u"Siste opptak er lagret"_s}},
        Case{"still paused on the server",
             PostRecordingBanner::notes(),
             presentation(PresentationState::paused),
             u"s"_s,
             {Kind::notes, u"arrow.down.circle"_s, u"Lagrer"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrayPanelModel::notice(c.banner, c.presentation, c.sessionID), c.notice);
    }
    // The words for transcribing are left open here. What matters is that there are some and that
    // they differ from "Lagrer", so the user can see the work has moved on.
    const TrayPanelModel::Notice transcribing =
        TrayPanelModel::notice(PostRecordingBanner::notes(), presentation(PresentationState::transcribing), u"s"_s);
    EXPECT_EQ(transcribing.kind, Kind::notes);
    EXPECT_FALSE(transcribing.text.isEmpty());
    EXPECT_NE(transcribing.text, u"Lagrer"_s);

}

// Lost seconds are added after the usual sentence and swap the icon for a warning triangle. The
// kind stays the same, so the notice still belongs to its routine or notes. The last case shows
// that a loss alone does not bring up a notice.
TEST(TrayNotice, TellsOfTheLastRecordingsLostAudioBesideItsState)
{
    using Kind = TrayPanelModel::Notice::Kind;
    SessionPresentation ready;
    ready.state = PresentationState::ready;
    struct Case {
        const char* name;
        PostRecordingBanner banner;
        qint64 lost;
        TrayPanelModel::Notice notice;
    };
    // One second takes the singular "sekund", while 12 takes "sekunder". Zero leaves both text and
    // icon as they are without a loss.
    const std::array cases{
        Case{"nothing lost", PostRecordingBanner::notes(), 0, {Kind::notes, u"checkmark.circle"_s, u"Siste opptak er lagret"_s}},
        Case{"one second",
             PostRecordingBanner::notes(),
             1,
             {Kind::notes, u"exclamationmark.triangle"_s, u"Siste opptak er lagret \u2014 1 sekund lyd gikk tapt"_s}},
        Case{"several seconds",
             PostRecordingBanner::routineDelivered(u"Styre"_s),
             12,
             {Kind::routineDelivered, u"exclamationmark.triangle"_s,
              u"Siste opptak leveres til mappa Styre \u2014 12 sekunder lyd gikk tapt"_s}},
        // Once the user has followed the notice, or started anew, it is gone.
        Case{"no banner", PostRecordingBanner::none(), 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrayPanelModel::notice(c.banner, ready, u"s"_s, c.lost), c.notice);
    }
}

// Only the three states that wait for the user get a button. Settling, transcribing and paused
// give no title at all rather than an empty one, which lets the caller leave the button out.
TEST(RecordingBanner, OffersTheNeedsYouActionOnlyWhereItCounts)
{
    struct Case {
        PostStopWord word;
        std::optional<QString> action;
    };
    const std::array cases{
        Case{PostStopWord::settling(), std::nullopt},
        Case{PostStopWord::forState(PresentationState::transcribing), std::nullopt},
        Case{PostStopWord::forState(PresentationState::chooseTemplate), u"Velg mal"_s},
        Case{PostStopWord::forState(PresentationState::needsDetails), u"Fyll ut"_s},
        Case{PostStopWord::forState(PresentationState::readyToGenerate), u"Generer"_s},
        Case{PostStopWord::forState(PresentationState::paused), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action.value_or(u"none"_s).toStdString());
        EXPECT_EQ(RecordingBannerModel::actionTitle(c.word), c.action);
    }
}

// The stored choice is matched by the device's string id, not by its name, as both devices here
// share a name. An id that matches no connected device falls back to the label for the system
// default.
TEST(MicrophoneMenu, NamesTheChoiceOrTheSystemDefault)
{
    const std::vector<AudioInputDevice> devices{{1, u"usb-1"_s, u"USB-mikrofon"_s}, {2, u"usb-2"_s, u"USB-mikrofon"_s}};
    EXPECT_EQ(MicrophoneMenuModel::labelFor(std::nullopt, devices), u"Systemets standard"_s);
    EXPECT_EQ(MicrophoneMenuModel::labelFor(u"usb-2"_s, devices), u"USB-mikrofon"_s);
    EXPECT_EQ(MicrophoneMenuModel::labelFor(u"gone"_s, devices), u"Systemets standard"_s);
}

// Each test gets its own fixture, and so an empty settings file in a new temporary folder. No
// stored value leaks from one test to the next or into the user's own settings.
class PillSettingsTest : public ::testing::Test {
protected:
    // Must stay above defaults. Members are built in order of declaration, and defaults needs the
    // folder's path; in reverse order at the end, the folder is removed last.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(u"defaults.json"_s)};
};

// The match is exact and case sensitive: "Bottom" and unknown words read as top, just like an
// absent value. A damaged or foreign settings value thus still gives a usable placement.
TEST_F(PillSettingsTest, PlacementReadsOnlyTheExactRawValues)
{
    const std::array<std::pair<std::optional<QString>, PillPlacement>, 5> cases{{
        {std::nullopt, PillPlacement::top},
        {u"notch"_s, PillPlacement::notch},
        {u"bottom"_s, PillPlacement::bottom},
        {u"Bottom"_s, PillPlacement::top},
        {u"side"_s, PillPlacement::top},
    }};
    for (const auto& [stored, placement] : cases) {
        SCOPED_TRACE(stored.value_or(u"absent"_s).toStdString());
        // The cases share one settings store, so absent has to be made by removing the key.
        // Otherwise the value from the case before would still be there.
        if (stored)
            defaults.setValue(PillPlacementSettings::key, *stored);
        else
            defaults.remove(PillPlacementSettings::key);
        EXPECT_EQ(PillPlacementSettings(defaults).placement(), placement);
    }
}

// A stored notch is valid but is not among the choices. The picker therefore needs a shown name
// that is one of them, or no choice would be marked.
TEST_F(PillSettingsTest, OffersTheTopAndTheBottomAndShowsANotchAsTheTop)
{
    const QVariantList choices = PillPlacementSettings::choices();
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0].toMap().value(u"placement"_s), u"top"_s);
    EXPECT_EQ(choices[0].toMap().value(u"label"_s), u"Topp"_s);
    EXPECT_EQ(choices[1].toMap().value(u"placement"_s), u"bottom"_s);
    EXPECT_EQ(choices[1].toMap().value(u"label"_s), u"Bunn"_s);

    const std::array<std::pair<QString, QString>, 3> cases{{
        {u"notch"_s, u"top"_s},
        {u"top"_s, u"top"_s},
        {u"bottom"_s, u"bottom"_s},
    }};
    for (const auto& [stored, shown] : cases) {
        SCOPED_TRACE(stored.toStdString());
        defaults.setValue(PillPlacementSettings::key, stored);
        PillPlacementSettings settings(defaults);
        // Showing notch as top must not rewrite it. Opening the settings would otherwise change
        // the user's stored value without a choice being made.
        EXPECT_EQ(settings.shownPlacementName(), shown);
        // The stored value itself is kept.
        EXPECT_EQ(settings.placementName(), stored);
    }
}

// The input is the name of Qt's platform plugin. Wayland leaves placing and stacking to the
// compositor, and the plugin comes under several names with the same beginning, so the variants
// have to give the same answer as plain wayland.
TEST(FloatingWindowAbilities, OnlyX11AndQtsOwnPlatformsPlaceKeepAboveAndShowWithoutTheFocus)
{
    const FloatingWindowAbilities x11 = FloatingWindowAbilities::forPlatform(u"xcb");
    EXPECT_TRUE(x11.placesWindows);
    EXPECT_TRUE(x11.keepsAbove);
    EXPECT_TRUE(x11.showsWithoutFocus);
    EXPECT_TRUE(x11.placementTakesEffect());
    // The offscreen platform has no desktop at all but counts as fully able, so code run there
    // takes the same path as on X11.
    EXPECT_EQ(FloatingWindowAbilities::forPlatform(u"offscreen"), x11);
    for (const QString& wayland : {u"wayland"_s, u"wayland-egl"_s, u"wayland-xcomposite-glx"_s}) {
        SCOPED_TRACE(wayland.toStdString());
        const FloatingWindowAbilities abilities = FloatingWindowAbilities::forPlatform(wayland);
        EXPECT_FALSE(abilities.placesWindows);
        EXPECT_FALSE(abilities.keepsAbove);
        EXPECT_FALSE(abilities.showsWithoutFocus);
        EXPECT_FALSE(abilities.placementTakesEffect());
    }
}

// Two settings objects share one store but get different abilities, as when the same user signs in
// to another kind of desktop. The choices, the note and placementTakesEffect() must agree, so that
// the user sees either a picker or the reason for its absence.
TEST_F(PillSettingsTest, WhereThePlacementCannotTakeEffectOffersNoneAndSaysWhy)
{
    defaults.setValue(PillPlacementSettings::key, u"bottom"_s);
    PillPlacementSettings wayland(defaults, FloatingWindowAbilities::forPlatform(u"wayland"));
    EXPECT_FALSE(wayland.placementTakesEffect());
    EXPECT_TRUE(wayland.offeredChoices().isEmpty());
    const QString note = wayland.unavailableNote();
    EXPECT_EQ(note, PillPlacementSettings::noteFor(FloatingWindowAbilities::forPlatform(u"wayland")));
    // Plainly, in Norwegian: the desktop decides, the pill is not kept above
    // other programs, where it shows instead and where the recording always shows.
    for (const QString& words : {u"bestemmer selv hvor vinduer havner"_s, u"over andre programmer"_s,
                                 u"nederst i Orvane-vinduet"_s, u"banneret øverst i hovedvinduet"_s, u"systemkurven"_s})
        EXPECT_TRUE(note.contains(words)) << words.toStdString();
    // The stored choice is kept for a desktop where it takes effect.
    EXPECT_EQ(wayland.placementName(), u"bottom"_s);
    EXPECT_EQ(defaults.stringValue(PillPlacementSettings::key), u"bottom"_s);

    // The value stored before is untouched, so on X11 the full list is back and the note is empty.
    PillPlacementSettings x11(defaults, FloatingWindowAbilities::forPlatform(u"xcb"));
    EXPECT_TRUE(x11.placementTakesEffect());
    EXPECT_EQ(x11.offeredChoices(), PillPlacementSettings::choices());
    EXPECT_TRUE(x11.unavailableNote().isEmpty());
}

// Where the pill cannot float freely it is placed inside one of the program's windows.
// placedInWindow() gives the spot in that window's own coordinates, and holderAmong() picks the
// window.
TEST(FloatingPanelPopup, HangsAtTheBottomCentreOfTheWindowTheUserWorksIn)
{
    // x is (1000 - 180) / 2 = 410, and y is 700 - 30 - 12 = 658, with the same margin of 12 as at
    // the bottom of a screen. An odd remainder is rounded down: (600 - 181) / 2 gives 209.
    EXPECT_EQ(MeetingPromptCoordinator::placedInWindow(QSize(180, 30), QSize(1000, 700)), QPoint(410, 658));
    EXPECT_EQ(MeetingPromptCoordinator::placedInWindow(QSize(181, 30), QSize(600, 400)), QPoint(209, 358));

    // New windows are hidden until show() is called, which the steps below rely on. Creating them
    // requires a running QGuiApplication, even though no content is drawn.
    QWindow main;
    QWindow settings;
    QWindow tool;
    tool.setFlags(Qt::Tool);
    QWindow panel;
    panel.setFlags(MeetingPromptCoordinator::popupFlags);
    // The tool window and the panel come first on purpose. A search that took the first shown
    // window without looking at its kind would stop at one of them.
    const QList<QWindow*> windows{&tool, &panel, &main, &settings};
    // Nothing shown: nothing to hang from.
    EXPECT_EQ(MeetingPromptCoordinator::holderAmong(nullptr, windows, &panel), nullptr);
    tool.show();
    panel.show();
    // Having the focus is not enough: a tool window cannot hold the pill, and the panel cannot
    // hang from itself. With only those two shown, the answer is still null.
    EXPECT_EQ(MeetingPromptCoordinator::holderAmong(&tool, windows, &panel), nullptr);
    main.show();
    settings.show();
    // The focus window first; else the first shown ordinary window.
    EXPECT_EQ(MeetingPromptCoordinator::holderAmong(&settings, windows, &panel), &settings);
    // The panel itself has the focus here. It is passed over, and the search goes on through the
    // list to main.
    EXPECT_EQ(MeetingPromptCoordinator::holderAmong(&panel, windows, &panel), &main);
    EXPECT_EQ(MeetingPromptCoordinator::holderAmong(nullptr, windows, &panel), &main);
    main.hide();
    // A hidden window is skipped even though it comes first among the ordinary ones, as the pill
    // would vanish along with it.
    EXPECT_EQ(MeetingPromptCoordinator::holderAmong(nullptr, windows, &panel), &settings);
}

// Setting a value that already applies by default stores nothing and signals nothing. The settings
// file then holds only what the user has actually changed.
TEST_F(PillSettingsTest, WritesOnlyRealChanges)
{
    PillPlacementSettings placement(defaults);
    test::SignalCount placementChanges(&placement, &PillPlacementSettings::placementChanged);
    placement.setPlacement(PillPlacement::top);
    // stringValue() returns an optional, so this checks that nothing is stored, not that the text
    // is empty.
    EXPECT_FALSE(defaults.stringValue(PillPlacementSettings::key));
    placement.setPlacement(PillPlacement::bottom);
    EXPECT_EQ(defaults.stringValue(PillPlacementSettings::key), u"bottom"_s);
    // Two calls to setPlacement() but one signal, since the first did not change the placement.
    EXPECT_EQ(placementChanges.count(), 1);

    RecordingPillSettings pill(defaults);
    EXPECT_TRUE(pill.enabled());
    pill.setEnabled(true);
    // The pill is on without any stored value, and switching on what is already on must keep it
    // that way. The false stored further down is a real choice and has to be told apart from an
    // absent value.
    EXPECT_FALSE(defaults.boolValue(RecordingPillSettings::key));
    pill.setEnabled(false);
    EXPECT_EQ(defaults.boolValue(RecordingPillSettings::key), false);
    // A new object reads the store again, which shows that the choice was written there and not
    // just held in pill.
    EXPECT_FALSE(RecordingPillSettings(defaults).enabled());
}

} // namespace
} // namespace orvane
