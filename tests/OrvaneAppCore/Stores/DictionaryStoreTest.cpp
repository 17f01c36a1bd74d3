/*
 * Exercises DictionaryStore against a scripted peer: create, update, delete, import, export and
 * refresh. Successful edits and imports send a write and then fetch the entries again, so the
 * tests look both at the body the peer received and at the list the store holds afterwards. A
 * failed write throws and must cause no fetch, which the tests prove by counting GET requests.
 * Entries and packs load separately and keep separate load states.
 */
#include "OrvaneClient/Wire/DictionaryExportEntry.h"

#include "StoreBundle.h"
#include "StoreItems.h"
#include "StoresPeer.h"
#include "support/RunTask.h"
#include "support/SignalCount.h"

#include <QJsonDocument>
#include <QStringList>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

class DictionaryStoreTest : public ::testing::Test {
protected:
    // Searches from the newest request backwards, so the GET of the reload that follows a write is
    // passed over and the latest body for the method wins. Without a match the result is an empty
    // object, which fails a comparison with any expected body.
    QJsonObject lastBody(const QString& method) const
    {
        const QJsonArray requests = peer.requests();
        for (qsizetype i = requests.size() - 1; i >= 0; --i) {
            if (requests.at(i)[u"method"_s].toString() == method)
                return requests.at(i)[u"body"_s].toObject();
        }
        return {};
    }

    // Declaration order matters: the stores are built from the peer's client and the last
    // reference points into the stores, so the peer must come first and is destroyed last.
    StoresPeer peer;
    StoreBundle stores{*peer.client};
    DictionaryStore& dictionary = stores.dictionary;
};

DictionaryDraft draft(DictionaryEntryType type, const QString& original, const QString& replacement, bool caseSensitive)
{
    return DictionaryDraft{type, original, replacement, caseSensitive};
}

} // namespace

