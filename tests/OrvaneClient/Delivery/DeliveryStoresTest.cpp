/*
 * Checks the small stores that decide where finished notes go and remember which were saved. They
 * keep their state in one shared UserDefaults, under keys that begin with the bundle identifier,
 * and the rule and note stores add the environment to keep staging and production apart. Tests
 * therefore write through a store and look at the raw key, or plant a raw value and read it
 * through the store. Damaged values have to read as empty or as the default.
 */
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Delivery/AutoSaveSettings.h"
#include "OrvaneClient/Delivery/DeliveryRuleStore.h"
#include "OrvaneClient/Delivery/DownloadFolderStore.h"
#include "OrvaneClient/Delivery/SavedNotesStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// The stores receive a pointer to defaults and do not own it. They are locals of the tests, so
// they are gone before the fixture is destroyed.
struct DeliveryStoresFixture : ::testing::Test {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.json"_s)};
    const QString bundle = OrvaneBrand::bundleIdentifier();
};

} // namespace

TEST_F(DeliveryStoresFixture, FreshInstallationHasSwitchesOnAndNothingStored)
{
    const AutoSaveSettings settings{&defaults};
    EXPECT_TRUE(settings.autoSaveEnabled());
    EXPECT_TRUE(settings.notifyOnNoteReady());
    EXPECT_EQ(DownloadFolderStore{&defaults}.folder(), std::nullopt);
    EXPECT_TRUE(DeliveryRuleStore(&defaults, OrvaneEnvironment::production).allDestinations().isEmpty());
    const SavedNotesStore saved(&defaults, OrvaneEnvironment::production);
    EXPECT_TRUE(saved.entries().isEmpty());
    EXPECT_TRUE(saved.pendingSessions().isEmpty());

    // A text is not a bool, so the switch reads as its default, which is on.
    defaults.setValue(bundle + u".autoSaveEnabled"_s, u"nei"_s);
    EXPECT_TRUE(settings.autoSaveEnabled());
    // The setter works on a const object because the state lies in the defaults and not in the
    // settings object.
    settings.setAutoSaveEnabled(false);
    EXPECT_EQ(defaults.boolValue(bundle + u".autoSaveEnabled"_s), false);
    EXPECT_FALSE(settings.autoSaveEnabled());
}

TEST_F(DeliveryStoresFixture, DownloadFolderIsStoredAsPlainPathAndRemovedByNone)
{
    const DownloadFolderStore store{&defaults};
    // The trailing slash is removed before storing, so the same folder chosen with or without it
    // gives the same value.
    store.setFolder(u"/home/kari/Notater/"_s);
    EXPECT_EQ(defaults.stringValue(bundle + u".downloadFolder"_s), u"/home/kari/Notater"_s);
    // Choosing no folder deletes the key instead of storing an empty text, which could be mistaken
    // for a path.
    store.setFolder(std::nullopt);
    EXPECT_FALSE(defaults.contains(bundle + u".downloadFolder"_s));
    EXPECT_EQ(store.folder(), std::nullopt);
}

TEST_F(DeliveryStoresFixture, RulesReplaceRemoveAndWinOverTheFallback)
{
    const DeliveryRuleStore rules(&defaults, OrvaneEnvironment::production);
    // Written out in full because a changed key would leave existing rules behind unread.
    EXPECT_EQ(rules.key, bundle + u".deliveryRules.production"_s);
    // The path comes first and the folder ID second. Both are strings, so swapping them compiles.
    // F is set twice and keeps only the later path, without its slash, and removing the unknown ID
    // below changes nothing.
    rules.setDestination(u"/a"_s, u"F"_s);
    rules.setDestination(u"/b"_s, u"G"_s);
    rules.setDestination(u"/c/"_s, u"F"_s);
    rules.removeDestination(u"none"_s);
    EXPECT_EQ(rules.allDestinations(), (QMap<QString, QString>{{u"F"_s, u"/c"_s}, {u"G"_s, u"/b"_s}}));

    // F has a rule, so /c wins over the download folder. H has none and gets the fallback. With
    // neither folder ID nor fallback there is no destination.
    EXPECT_EQ(DeliveryResolver::resolve(u"F"_s, rules, u"/download"_s), u"/c"_s);
    EXPECT_EQ(DeliveryResolver::resolve(u"H"_s, rules, u"/download"_s), u"/download"_s);
    EXPECT_EQ(DeliveryResolver::resolve(std::nullopt, rules, std::nullopt), std::nullopt);

    // The number 1 stands where a path is expected, and the rules then read as empty instead of
    // failing.
    defaults.setValue(rules.key, QByteArrayLiteral(R"({"F":1})"));
    EXPECT_TRUE(rules.load().isEmpty());
}

