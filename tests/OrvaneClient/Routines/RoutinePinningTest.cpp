/*
 * Covers pinned routines from storage to display, and the sentence that sums up a routine. The
 * store tests run against a defaults file in a temporary directory, and check both what the store
 * reports and whether its key is present in the defaults. RoutinePinning then takes the routine
 * list and the stored ids and splits the routines into a pinned and an unpinned half, each sorted
 * by name. The store holds ids only, so ids of deleted routines stay until dropMissing is given
 * the current list.
 */
#include "OrvaneClient/Routines/RoutinePinning.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Routines/PinnedRoutinesStore.h"
#include "OrvaneClient/Routines/RoutineSummary.h"
#include "OrvanePlatform/UserDefaults.h"

#include "../Wire/WireFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

class PinnedRoutines : public ::testing::Test {
protected:
    // Declaration order matters: the directory must exist before defaults takes a path in it, and
    // defaults before the store built on it. Destruction runs in reverse, so the directory goes
    // last.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(u"defaults.json"_s)};
    PinnedRoutinesStore store{defaults, OrvaneEnvironment::staging, u"org-1"_s};
};

// Has one generate action with template "t" and no folder; deliverLocal appends a second action
// after it.
Routine routine(const QString& id, const QString& name, bool deliverLocal = false)
{
    Routine r{id, name, {RoutineAction::generate(u"t"_s, std::nullopt)}};
    if (deliverLocal)
        r.actions.append(RoutineAction::deliverLocal());
    return r;
}

QStringList idsOf(const QList<Routine>& routines)
{
    QStringList ids;
    for (const Routine& r : routines)
        ids << r.id;
    return ids;
}

QStringList list(std::initializer_list<const char*> texts)
{
    QStringList result;
    for (const char* t : texts)
        result << QString::fromUtf8(t);
    return result;
}

} // namespace