TEST_F(DictionaryStoreTest, EditsSendOnlyTheKeysTheirKindCarriesAndReloadTheEntries)
{
    // The original goes out trimmed, and a term drops its replacement: "ignored" must not appear
    // in the body.
    runTask(dictionary.createEntry(draft(DictionaryEntryType::term, u"  Orvane \n"_s, u"ignored"_s, true)));
    EXPECT_EQ(lastBody(u"POST"_s),
              (QJsonObject{{u"entry_type"_s, u"term"_s}, {u"original"_s, u"Orvane"_s}, {u"case_sensitive"_s, true}}));
    ASSERT_EQ(dictionary.entries().size(), 1);
    // The id comes from the reloaded list, so the updates and the deletion below address the entry
    // the server made.
    const QString id = dictionary.entries().first().id;

    struct Case {
        const char* name;
        DictionaryDraft draft;
        // An update carries no entry_type, unlike a creation. A correction adds its replacement,
        // also trimmed, while a term leaves the key out altogether.
        QJsonObject body;
    };
    const std::array cases{
        Case{"term", draft(DictionaryEntryType::term, u" Dravik "_s, u"x"_s, false),
             QJsonObject{{u"original"_s, u"Dravik"_s}, {u"case_sensitive"_s, false}}},
        Case{"correction", draft(DictionaryEntryType::correction, u"dravick"_s, u" Dravik "_s, false),
             QJsonObject{{u"original"_s, u"dravick"_s}, {u"replacement"_s, u"Dravik"_s}, {u"case_sensitive"_s, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runTask(dictionary.updateEntry(id, c.draft));
        EXPECT_EQ(lastBody(u"PATCH"_s), c.body);
        // The list can show the new original because updateEntry has reloaded it by the time its
        // task ends.
        EXPECT_EQ(dictionary.entries().first().original, c.body[u"original"_s].toString());
    }

    runTask(dictionary.deleteEntry(id));
    EXPECT_TRUE(dictionary.entries().isEmpty());
    // One reload for the creation, two for the updates and one for the deletion make four. Editing
    // entries must not fetch the packs.
    EXPECT_EQ(peer.count(u"GET"_s, u"/api/dictionary/entries"_s), 4);
    EXPECT_EQ(peer.count(u"GET"_s, u"/api/dictionary/packs"_s), 0);
}

TEST_F(DictionaryStoreTest, AFailedEditThrowsAndReloadsNothing)
{
    peer.fail(u"POST"_s, u"/api/dictionary/entries"_s);
    EXPECT_THROW(runTask(dictionary.createEntry(draft(DictionaryEntryType::term, u"Orvane"_s, {}, false))),
                 DravikClient::APIError);
    // The entries were never fetched before the refused POST, so zero shows that the failure
    // caused no reload.
    EXPECT_EQ(peer.count(u"GET"_s, u"/api/dictionary/entries"_s), 0);
}

TEST_F(DictionaryStoreTest, ImportReturnsTheServersCountsAndThenReloadsTheEntries)
{
    peer.setLists({{u"entries"_s, QJsonArray{StoreItems::entry(u"e1"_s, u"Orvane"_s)}}});
    // The first row repeats an entry the server already holds, the second is new, and the third is
    // a correction without a replacement. Only the second ends up in the list, which grows from
    // one entry to two.
    const QList<DictionaryExportEntry> file{
        {DictionaryEntryType::term, u"Orvane"_s, std::nullopt, false, true},
        {DictionaryEntryType::correction, u"dravick"_s, u"Dravik"_s, true, false},
        {DictionaryEntryType::correction, u"uten"_s, std::nullopt, false, true},
    };
    const DictionaryImportResult result = runTask(dictionary.importEntries(file));
    EXPECT_EQ(result, (DictionaryImportResult{1, 1, 1}));
    ASSERT_EQ(dictionary.entries().size(), 2);
    EXPECT_EQ(dictionary.entries().last().replacement, u"Dravik"_s);

    peer.fail(u"POST"_s, u"/api/dictionary/import"_s);
    EXPECT_THROW(runTask(dictionary.importEntries(file)), DravikClient::APIError);
    // The single GET belongs to the successful import; the failed one must not add a second.
    EXPECT_EQ(peer.count(u"GET"_s, u"/api/dictionary/entries"_s), 1);
}

TEST_F(DictionaryStoreTest, ExportHandsOverTheServersBytesAndChangesNothing)
{
    peer.setLists({{u"entries"_s, QJsonArray{StoreItems::entry(u"e1"_s, u"Orvane"_s)}}});
    // Counting starts before the export, so a signal raised while the bytes are fetched would be
    // seen. Export must not count as a load either: the store still says its entries have never
    // loaded.
    const SignalCount changed(&dictionary, &DictionaryStore::entriesChanged);
    const QByteArray bytes = runTask(dictionary.exportData());
    EXPECT_EQ(QJsonDocument::fromJson(bytes).array().first()[u"original"_s].toString(), u"Orvane"_s);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(dictionary.entriesHasEverLoaded());
}

TEST_F(DictionaryStoreTest, ReloadingTheSameEntriesAnnouncesNothing)
{
    peer.setLists({{u"entries"_s, QJsonArray{StoreItems::entry(u"e1"_s, u"Orvane"_s)}}});
    runTask(dictionary.refreshEntries());
    // Attached after the first refresh, whose change is expected, so that only the second,
    // identical load is counted.
    const SignalCount changed(&dictionary, &DictionaryStore::entriesChanged);
    runTask(dictionary.refreshEntries());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(DictionaryStoreTest, EachListKeepsItsOwnErrorAndTheReloadLoadsEntriesThenPacks)
{
    peer.setLists({{u"entries"_s, QJsonArray{StoreItems::entry(u"e1"_s, u"Orvane"_s)}}});
    peer.fail(u"GET"_s, u"/api/dictionary/packs"_s);
    dictionary.reset();
    runTask(dictionary.refreshForActiveOrg());
    // The refused packs request leaves its text in the packs state alone. The second value is true
    // for both lists, so a failed attempt sets it as well.
    EXPECT_EQ(dictionary.entriesState(), (ListLoadState{1, true, std::nullopt}));
    EXPECT_EQ(dictionary.packsState(), (ListLoadState{0, true, StoresPeer::failureText}));
    const QJsonArray requests = peer.requests();
    // Stops the test before an index past the end. With two requests and the entries path first,
    // the packs must have been asked for second.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.at(0)[u"path"_s].toString(), u"/api/dictionary/entries"_s);

    // A reset also clears the packs error, so both lists go back to the skeleton and not to an
    // empty or failed list.
    dictionary.reset();
    EXPECT_EQ(dictionary.entriesState().presentation(), ListLoadPresentation::skeleton());
    EXPECT_EQ(dictionary.packsState().presentation(), ListLoadPresentation::skeleton());
}
