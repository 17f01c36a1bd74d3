/*
 * Checks how an appearance choice, together with the colour scheme the desktop reports, becomes
 * the application's palette. The palette belongs to the whole process, so the fixture clears it
 * before and after each of its tests, and shown() reads it back as cleared, light or dark. The
 * tests pass the desktop's scheme in as a number, or as nullopt for no answer. The last one goes
 * through AppearanceSettings to cover the stored choice as well.
 */
#include "OrvaneDesktopAppCore/DesktopAppearanceApplier.h"

#include "OrvanePlatform/UserDefaults.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;

namespace {

using Appearance = AppearanceSettings::Appearance;

// "cleared" means that no palette of the application's own is set. It is kept apart from "light"
// although the platform's palette may look light too.
enum class Shown { cleared, light, dark };

// Runs on the application object of the test main.
class DesktopAppearanceApplierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
        // Clears first, so that the palette remembered on the next line is the platform's and not
        // one set earlier.
        DesktopAppearanceApplier::apply(Appearance::system, std::nullopt);
        platformPalette = QGuiApplication::palette();
    }
    void TearDown() override { DesktopAppearanceApplier::apply(Appearance::system, std::nullopt); }

    Shown shown() const
    {
        const QPalette palette = QGuiApplication::palette();
        // Qt sets this attribute while the application has a palette of its own. Colours alone
        // could not tell an explicit light palette from a similar platform one.
        const bool explicitPalette = QCoreApplication::testAttribute(Qt::AA_SetPalette);
        if (!explicitPalette && palette == platformPalette)
            return Shown::cleared;
        const QColor window = palette.color(QPalette::Window);
        if (explicitPalette && window == DesktopAppearanceApplier::darkPalette().color(QPalette::Window))
            return Shown::dark;
        if (explicitPalette && window == DesktopAppearanceApplier::lightPalette().color(QPalette::Window))
            return Shown::light;
        // The failure is already recorded here, so the value returned next cannot make the test
        // pass, even where "cleared" is expected.
        ADD_FAILURE() << "the application shows a palette of no appearance";
        return Shown::cleared;
    }

    QPalette platformPalette;
};

} // namespace

TEST(DesktopAppearanceApplier, OnlySystemLeavesTheChoiceToTheDesktop)
{
    EXPECT_EQ(DesktopAppearanceApplier::explicitScheme(Appearance::system), std::nullopt);
    EXPECT_EQ(DesktopAppearanceApplier::explicitScheme(Appearance::light), DesktopAppearanceApplier::Scheme::light);
    EXPECT_EQ(DesktopAppearanceApplier::explicitScheme(Appearance::dark), DesktopAppearanceApplier::Scheme::dark);
}

TEST_F(DesktopAppearanceApplierTest, SetsTheApplicationPaletteOfEachChoice)
{
    using Scheme = DesktopAppearanceApplier::Scheme;
    struct Case {
        const char* name;
        // Applied first and chosen to show something other than the expected result, so a case
        // cannot pass on what was there before.
        Appearance before;
        Appearance appearance;
        // As the case names tell: 0 is no preference, 1 prefers dark, 2 prefers light, and nullopt
        // stands for no portal.
        std::optional<quint32> desktopScheme;
        // "system" sets a palette only for a desktop that prefers dark; with a light one it
        // clears, and the scheme is light all the same.
        Shown shown;
        // What the design tokens then follow; the offscreen platform's own
        // palette is light.
        Scheme scheme;
    };
    const std::array cases{
        Case{"dark", Appearance::system, Appearance::dark, std::nullopt, Shown::dark, Scheme::dark},
        // An explicit choice ignores the desktop's preference.
        Case{"dark on a light desktop", Appearance::light, Appearance::dark, 2u, Shown::dark, Scheme::dark},
        Case{"light on a dark desktop", Appearance::dark, Appearance::light, 1u, Shown::light, Scheme::light},
        // "system" clears what an explicit choice set.
        Case{"system without a portal", Appearance::dark, Appearance::system, std::nullopt, Shown::cleared, Scheme::light},
        Case{"system, no preference", Appearance::light, Appearance::system, 0u, Shown::cleared, Scheme::light},
        Case{"system, desktop prefers light", Appearance::dark, Appearance::system, 2u, Shown::cleared, Scheme::light},
        Case{"system, desktop prefers dark", Appearance::light, Appearance::system, 1u, Shown::dark, Scheme::dark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopAppearanceApplier::apply(c.before, c.desktopScheme);
        EXPECT_EQ(DesktopAppearanceApplier::apply(c.appearance, c.desktopScheme), c.scheme);
        EXPECT_EQ(shown(), c.shown);
    }
}

TEST_F(DesktopAppearanceApplierTest, TheSettingsApplyTheStoredChoiceAndEveryChange)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    {
        // The block ends the first settings object before the second is built on the same
        // defaults, as between two launches. The last choice made in it, light, is the one that
        // must survive.
        AppearanceSettings first(defaults, [](Appearance a) { DesktopAppearanceApplier::apply(a, std::nullopt); });
        first.setAppearance(Appearance::dark);
        EXPECT_EQ(shown(), Shown::dark);
        first.setAppearance(Appearance::system);
        EXPECT_EQ(shown(), Shown::cleared);
        first.setAppearance(Appearance::light);
    }
    // Removes the light palette, so that the light seen at the end can come only from the stored
    // choice.
    DesktopAppearanceApplier::apply(Appearance::system, std::nullopt);

    // At the next launch the stored choice applies again.
    AppearanceSettings next(defaults, [](Appearance a) { DesktopAppearanceApplier::apply(a, std::nullopt); });
    // Building the settings applies nothing yet; that takes the explicit call below.
    EXPECT_EQ(shown(), Shown::cleared);
    next.applyCurrentAppearance();
    EXPECT_EQ(shown(), Shown::light);
}