TEST_F(PinnedRoutines, PinsUpToThreeInPinOrderAndUnpinsEveryCopy)
{
    // The key carries both environment and organisation, which is what keeps their lists apart.
    EXPECT_EQ(store.key(), OrvaneBrand::bundleIdentifier() + u".pinnedRoutines.staging.org-1"_s);
    struct Step {
        const char* name;
        std::function<void(PinnedRoutinesStore&)> act;
        QStringList stored;
        bool keyPresent;
    };
    // The steps share one store and each starts from what the one before it left, so moving or
    // removing a step changes the expected lists after it.
    const std::array steps{
        Step{"first pin", [](auto& s) { s.pin(u"a"_s); }, list({"a"}), true},
        Step{"pinning again changes nothing", [](auto& s) { s.pin(u"a"_s); }, list({"a"}), true},
        Step{"second and third",
             [](auto& s) {
                 s.pin(u"b"_s);
                 s.pin(u"c"_s);
             },
             list({"a", "b", "c"}), true},
        Step{"a fourth is dropped silently", [](auto& s) { s.pin(u"d"_s); }, list({"a", "b", "c"}), true},
        Step{"a stored one at the limit changes nothing", [](auto& s) { s.pin(u"b"_s); }, list({"a", "b", "c"}), true},
        Step{"unpin keeps the order", [](auto& s) { s.unpin(u"a"_s); }, list({"b", "c"}), true},
        Step{"an id written twice goes at once",
             [](auto& s) {
                 // Writes the duplicate directly, since pin would not add an id twice. Unpinning b
                 // must then take out both copies: b, c, b becomes c.
                 s.setPinnedIDs(list({"b", "c", "b"}));
                 s.unpin(u"b"_s);
             },
             list({"c"}), true},
        Step{"the last unpin removes the key", [](auto& s) { s.unpin(u"c"_s); }, {}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act(store);
        EXPECT_EQ(store.pinnedIDs(), step.stored);
        // An empty list is not stored as such: when the last id goes, the key goes too.
        EXPECT_EQ(defaults.contains(store.key()), step.keyPresent);
        // The limit is three stored ids: two leave room, three do not.
        EXPECT_EQ(store.canPinMore(), step.stored.size() < 3);
        for (const QString& id : step.stored)
            EXPECT_TRUE(store.isPinned(id));
    }
    EXPECT_FALSE(store.isPinned(u"a"_s));
}

TEST_F(PinnedRoutines, AStoredValueOfAnotherKindReadsAsNoPins)
{
    struct Case {
        const char* name;
        QVariant stored;
    };
    // One element that is not text spoils the whole list: "a" beside a number is not kept as a
    // pin.
    const std::array cases{
        Case{"a text", QVariant(u"a"_s)},
        Case{"a number", QVariant(qint64(3))},
        Case{"a list with a number", QVariant(QVariantList{u"a"_s, qint64(1)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setValue(store.key(), c.stored);
        EXPECT_TRUE(store.pinnedIDs().isEmpty());
        EXPECT_TRUE(store.canPinMore());
        store.pin(u"x"_s);
        // Pinning over an unreadable value starts from no pins and replaces it, so only x is
        // stored.
        EXPECT_EQ(defaults.arrayValue(store.key()), (QVariantList{u"x"_s}));
    }
}

TEST_F(PinnedRoutines, EachEnvironmentAndOrganisationHasItsOwnList)
{
    store.pin(u"a"_s);
    // Both share the fixture's defaults and differ from its store in one part of the key each, so
    // a key that ignored either part would show the pin of a.
    PinnedRoutinesStore otherOrganisation(defaults, OrvaneEnvironment::staging, u"org-2"_s);
    PinnedRoutinesStore otherEnvironment(defaults, OrvaneEnvironment::production, u"org-1"_s);
    EXPECT_TRUE(otherOrganisation.pinnedIDs().isEmpty());
    EXPECT_TRUE(otherEnvironment.pinnedIDs().isEmpty());
    otherOrganisation.pin(u"b"_s);
    EXPECT_EQ(store.pinnedIDs(), QStringList{u"a"_s});
    // The store keeps no copy: a second store on the same key sees the change.
    PinnedRoutinesStore again(defaults, OrvaneEnvironment::staging, u"org-1"_s);
    again.pin(u"c"_s);
    EXPECT_EQ(store.pinnedIDs(), (QStringList{u"a"_s, u"c"_s}));
}

TEST_F(PinnedRoutines, PinsOfDeletedRoutinesAreDroppedOnceTheListIsKnown)
{
    // Three ids fill the limit although only "live" matches a routine below.
    store.setPinnedIDs(list({"gone-1", "live", "gone-2"}));
    const QList<Routine> routines{routine(u"live"_s, u"Standup"_s), routine(u"new"_s, u"Retro"_s)};

    // Before the list is known the stale ids hold their places.
    EXPECT_EQ(idsOf(RoutinePinning::pinned(routines, store.pinnedIDs())), QStringList{u"live"_s});
    // Room is counted from stored ids, not from routines that can be shown: three are stored, one
    // is visible, and a new pin would still be refused.
    EXPECT_FALSE(store.canPinMore());

    store.dropMissing(routines);
    EXPECT_EQ(store.pinnedIDs(), QStringList{u"live"_s});
    EXPECT_TRUE(store.canPinMore());
    store.pin(u"new"_s);
    EXPECT_EQ(store.pinnedIDs(), (QStringList{u"live"_s, u"new"_s}));

    // With every stored id in the list, a repeated call changes nothing, order included.
    store.dropMissing(routines);
    EXPECT_EQ(store.pinnedIDs(), (QStringList{u"live"_s, u"new"_s}));
    // An empty list means that no routine exists, so every pin is dropped and the key removed. A
    // caller must therefore not pass a list that has yet to load, or the pins are lost.
    store.dropMissing({});
    EXPECT_FALSE(defaults.contains(store.key()));
}

TEST(RoutinePinning, SplitsIntoNameOrderKeepingTiesInListOrder)
{
    // Passed explicitly so that the expected order does not hang on the locale of the machine
    // running the test.
    const QLocale norwegian(QLocale::NorwegianBokmal, QLocale::Norway);
    struct Case {
        const char* name;
        QList<Routine> routines;
        QStringList pinnedIDs;
        QStringList pinned;
        QStringList unpinned;
    };
    // Pin order does not affect the display order. In the first case the pins are 3, 2, 1, but
    // Alfa (2) and alfa (3) tie by name and keep their list order, giving 2, 3, 1; "gone" matches
    // no routine and is skipped. The second case swaps the two in the list and the result follows.
    const std::array cases{
        Case{"Alfa before alfa when it comes first",
             {routine(u"1"_s, u"beta"_s), routine(u"2"_s, u"Alfa"_s), routine(u"3"_s, u"alfa"_s), routine(u"4"_s, u"Øye"_s)},
             list({"3", "2", "1", "gone"}),
             list({"2", "3", "1"}),
             list({"4"})},
        Case{"alfa before Alfa when it comes first",
             {routine(u"3"_s, u"alfa"_s), routine(u"2"_s, u"Alfa"_s), routine(u"1"_s, u"beta"_s)},
             list({"1", "2", "3"}),
             list({"3", "2", "1"}),
             {}},
        Case{"Norwegian letters after z",
             {routine(u"å"_s, u"Åse"_s), routine(u"z"_s, u"Zorro"_s), routine(u"æ"_s, u"Ærlig"_s)},
             {},
             {},
             list({"z", "æ", "å"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two halves come from the same input and must complement each other: a routine lands
        // in one of them, while an id with no routine lands in neither.
        EXPECT_EQ(idsOf(RoutinePinning::pinned(c.routines, c.pinnedIDs, norwegian)), c.pinned);
        EXPECT_EQ(idsOf(RoutinePinning::unpinned(c.routines, c.pinnedIDs, norwegian)), c.unpinned);
    }
}

TEST(RoutineSummary, OneSentenceOfTemplatesFolderAndLocalCopy)
{
    struct Case {
        QStringList names;
        std::optional<QString> folder;
        bool deliverLocal;
        const char* sentence;
    };
    // Template names are joined with commas and a final "og", and no names at all gives "notat".
    // The folder clause depends on the optional being set, not on its text: an empty QString still
    // yields "i mappa" followed by two spaces, and only nullopt leaves the clause out.
    const std::array cases{
        Case{list({"A", "B", "C"}), u"F"_s, true, "Lager et A, et B og et C i mappa F og lagrer en lokal kopi."},
        Case{list({"A"}), std::nullopt, false, "Lager et A."},
        Case{{}, std::nullopt, false, "Lager et notat."},
        Case{list({"Referat", "Oppgaver"}), std::nullopt, false, "Lager et Referat og et Oppgaver."},
        Case{{}, QString(), true, "Lager et notat i mappa  og lagrer en lokal kopi."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        // The names come from c.names, not from the routine, whose single template id is "t" in
        // every case. The routine contributes the part about the local copy.
        EXPECT_EQ(RoutineSummary::sentence(routine(u"r"_s, u"N"_s, c.deliverLocal), c.names, c.folder),
                  QString::fromUtf8(c.sentence));
    }
}
