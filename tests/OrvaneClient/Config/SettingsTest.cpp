/*
 * Checks how stored user choices are read, written and passed on. Both settings classes work on a
 * defaults store whose file lives in a temporary folder, so a test can plant a raw value, build
 * the settings object over it and compare what the getters return. Later assignments are followed
 * in three places: the stored key, the Qt signal and the collaborator, which is an applier
 * callback for the appearance and an OfflineSimulation for the developer switches. Loading and
 * assigning are tested apart, because loading must not write or call the applier.
 */
#include "OrvaneClient/Config/AppearanceSettings.h"
#include "OrvaneClient/Config/DebugSettings.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvanePlatform/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using Appearance = AppearanceSettings::Appearance;

namespace {
// Members are built in the order they are declared, so folder has to come before defaults, which
// takes its path from it. GoogleTest builds a new fixture for each test, so no stored key leaks
// from one test into the next.
struct SettingsFixture : ::testing::Test {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    // Written out here instead of taken from the class, so a changed key, which would lose the
    // choice users have stored, fails the tests.
    const QString appearanceKey = OrvaneBrand::bundleIdentifier() + QStringLiteral(".appearance");
};
} // namespace

TEST_F(SettingsFixture, StoredAppearanceLoadsWithoutBeingApplied)
{
    struct Case {
        QVariant stored;
        Appearance expected;
    };
    // Matching is exact: "Dark" with a capital letter, an unknown word and a bool give system,
    // just like a missing value.
    const std::array cases{
        Case{QVariant(), Appearance::system},
        Case{QStringLiteral("dark"), Appearance::dark},
        Case{QStringLiteral("light"), Appearance::light},
        Case{QStringLiteral("system"), Appearance::system},
        Case{QStringLiteral("Dark"), Appearance::system},
        Case{QStringLiteral("sepia"), Appearance::system},
        Case{true, Appearance::system},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // Stored before the settings object is built, and over the value of the previous row.
        defaults.setValue(appearanceKey, c.stored);
        int applied = 0;
        // The callback only counts. Building the object and reading it must leave the count at 0,
        // so applying a loaded appearance takes a separate call to applyCurrentAppearance.
        const AppearanceSettings settings(defaults, [&](Appearance) { ++applied; });
        EXPECT_EQ(settings.appearance(), c.expected);
        EXPECT_EQ(applied, 0);
    }
    EXPECT_EQ(AppearanceSettings::allAppearances(), (QList{Appearance::system, Appearance::light, Appearance::dark}));
    EXPECT_EQ(AppearanceSettings::label(Appearance::system), QStringLiteral("System"));
    EXPECT_EQ(AppearanceSettings::label(Appearance::light), QStringLiteral("Lyst"));
    EXPECT_EQ(AppearanceSettings::label(Appearance::dark), QStringLiteral("Mørkt"));
}

TEST_F(SettingsFixture, EveryAssignmentStoresAndAppliesButOnlyChangesNotify)
{
    QList<Appearance> applied;
    AppearanceSettings settings(defaults, [&](Appearance a) { applied << a; });
    int changes = 0;
    QObject::connect(&settings, &AppearanceSettings::appearanceChanged, [&] { ++changes; });

    settings.setAppearance(Appearance::dark);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(defaults.stringValue(appearanceKey), QStringLiteral("dark"));

    // With the key gone, the next check can only pass if the second assignment writes. Otherwise
    // the "dark" from the first one would still be there.
    defaults.remove(appearanceKey);
    settings.setAppearance(Appearance::dark);
    EXPECT_EQ(changes, 1) << "re-selecting is not a change";
    EXPECT_EQ(defaults.stringValue(appearanceKey), QStringLiteral("dark")) << "but the key is written again";

    settings.applyCurrentAppearance();
    // Three calls: one from each of the two assignments, the unchanged one included, and one from
    // the explicit apply.
    EXPECT_EQ(applied, (QList{Appearance::dark, Appearance::dark, Appearance::dark}));

    // Without a callback both calls must still run through, and the assignment must still store.
    AppearanceSettings withoutApplier(defaults);
    withoutApplier.setAppearance(Appearance::light);
    withoutApplier.applyCurrentAppearance();
    EXPECT_EQ(defaults.stringValue(appearanceKey), QStringLiteral("light"));
}

