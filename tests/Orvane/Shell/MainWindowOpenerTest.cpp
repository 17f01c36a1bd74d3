// The window opener's activation with its timers run by hand, and the tray
// icon's drawing.
#include "MainWindowOpener.h"
#include "StatusIcon.h"
#include "support/ViewShots.h"

#include <QDir>
#include <QPainter>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>

using namespace orvane;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The opener's delayed steps, run when the test says.
struct ManualTimers {
    // The delay is kept beside the action so that runNext() can hand it back: a test checks the
    // length of a wait without waiting.
    struct Pending {
        std::chrono::milliseconds delay;
        std::function<void()> action;
    };
    // In the order of scheduling, not of due time: a 150ms step queued after a 200ms one still
    // runs after it.
    std::deque<Pending> pending;

    // The returned function holds this object's address, so the timers must outlive the openers
    // that schedule through it. The QObject* is ignored: a queued step runs here even when the
    // opener behind it is gone.
    MainWindowOpener::Schedule schedule()
    {
        return [this](std::chrono::milliseconds delay, QObject*, std::function<void()> action) {
            pending.push_back({delay, std::move(action)});
        };
    }
    // Runs the oldest step; returns its delay.
    std::chrono::milliseconds runNext()
    {
        // The step leaves the queue before it runs, because its action may push the next step.
        // There must be one waiting: front() on an empty deque is undefined, so the tests count
        // their steps or look at pending first.
        Pending next = std::move(pending.front());
        pending.pop_front();
        next.action();
        return next.delay;
    }
};

// Four real windows of which one qualifies, and a desktop whose answers are plain functions. What
// the opener does ends up in the lists activated, opened and lines, which the tests compare.
struct MainWindowOpenerTest : ::testing::Test {
    MainWindowOpenerTest()
    {
        popup.setFlags(Qt::Popup);
        frameless.setFlags(Qt::Window | Qt::FramelessWindowHint);
        titled.setFlags(Qt::Window);
        // The window that should be chosen comes last. An opener that took the first entry, or the
        // first visible one, would pick hidden or popup and fail the tests.
        desktop.windows = [this] { return QList<QWindow*>{&hidden, &popup, &frameless, &titled}; };
        // Activation is recorded and not carried out, so a window brought forward twice is in the
        // list twice.
        desktop.activate = [this](QWindow* window) { activated << window; };
        // These two answers come back in the log line as active=true and key=true.
        desktop.isActive = [] { return true; };
        desktop.hasKeyWindow = [] { return true; };
        desktop.bundleIdentifier = u"orvane"_s;
        // hidden is left out on purpose. It has the flags of an ordinary window, so nothing but
        // its visibility keeps it from being chosen.
        for (QWindow* w : {&popup, &frameless, &titled})
            w->setVisible(true);
    }
    ~MainWindowOpenerTest() override
    {
        for (QWindow* w : {&popup, &frameless, &titled})
            w->setVisible(false);
    }

    // An opener with both of its optional actions set. A test that needs other answers from the
    // desktop changes the desktop first and then builds its opener.
    std::unique_ptr<MainWindowOpener> makeOpener()
    {
        auto opener = std::make_unique<MainWindowOpener>(desktop, timers.schedule());
        opener->openWindow = [this](const QString& id) { opened << id; };
        opener->log = [this](const QString& line) { lines << line; };
        return opener;
    }

    QWindow hidden;
    QWindow popup;
    QWindow frameless;
    QWindow titled;
    MainWindowOpener::Desktop desktop;
    ManualTimers timers;
    QList<QWindow*> activated;
    QStringList opened;
    QStringList lines;
};

// The opener starts as an accessory, and opening makes it regular. That change is the bounce: it
// brings a second activation 200ms after the first, and the log line follows 150ms later.
TEST_F(MainWindowOpenerTest, OpeningFromTheTrayActivatesTwiceAndLogsABounce)
{
    const auto opener = makeOpener();
    ASSERT_EQ(opener->activationPolicy(), MainWindowOpener::ActivationPolicy::accessory);

    opener->openMain(u"main"_s);
    EXPECT_EQ(opened, QStringList{u"main"_s});
    EXPECT_EQ(opener->activationPolicy(), MainWindowOpener::ActivationPolicy::regular);
    // The window is asked for at once, but bringing it forward waits for the first delayed step.
    EXPECT_TRUE(activated.isEmpty());

    EXPECT_EQ(timers.runNext(), 100ms);
    EXPECT_EQ(activated, QList<QWindow*>{&titled});
    EXPECT_EQ(timers.runNext(), 200ms);
    EXPECT_EQ(activated, (QList<QWindow*>{&titled, &titled}));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(timers.runNext(), 150ms);
    // policy=0 is the regular policy the opener has by now, and frontmost repeats the bundle
    // identifier set in the fixture.
    EXPECT_EQ(lines, QStringList{u"activation: bounced=true policy=0 active=true key=true menu=-1 frontmost=orvane"_s});
    EXPECT_TRUE(timers.pending.empty());
}

