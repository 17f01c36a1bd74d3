// The window opener's activation with its timers run by hand, and the tray
// icon's drawing.
#include "MainWindowOpener.h"
#include "StatusIcon.h"

#include <QPainter>
#include <QWindow>

#include <gtest/gtest.h>

#include <deque>

using namespace orvane;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The opener's delayed steps, run when the test says.
struct ManualTimers {
    struct Pending {
        std::chrono::milliseconds delay;
        std::function<void()> action;
    };
    std::deque<Pending> pending;

    MainWindowOpener::Schedule schedule()
    {
        return [this](std::chrono::milliseconds delay, QObject*, std::function<void()> action) {
            pending.push_back({delay, std::move(action)});
        };
    }
    // Runs the oldest step; returns its delay.
    std::chrono::milliseconds runNext()
    {
        Pending next = std::move(pending.front());
        pending.pop_front();
        next.action();
        return next.delay;
    }
};

struct MainWindowOpenerTest : ::testing::Test {
    MainWindowOpenerTest()
    {
        popup.setFlags(Qt::Popup);
        frameless.setFlags(Qt::Window | Qt::FramelessWindowHint);
        titled.setFlags(Qt::Window);
        desktop.windows = [this] { return QList<QWindow*>{&hidden, &popup, &frameless, &titled}; };
        desktop.activate = [this](QWindow* window) { activated << window; };
        desktop.isActive = [] { return true; };
        desktop.hasKeyWindow = [] { return true; };
        desktop.bundleIdentifier = u"orvane"_s;
        for (QWindow* w : {&popup, &frameless, &titled})
            w->setVisible(true);
    }
    ~MainWindowOpenerTest() override
    {
        for (QWindow* w : {&popup, &frameless, &titled})
            w->setVisible(false);
    }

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

TEST_F(MainWindowOpenerTest, OpeningFromTheTrayActivatesTwiceAndLogsABounce)
{
    const auto opener = makeOpener();
    ASSERT_EQ(opener->activationPolicy(), MainWindowOpener::ActivationPolicy::accessory);

    opener->openMain(u"main"_s);
    EXPECT_EQ(opened, QStringList{u"main"_s});
    EXPECT_EQ(opener->activationPolicy(), MainWindowOpener::ActivationPolicy::regular);
    EXPECT_TRUE(activated.isEmpty());

    EXPECT_EQ(timers.runNext(), 100ms);
    EXPECT_EQ(activated, QList<QWindow*>{&titled});
    EXPECT_EQ(timers.runNext(), 200ms);
    EXPECT_EQ(activated, (QList<QWindow*>{&titled, &titled}));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(timers.runNext(), 150ms);
    EXPECT_EQ(lines, QStringList{u"activation: bounced=true policy=0 active=true key=true menu=-1 frontmost=orvane"_s});
    EXPECT_TRUE(timers.pending.empty());
}

TEST_F(MainWindowOpenerTest, OpeningWhileRegularActivatesOnceWithoutABounce)
{
    const auto opener = makeOpener();
    opener->setActivationPolicy(MainWindowOpener::ActivationPolicy::regular);
    desktop.isActive = [] { return false; };
    const auto inactive = std::make_unique<MainWindowOpener>(desktop, timers.schedule());
    inactive->setActivationPolicy(MainWindowOpener::ActivationPolicy::regular);
    inactive->log = [this](const QString& line) { lines << line; };

    inactive->openMain(u"setup"_s);
    EXPECT_EQ(timers.runNext(), 100ms);
    EXPECT_EQ(timers.runNext(), 150ms);
    EXPECT_EQ(activated.size(), 1);
    EXPECT_EQ(lines, QStringList{u"activation: bounced=false policy=0 active=false key=true menu=-1 frontmost=?"_s});
    EXPECT_TRUE(timers.pending.empty());
}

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
    struct Case {
        QRectF rect;
        QRectF box;
    };
    const qreal ratio = 79.25 / 76.5;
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
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                area |= QRect(x, y, 1, 1);
    return area;
}

QColor strongestColour(const QImage& image)
{
    QColor strongest;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                return QColor::fromRgb(image.pixel(x, y));
    return strongest;
}

TEST(StatusIcon, EachRecordingStateHasItsColourAndThePauseBarsAreCentred)
{
    const QColor idle(Qt::black);
    struct Case {
        StatusIndicator indicator;
        QColor colour;
    };
    for (const Case& c : std::array{Case{StatusIndicator::idle, idle}, Case{StatusIndicator::working, QColor(0x0A, 0x84, 0xFF)},
                                    Case{StatusIndicator::recording, QColor(0xFF, 0x3B, 0x30)},
                                    Case{StatusIndicator::paused, QColor(0xFF, 0xCC, 0x00)}}) {
        SCOPED_TRACE(int(c.indicator));
        const QImage image = StatusIcon::image(c.indicator, 36, idle);
        EXPECT_EQ(strongestColour(image), c.colour);
        const QRect area = paintedArea(image);
        // Centred: equal margins on both sides, within a pixel of smoothing.
        EXPECT_LE(std::abs(area.left() - (35 - area.right())), 1);
        EXPECT_LE(std::abs(area.top() - (35 - area.bottom())), 1);
    }
    // The bars: 0.14 wide each with a 0.09 gap, 0.56 high.
    const QRect bars = paintedArea(StatusIcon::image(StatusIndicator::paused, 100, idle));
    EXPECT_NEAR(bars.width(), 37, 1);
    EXPECT_NEAR(bars.height(), 56, 1);
    EXPECT_FALSE(StatusIcon::icon(StatusIndicator::idle, idle).isNull());
}

} // namespace
