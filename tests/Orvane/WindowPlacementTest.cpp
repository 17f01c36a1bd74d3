// Where the application's windows open: inside the free part of the screen,
// and the main window where the user left it in the previous run. The rules
// by themselves, then the application's windows on the test session's X
// server.
#include "OrvaneApplication.h"
#include "WindowPlacement.h"

#include "SignIn/SignInViewRig.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace orvane;
using namespace orvane::test;

namespace {

// Checks first the placement rules, which work on plain rectangles and need no window, then the
// application that uses them. The application test runs several lives of the application over the
// same model and the same stored defaults: each call to made() ends one and starts the next, so a
// geometry saved by one is what the next reads. The saved geometry is tied to the moment a window
// opens, which lets the test replace it between start and opening.
TEST(WindowPlacement, CentresAWindowInTheFreeAreaAndShrinksOneThatDoesNotFit)
{
    const QRect area(0, 0, 1920, 1048);
    // Half the space left over on each axis: (1920 - 960) / 2 = 480 and (1048 - 640) / 2 = 204.
    EXPECT_EQ(WindowPlacement::centred(QSize(960, 640), area), QRect(480, 204, 960, 640));
    // The area's own origin is added: 1920 + 160 = 2080 and 24 + 68 = 92.
    EXPECT_EQ(WindowPlacement::centred(QSize(960, 640), QRect(1920, 24, 1280, 776)), QRect(2080, 92, 960, 640));
    // The height of 1200 is cut to 768, which leaves no space above; the width fits and is still
    // centred, at 160.
    EXPECT_EQ(WindowPlacement::centred(QSize(960, 1200), QRect(0, 0, 1280, 768)), QRect(160, 0, 960, 768));
}

TEST(WindowPlacement, BringsASavedGeometryBackInsideTheScreenItWasOn)
{
    const QList<QRect> screens{QRect(0, 0, 1920, 1048), QRect(1920, 0, 1280, 1024)};
    const QSize minimum(680, 440);
    struct Case {
        const char* name;
        QRect saved;
        std::optional<QRect> expected;
    };
    // A window is moved only as far as needed: 1048 - 640 = 408 for the bottom edge, 1920 - 960 =
    // 960 for the right one. The window at x 1400 lies 520 wide on the first screen and 440 on the
    // second, so it belongs to the first. The one at 2000 belongs to the second, whose height
    // gives 1024 - 640 = 384. The screens end at x 3200, so 4000 touches neither.
    const std::array cases{
        Case{"inside stays", QRect(100, 80, 960, 640), QRect(100, 80, 960, 640)},
        Case{"below the edge moves up", QRect(960, 455, 960, 640), QRect(960, 408, 960, 640)},
        Case{"past the right edge moves left", QRect(1400, 100, 960, 640), QRect(960, 100, 960, 640)},
        Case{"mostly on the second screen stays there", QRect(2000, 900, 960, 640), QRect(2000, 384, 960, 640)},
        Case{"larger than the screen shrinks to it", QRect(-20, -20, 2400, 1400), QRect(0, 0, 1920, 1048)},
        Case{"on a screen that has gone", QRect(4000, 100, 960, 640), std::nullopt},
        Case{"empty", QRect(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPlacement::restored(c.saved, minimum, screens), c.expected);
    }
}

TEST(WindowPlacement, ReadsBackOnlyWhatItStored)
{
    const QRect geometry(-40, 30, 900, 600);
    // A negative position is valid, as a window may stick out of the screen, and must survive the
    // round trip.
    EXPECT_EQ(WindowPlacement::fromStored(WindowPlacement::stored(geometry)), geometry);
    EXPECT_EQ(WindowPlacement::fromStored({}), std::nullopt);
    // Each value has to be a number, and the next line shows that a width of zero is refused too.
    EXPECT_EQ(WindowPlacement::fromStored({{u"x"_s, 1}, {u"y"_s, 2}, {u"width"_s, u"wide"_s}, {u"height"_s, 3}}), std::nullopt);
    EXPECT_EQ(WindowPlacement::fromStored({{u"x"_s, 1}, {u"y"_s, 2}, {u"width"_s, 0}, {u"height"_s, 3}}), std::nullopt);
}

struct WindowPlacementApplicationTest : SignInViewRig {
    // The application goes before the base class takes down the model and the defaults it was made
    // with.
    ~WindowPlacementApplicationTest() override { application.reset(); }

    OrvaneApplication& made(AppViewModel& model)
    {
        // Ends the old application before the new one is built. Assignment alone would build the
        // new one first, and the old one's geometry would be saved too late.
        application.reset();
        OrvaneApplication::Options options;
        options.onboardingCompleted = [] { return true; };
        options.showTray = false;
        application = std::make_unique<OrvaneApplication>(model, rig.defaults, std::move(options));
        EXPECT_TRUE(application->isValid());
        return *application;
    }

    QQuickWindow* opened(const QString& windowID)
    {
        application->opener().openMain(windowID);
        QQuickWindow* window = application->window(windowID);
        // EXPECT, because ASSERT cannot be used in a function that returns a value; callers
        // therefore check the pointer themselves.
        EXPECT_TRUE(window && QTest::qWaitForWindowExposed(window));
        return window;
    }

    static QRect freeArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    std::unique_ptr<OrvaneApplication> application;
};

TEST_F(WindowPlacementApplicationTest, TheMainWindowComesBackWhereItWasAndEveryWindowOpensOnTheScreen)
{
    AppViewModel& model = launched();
    made(model);
    QQuickWindow* main = opened(OrvaneApplication::mainWindowID);
    ASSERT_TRUE(main);
    EXPECT_TRUE(freeArea().contains(main->geometry())) << main->x() << ',' << main->y();
    QQuickWindow* settings = opened(OrvaneApplication::settingsWindowID);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(freeArea().contains(settings->geometry())) << settings->x() << ',' << settings->y();

    // Moved and resized, then closed: the next run opens it there.
    const QRect moved(freeArea().x() + 70, freeArea().y() + 90, 1000, 700);
    main->setGeometry(moved);
    // The window system applies a geometry in its own time, so closing earlier could save the old
    // one.
    ASSERT_TRUE(waitUntil([&] { return main->geometry() == moved; }, 10s));
    main->close();
    made(model);
    main = opened(OrvaneApplication::mainWindowID);
    ASSERT_TRUE(main);
    EXPECT_EQ(main->geometry(), moved);

    // Quitting with it open keeps it too; a place off the screen now (a
    // screen that went) opens in the middle of this one instead.
    const QRect elsewhere(moved.translated(40, 30));
    // Differs from the geometry already saved, so a leftover value cannot pass the check below.
    main->setGeometry(elsewhere);
    ASSERT_TRUE(waitUntil([&] { return main->geometry() == elsewhere; }, 10s));
    made(model);
    // Read before the main window is opened again, so this is what the ended application wrote.
    EXPECT_EQ(WindowPlacement::fromStored(rig.defaults.objectValue(OrvaneApplication::mainWindowGeometryKey).value()),
              elsewhere);
    // Replaced after the start but before the opening, which is when the place is looked up.
    rig.defaults.setValue(OrvaneApplication::mainWindowGeometryKey,
                          WindowPlacement::stored(QRect(freeArea().right() + 4000, 100, 1000, 700)));
    main = opened(OrvaneApplication::mainWindowID);
    ASSERT_TRUE(main);
    EXPECT_TRUE(freeArea().contains(main->geometry())) << main->x() << ',' << main->y();
}

} // namespace