// Being regular already, the opener has no policy to change: the 200ms step drops out, and the
// delays are 100ms and then 150ms for the log line.
TEST_F(MainWindowOpenerTest, OpeningWhileRegularActivatesOnceWithoutABounce)
{
    const auto opener = makeOpener();
    opener->setActivationPolicy(MainWindowOpener::ActivationPolicy::regular);
    // Changed before the second opener is built, which is the one this test drives.
    desktop.isActive = [] { return false; };
    const auto inactive = std::make_unique<MainWindowOpener>(desktop, timers.schedule());
    inactive->setActivationPolicy(MainWindowOpener::ActivationPolicy::regular);
    inactive->log = [this](const QString& line) { lines << line; };

    inactive->openMain(u"setup"_s);
    EXPECT_EQ(timers.runNext(), 100ms);
    EXPECT_EQ(timers.runNext(), 150ms);
    EXPECT_EQ(activated.size(), 1);
    // With isActive answering false the line ends in frontmost=? although the desktop still has
    // its bundle identifier.
    EXPECT_EQ(lines, QStringList{u"activation: bounced=false policy=0 active=false key=true menu=-1 frontmost=?"_s});
    EXPECT_TRUE(timers.pending.empty());
}

// Both actions are left empty, and calling an empty std::function would throw, so the opener has
// to check them. The two steps are the two activations of a bounce.
TEST_F(MainWindowOpenerTest, WithoutAWindowActionOrALogTheActivationStillHappens)
{
    MainWindowOpener opener(desktop, timers.schedule());
    opener.openMain(u"main"_s);
    EXPECT_EQ(opener.activationPolicy(), MainWindowOpener::ActivationPolicy::regular);
    timers.runNext();
    timers.runNext();
    EXPECT_EQ(activated.size(), 2);
    // No log: no diagnostic line is scheduled.
    EXPECT_TRUE(timers.pending.empty());
}

// With titled hidden, what remains is an invisible window, a popup and a frameless one. The three
// steps still run their course: two find no window to activate, the third writes the log line.
TEST_F(MainWindowOpenerTest, OnlyAVisibleWindowWithATitleBarIsBroughtForward)
{
    titled.setVisible(false);
    const auto opener = makeOpener();
    EXPECT_EQ(opener->frontTitledWindow(), nullptr);
    opener->openMain(u"main"_s);
    timers.runNext();
    timers.runNext();
    EXPECT_TRUE(activated.isEmpty());
    timers.runNext();
    EXPECT_EQ(lines.size(), 1);
}

// A tray panel opened while a window is still being brought forward keeps
// the keyboard: the activations still due are dropped, whichever step is next.
TEST_F(MainWindowOpenerTest, APanelOpenedMeanwhileKeepsTheKeyboard)
{
    // With 0 the panel opens before the first activation, with 1 between the first and the second.
    // The expected count is the same number: what ran before the panel stays, and nothing is added
    // after it.
    for (const int stepsBeforeThePanel : {0, 1}) {
        SCOPED_TRACE(stepsBeforeThePanel);
        // Both rounds share one fixture, so the list has to start empty again.
        activated.clear();
        const auto opener = makeOpener();
        opener->openMain(u"main"_s);
        for (int step = 0; step < stepsBeforeThePanel; ++step)
            timers.runNext();
        // The steps stay in the queue, which belongs to the test. They still run in the loop
        // below, but must find that their activation was dropped.
        opener->dropPendingActivations();
        while (!timers.pending.empty())
            timers.runNext();
        EXPECT_EQ(activated.size(), stepsBeforeThePanel);

        // A later opening is brought forward as always.
        opener->activateAfterOpening(false);
        timers.runNext();
        EXPECT_EQ(activated.size(), stepsBeforeThePanel + 1);
        while (!timers.pending.empty())
            timers.runNext();
    }
}

// The queued step outlives its opener, and the timers run it regardless. It has to notice that the
// opener is gone, touch nothing of it, and neither schedule a further step nor log.
TEST_F(MainWindowOpenerTest, AnOpenerGoneBeforeItsDelayedStepsEndsQuietly)
{
    auto opener = makeOpener();
    opener->openMain(u"main"_s);
    opener.reset();
    timers.runNext();
    EXPECT_TRUE(timers.pending.empty());
    EXPECT_TRUE(lines.isEmpty());
}