TEST(AppearanceSettings, SystemFollowsTheDesktopColourScheme)
{
    struct Case {
        Appearance appearance;
        std::optional<quint32> desktop;
        bool dark;
    };
    // An explicit light or dark ignores the desktop value. For system only 1 gives dark, while 0,
    // 2, the unknown 7 and a missing value give light.
    const std::array cases{
        Case{Appearance::system, 1u, true},  Case{Appearance::system, 2u, false},
        Case{Appearance::system, 0u, false}, Case{Appearance::system, std::nullopt, false},
        Case{Appearance::system, 7u, false}, Case{Appearance::light, 1u, false},
        Case{Appearance::dark, 2u, true},    Case{Appearance::dark, std::nullopt, true},
    };
    for (const Case& c : cases) {
        // The 99 appears only in the trace text, for rows without a desktop value.
        SCOPED_TRACE(testing::Message() << int(c.appearance) << " / " << c.desktop.value_or(99));
        EXPECT_EQ(AppearanceSettings::showsDark(c.appearance, c.desktop), c.dark);
    }
}

TEST_F(SettingsFixture, DeveloperSwitchesHaveTheirDefaultsAndDriveTheOfflineSimulation)
{
    // Declared ahead of both settings objects that are given it, so it is destroyed after them.
    OfflineSimulation simulation;
    {
        const DebugSettings fresh(defaults, simulation);
        EXPECT_FALSE(fresh.verboseSocketLogging());
        EXPECT_TRUE(fresh.echoCancellationEnabled());
        EXPECT_FALSE(fresh.simulateOffline());
        EXPECT_TRUE(fresh.devControlEnabled());
        EXPECT_EQ(fresh.nonDefaultCount(), 0);
        EXPECT_FALSE(simulation.isOffline());
        EXPECT_TRUE(defaults.keys().isEmpty()) << "loading writes nothing";
    }

    // Values of another type fall back to the defaults.
    defaults.setValue(QLatin1String(DebugSettings::echoCancellationEnabledKey), QStringLiteral("false"));
    // These two are real bools that differ from their defaults, unlike the text "false" stored for
    // echo cancellation.
    defaults.setValue(QLatin1String(DebugSettings::simulateOfflineKey), true);
    defaults.setValue(QLatin1String(DebugSettings::devControlEnabledKey), false);
    DebugSettings settings(defaults, simulation);
    EXPECT_TRUE(settings.echoCancellationEnabled());
    EXPECT_TRUE(settings.simulateOffline());
    EXPECT_TRUE(simulation.isOffline()) << "a stored true starts the process offline";
    // Offline on and dev control off make two. The text "false" was read as the default true and
    // is not counted.
    EXPECT_EQ(settings.nonDefaultCount(), 2);

    int echoChanges = 0;
    QObject::connect(&settings, &DebugSettings::echoCancellationEnabledChanged, [&] { ++echoChanges; });
    settings.setEchoCancellationEnabled(false);
    EXPECT_EQ(defaults.boolValue(QLatin1String(DebugSettings::echoCancellationEnabledKey)), false);
    settings.setEchoCancellationEnabled(true);
    EXPECT_EQ(defaults.boolValue(QLatin1String(DebugSettings::echoCancellationEnabledKey)), true);
    // Same value again, so the count stays at 2: one signal for true to false and one for false to
    // true.
    settings.setEchoCancellationEnabled(true);
    EXPECT_EQ(echoChanges, 2);

    QList<bool> heard;
    // Registered after the stored true took effect, so the list holds only later changes. The
    // fixture pointer is the handle that removeObserver takes below.
    simulation.addObserver(this, [&](bool offline) { heard << offline; });
    settings.setSimulateOffline(false);
    EXPECT_FALSE(simulation.isOffline());
    // The simulation is already online, so this repeat must not add a second false to the list.
    settings.setSimulateOffline(false);
    settings.setVerboseSocketLogging(true);
    EXPECT_EQ(defaults.boolValue(QLatin1String(DebugSettings::verboseSocketLoggingKey)), true);
    EXPECT_EQ(heard, QList<bool>{false});
    // Still two, but not the same two: offline went back to its default, verbose logging left its
    // own, and dev control is still off.
    EXPECT_EQ(settings.nonDefaultCount(), 2);
    // The observer writes to heard, which is destroyed before simulation, so it is taken out while
    // both exist.
    simulation.removeObserver(this);
}