TEST_F(DeliveryStoresFixture, PendingSessionsKeepOneCopyAndDropTheirFolder)
{
    const SavedNotesStore saved(&defaults, OrvaneEnvironment::production);
    saved.addPendingSession(u"s1"_s);
    saved.addPendingSession(u"s1"_s);
    saved.addPendingSession(u"s2"_s);
    // The folder ID comes before the session ID here, and both are strings.
    saved.setPendingFolderID(u"F"_s, u"s1"_s);
    // The raw array is counted because pendingSessions returns a set, which would hide a second
    // copy of s1.
    EXPECT_EQ(defaults.arrayValue(saved.pendingKey)->size(), 2);
    EXPECT_EQ(saved.pendingFolderID(u"s1"_s), u"F"_s);
    // Removing a session must take its folder ID with it, or the entry would stay in the defaults
    // with no session to use it.
    saved.removePendingSession(u"s1"_s);
    EXPECT_EQ(saved.pendingSessions(), QSet<QString>{u"s2"_s});
    EXPECT_EQ(saved.pendingFolderID(u"s1"_s), std::nullopt);
}

TEST_F(DeliveryStoresFixture, SavedNotesReadAsEmptyWhenAnyRecordDoesNotDecode)
{
    const SavedNotesStore saved(&defaults, OrvaneEnvironment::production);
    struct Case {
        const char* name;
        QByteArray stored;
        QMap<QString, SavedNotesStore::Entry> entries;
    };
    // Has no outer braces, so a row can append a third record before closing the object.
    const QByteArray good = R"("n1":{"filePath":"/a/1.md","contentHash":"aa"},"n4":{"filePath":"/a/4.md","contentHash":"dd"})";
    // One bad record empties the whole result: n1 and n4 are intact in the middle rows and are
    // still not returned.
    const std::array cases{
        Case{"every record whole", "{" + good + "}",
             {{u"n1"_s, {u"/a/1.md"_s, u"aa"_s}}, {u"n4"_s, {u"/a/4.md"_s, u"dd"_s}}}},
        Case{"a record without its content hash", "{" + good + R"(,"n2":{"filePath":"/a/2.md"}})", {}},
        Case{"a record without its path", "{" + good + R"(,"n2":{"contentHash":"bb"}})", {}},
        Case{"a record that is no object", "{" + good + R"(,"n3":7})", {}},
        Case{"a hash that is no text", "{" + good + R"(,"n2":{"filePath":"/a/2.md","contentHash":2}})", {}},
        Case{"no JSON", "not json", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written past the store, since its own setter takes only whole entries.
        defaults.setValue(saved.savedKey, c.stored);
        EXPECT_EQ(saved.entries(), c.entries);
    }
    // The next write replaces the damaged value.
    saved.setEntry({u"/a/5.md"_s, u"ee"_s}, u"n5"_s);
    // The loop ends with "not json" stored, so the write starts from an empty map and n5 is the
    // only entry afterwards.
    EXPECT_EQ(saved.entries(), (QMap<QString, SavedNotesStore::Entry>{{u"n5"_s, {u"/a/5.md"_s, u"ee"_s}}}));
}

TEST_F(DeliveryStoresFixture, EnvironmentsNeverSeeEachOthersStores)
{
    // Both stores use the same defaults, so only the environment in their keys keeps them apart.
    const SavedNotesStore staging(&defaults, OrvaneEnvironment::staging);
    const SavedNotesStore production(&defaults, OrvaneEnvironment::production);
    staging.addPendingSession(u"s"_s);
    staging.setEntry({u"/x.md"_s, u"h"_s}, u"n"_s);
    // This store is gone at the end of the statement. The rule outlives it because it is written
    // to the defaults.
    DeliveryRuleStore(&defaults, OrvaneEnvironment::staging).setDestination(u"/r"_s, u"F"_s);
    EXPECT_TRUE(production.pendingSessions().isEmpty());
    EXPECT_TRUE(production.entries().isEmpty());
    EXPECT_TRUE(DeliveryRuleStore(&defaults, OrvaneEnvironment::production).allDestinations().isEmpty());
    // Two instances over one environment share everything at once.
    EXPECT_EQ(SavedNotesStore(&defaults, OrvaneEnvironment::staging).entry(u"n"_s)->filePath, u"/x.md"_s);
}