// The mark's box keeps its proportions and sits in the middle.
TEST(StatusIcon, TheMarkFitsItsBoxByTheNarrowerSideAndIsCentred)
{
    // The space given to the mark, and the box expected inside it.
    struct Case {
        QRectF rect;
        QRectF box;
    };
    // Width over height, about 1.036: the mark is slightly wider than tall.
    const qreal ratio = 79.25 / 76.5;
    // In the 15 by 15 square the width decides: the height is 15 / 1.036 = 14.48 and the top 9 -
    // 7.24 = 1.76. In 200 by 20 the height decides: 20.72 wide, starting at 89.64. In 20 by 200
    // the width decides again: 19.31 high, starting at 90.35.
    for (const Case& c : std::array{Case{QRectF(1.5, 1.5, 15, 15), QRectF(1.5, 9 - 7.5 / ratio, 15, 15 / ratio)},
                                    Case{QRectF(0, 0, 200, 20), QRectF(100 - 10 * ratio, 0, 20 * ratio, 20)},
                                    Case{QRectF(0, 0, 20, 200), QRectF(0, 100 - 10 / ratio, 20, 20 / ratio)}}) {
        SCOPED_TRACE(c.rect.width());
        const QRectF box = StatusIcon::fittedMarkBox(c.rect);
        EXPECT_NEAR(box.left(), c.box.left(), 1e-9);
        EXPECT_NEAR(box.top(), c.box.top(), 1e-9);
        EXPECT_NEAR(box.width(), c.box.width(), 1e-9);
        EXPECT_NEAR(box.height(), c.box.height(), 1e-9);
        // The outline stays inside its box.
        const QRectF outline = StatusIcon::markPath(c.rect).boundingRect();
        // The margin of a millionth takes up rounding in the path. A path with nothing in it fails
        // too, since contains() refuses a null rectangle.
        EXPECT_TRUE(box.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(outline));
    }
    // 18 by 18 points: about 15 by 14.5.
    const QRectF icon = StatusIcon::fittedMarkBox(QRectF(0, 0, 18, 18).adjusted(1.5, 1.5, -1.5, -1.5));
    EXPECT_NEAR(icon.width(), 15, 1e-9);
    EXPECT_NEAR(icon.height(), 14.48, 0.01);
}

// Where the drawing put any paint.
QRect paintedArea(const QImage& image)
{
    // Starts as a null rectangle, and uniting with that gives the other one unchanged. An image
    // without paint therefore returns a null rectangle.
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                area |= QRect(x, y, 1, 1);
    return area;
}

// An exact match, alpha included. Smoothed edge pixels are mixtures and do not count, so an opaque
// colour is found just where a pixel is wholly covered by it.
bool holds(const QImage& image, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour.rgba())
                return true;
    return false;
}

TEST(StatusIcon, EachRecordingStateHasItsColourAndThePauseBarsAreCentred)
{
    const QColor dark(0x1C, 0x1C, 0x1E);
    struct Case {
        StatusIndicator indicator;
        StatusIcon::Ink ink;
    };
    // The fill tells the states apart, while the halo is the same dark ink for all four.
    for (const Case& c : std::array{Case{StatusIndicator::idle, {QColor(Qt::white), dark}},
                                    Case{StatusIndicator::working, {QColor(0x0A, 0x84, 0xFF), dark}},
                                    Case{StatusIndicator::recording, {QColor(0xFF, 0x3B, 0x30), dark}},
                                    Case{StatusIndicator::paused, {QColor(0xFF, 0xCC, 0x00), dark}}}) {
        SCOPED_TRACE(int(c.indicator));
        EXPECT_EQ(StatusIcon::ink(c.indicator), c.ink);
        const QImage image = StatusIcon::image(c.indicator, 36);
        EXPECT_TRUE(holds(image, c.ink.fill));
        EXPECT_TRUE(holds(image, c.ink.halo));
        // The 36 columns run from 0 to 35 and QRect::right() is the last painted one, so the right
        // margin is 35 - right(). Paint from 3 to 32 leaves 3 on both sides.
        const QRect area = paintedArea(image);
        // Centred: equal margins on both sides, within a pixel of smoothing.
        EXPECT_LE(std::abs(area.left() - (35 - area.right())), 1);
        EXPECT_LE(std::abs(area.top() - (35 - area.bottom())), 1);
    }
    // The bars: 0.14 wide each with a 0.09 gap, 0.56 high, and the halo
    // around them, within a pixel of smoothing on either side.
    const qreal halo = StatusIcon::haloWidth * 100 / StatusIcon::designSize;
    const QRect bars = paintedArea(StatusIcon::image(StatusIndicator::paused, 100));
    // Two bars of 14 and a gap of 9 make 37 pixels, and the halo adds its width on both sides.
    EXPECT_NEAR(bars.width(), 37 + 2 * halo, 2);
    EXPECT_NEAR(bars.height(), 56 + 2 * halo, 2);
    EXPECT_FALSE(StatusIcon::icon(StatusIndicator::idle).isNull());
}

// Relative luminance from sRGB: 0 for black, 1 for white. The channels are made linear before they
// are weighted, so a middle grey of 128 gives about 0.22 and not 0.5.
qreal luminance(QRgb pixel)
{
    const auto channel = [](int value) {
        const qreal v = value / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

// The lighter over the darker, so the order of the arguments does not matter. It runs from 1 for
// equal colours to 1.05 / 0.05 = 21 for black on white; the 0.05 also keeps black from dividing by
// zero.
qreal contrast(QRgb a, QRgb b)
{
    const qreal first = luminance(a);
    const qreal second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The icon as the tray shows it: drawn over the panel's colour, whatever the
// application's own scheme. On every panel a good part of what it paints (the
// fill or the halo around it) stands out at 3:1, the contrast a graphic
// needs; a glyph in one ink alone would vanish on a panel of that ink.
TEST(StatusIcon, EveryStateReadsOnLightAndDarkPanels)
{
    struct Panel {
        const char* name;
        QColor colour;
    };
    const std::array panels{
        Panel{"white", QColor(Qt::white)},          Panel{"light grey", QColor(0xEF, 0xF0, 0xF1)},
        Panel{"warm light", QColor(0xF6, 0xF5, 0xF4)}, Panel{"dark grey", QColor(0x31, 0x36, 0x3B)},
        Panel{"charcoal", QColor(0x2B, 0x2B, 0x2B)},   Panel{"black", QColor(Qt::black)},
    };
    for (const StatusIndicator indicator :
         {StatusIndicator::idle, StatusIndicator::working, StatusIndicator::recording, StatusIndicator::paused}) {
        for (const int pixels : {16, 22, 32}) {
            const QImage icon = StatusIcon::image(indicator, pixels);
            for (const Panel& panel : panels) {
                SCOPED_TRACE(testing::Message() << "state " << int(indicator) << ", " << pixels << " px, on " << panel.name);
                // The icon is blended onto an opaque panel first. Its own pixels may be half
                // transparent, and their contrast depends on what lies behind them.
                QImage shown(icon.size(), QImage::Format_ARGB32_Premultiplied);
                shown.fill(panel.colour);
                QPainter painter(&shown);
                painter.drawImage(0, 0, icon);
                painter.end();
                int painted = 0;
                int standingOut = 0;
                for (int y = 0; y < icon.height(); ++y)
                    for (int x = 0; x < icon.width(); ++x) {
                        // Pixels less than half opaque are the smoothing at the edges. They take
                        // most of their colour from the panel and would water down the count.
                        if (qAlpha(icon.pixel(x, y)) < 128)
                            continue;
                        ++painted;
                        if (contrast(shown.pixel(x, y), panel.colour.rgb()) >= 3)
                            ++standingOut;
                    }
                // Without this an empty icon would pass, because 0 >= 0 holds in the next check.
                ASSERT_GT(painted, 0);
                // At least a third of the painted pixels, written without a division: of 90
                // painted, 30 must stand out.
                EXPECT_GE(3 * standingOut, painted) << standingOut << " of " << painted;
            }
        }
    }
}

// A sheet for people to look at: each state at 22 pixels on each panel,
// enlarged fourfold without smoothing; build/screens/tray-icon-panels.png.
TEST(StatusIcon, WritesASheetOfTheStatesOnLightAndDarkPanels)
{
    const std::array panels{QColor(Qt::white), QColor(0xEF, 0xF0, 0xF1), QColor(0x31, 0x36, 0x3B), QColor(Qt::black)};
    const std::array states{StatusIndicator::idle, StatusIndicator::working, StatusIndicator::recording, StatusIndicator::paused};
    // 22 pixels of icon and 4 on either side, which is the offset used in drawImage() below.
    constexpr int cell = 30;
    // A new QImage holds arbitrary pixels. It needs no clearing here, because the filled rows
    // cover the 120 by 120 sheet completely.
    QImage sheet(cell * int(states.size()), cell * int(panels.size()), QImage::Format_ARGB32);
    QPainter painter(&sheet);
    for (std::size_t row = 0; row < panels.size(); ++row) {
        painter.fillRect(QRect(0, int(row) * cell, sheet.width(), cell), panels[row]);
        for (std::size_t column = 0; column < states.size(); ++column)
            painter.drawImage(int(column) * cell + 4, int(row) * cell + 4, StatusIcon::image(states[column], 22));
    }
    painter.end();
    const QString file = QDir(test::screensDirectory()).filePath(u"tray-icon-panels.png"_s);
    // save() does not create directories, so this one has to exist first.
    ASSERT_TRUE(QDir().mkpath(test::screensDirectory()));
    EXPECT_TRUE(sheet.scaled(sheet.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(file));
}

} // namespace
