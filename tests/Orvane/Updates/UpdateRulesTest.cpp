// The update feed's reading and choice, and the stored update channel.
#include "Updates/UpdateChannelStore.h"
#include "Updates/UpdateController.h"
#include "Updates/UpdateFeed.h"

#include "OrvanePlatform/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// Checks the update rules without a network. The parsing tests build XML with this helper and
// itemOf and hand it to UpdateFeed::parse, while the tests of newest and isNewer start from ready
// Item values made by item. The channel tests write to a UserDefaults in a temporary folder and
// compare what UpdateChannelStore and UpdateController::allowedChannels make of it. A store keeps
// the channel it has read, whereas allowedChannels looks at the defaults on each call, so the
// order of writes and of building stores matters there.
QByteArray feedOf(const QByteArray& items)
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:orvane="urn:orvane:update-feed:1">
  <channel>
    <title>Orvane</title>
)" + items +
           R"(
  </channel>
</rss>
)";
}

// A null channel leaves the element out, which parse reports as nullopt. The arguments go in
// unescaped, so a link holding an ampersand would break the document.
QByteArray itemOf(const char* version, const char* channel, const char* link)
{
    QByteArray item = "<item><title>Orvane " + QByteArray(version) + "</title><link>" + link + "</link><orvane:version>" +
                      version + "</orvane:version>";
    if (channel)
        item += "<orvane:channel>" + QByteArray(channel) + "</orvane:channel>";
    return item + "</item>\n";
}

// An already parsed release, for the rules that work on items. No channel means the default one,
// and the version may be any text, even one that is no version.
UpdateFeed::Item item(const QString& version, std::optional<QString> channel = std::nullopt)
{
    return {u"Orvane "_s + version, version, std::move(channel), QUrl(u"https://download.orvane.example/"_s + version)};
}

} // namespace

TEST(UpdateFeed, ReadsEveryReleaseWithAVersionAndAWebPageToDownloadFrom)
{
    // Eight items go in and three come out. An item without a usable link or version is dropped
    // alone; it neither throws nor costs its neighbours their place.
    const UpdateFeed feed = UpdateFeed::parse(feedOf(
        itemOf("1.1.0", nullptr, "https://download.orvane.example/1.1.0") +
        itemOf("1.2.0-beta.1", "beta", "http://127.0.0.1:8080/1.2.0-beta.1") +
        // Unknown elements of either namespace are passed over.
        "<item><title>Orvane 1.3.0</title><description>Nytt</description><link>https://download.orvane.example/1.3.0</link>"
        "<orvane:version>1.3.0</orvane:version><orvane:size>10</orvane:size><guid>x</guid></item>\n" +
        // The browser is handed web pages only.
        itemOf("9.0.0", nullptr, "file:///usr/bin/evil") + itemOf("9.0.1", nullptr, "javascript:alert(1)") +
        itemOf("9.0.2", nullptr, "not a link") +
        // A version element of another namespace is not ours.
        "<item><link>https://download.orvane.example/9.1.0</link><version>9.1.0</version></item>\n"
        "<item><link>https://download.orvane.example/none</link></item>\n"));

    // Compares whole items in document order, so titles, channels and links are checked along with
    // the versions. Plain http is accepted as well as https.
    EXPECT_EQ(feed.items,
              (QList<UpdateFeed::Item>{
                  {u"Orvane 1.1.0"_s, u"1.1.0"_s, std::nullopt, QUrl(u"https://download.orvane.example/1.1.0"_s)},
                  {u"Orvane 1.2.0-beta.1"_s, u"1.2.0-beta.1"_s, u"beta"_s, QUrl(u"http://127.0.0.1:8080/1.2.0-beta.1"_s)},
                  {u"Orvane 1.3.0"_s, u"1.3.0"_s, std::nullopt, QUrl(u"https://download.orvane.example/1.3.0"_s)},
              }));
}

TEST(UpdateFeed, RefusesADocumentThatIsNotAWellFormedFeed)
{
    // The cut-off feed keeps 150 bytes and so ends inside its first item. The last case holds a
    // complete feed followed by a second root, which is caught only if the parser reads on to the
    // end of the document.
    const std::array<std::pair<const char*, QByteArray>, 7> cases{{
        {"empty", QByteArray()},
        {"not XML", QByteArrayLiteral("{\"version\": \"2.0.0\"}")},
        {"cut off", feedOf(itemOf("2.0.0", nullptr, "https://download.orvane.example/2.0.0")).left(150)},
        {"another root", QByteArrayLiteral("<feed><channel/></feed>")},
        {"no channel", QByteArrayLiteral("<rss version=\"2.0\"></rss>")},
        {"unclosed item", QByteArrayLiteral("<rss><channel><item><orvane:version>2.0.0</channel></rss>")},
        {"content after the feed", feedOf("") + "<rss/>"},
    }};
    for (const auto& [name, document] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(UpdateFeed::parse(document), UpdateFeed::Error);
    }
    // A feed without releases is valid and gives an empty list, unlike the empty document above,
    // which throws.
    EXPECT_TRUE(UpdateFeed::parse(feedOf("")).items.isEmpty());
}

TEST(UpdateFeed, OffersTheNewestReleaseOfTheDefaultAndTheAllowedChannels)
{
    // 2.0.0 is the highest version, but its nightly channel is allowed in neither case. The item
    // whose version cannot be read is on the default channel, so it is passed over for its version
    // alone.
    const QList<UpdateFeed::Item> items{item(u"1.1.0"_s), item(u"1.3.0-beta.2"_s, u"beta"_s), item(u"1.2.0"_s),
                                        item(u"2.0.0"_s, u"nightly"_s), item(u"not-a-version"_s)};
    struct Case {
        const char* name;
        QSet<QString> allowed;
        std::optional<QString> expected;
    };
    // The allowed set adds to the default channel and does not replace it. With nothing allowed
    // 1.2.0 beats 1.1.0; with beta allowed 1.3.0-beta.2 joins them and beats 1.2.0.
    const std::array cases{
        Case{"stable", {}, u"1.2.0"_s},
        Case{"beta", {u"beta"_s}, u"1.3.0-beta.2"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<UpdateFeed::Item> newest = UpdateFeed::newest(items, c.allowed);
        // Fatal, because the next line dereferences the result.
        ASSERT_TRUE(newest);
        EXPECT_EQ(newest->version, c.expected);
    }
    // When the only release is on a channel that is not allowed, nothing is offered, however new
    // it is.
    EXPECT_FALSE(UpdateFeed::newest({item(u"2.0.0"_s, u"beta"_s)}, {}));
    EXPECT_FALSE(UpdateFeed::newest({}, {u"beta"_s}));
}

TEST(UpdateFeed, OnlyAHigherVersionIsNewer)
{
    struct Case {
        const char* offered;
        const char* installed;
        bool newer;
    };
    // A pre-release ranks below its own final version but above earlier ones: 1.1.0-beta.1 is
    // newer than 1.0.0, while 1.0.0-beta.1 is not. An installed version that cannot be read makes
    // nothing newer, so no update is offered on a guess.
    const std::array cases{
        Case{"1.0.1", "1.0.0", true},        Case{"1.0.0", "1.0.0", false},        Case{"0.9.9", "1.0.0", false},
        Case{"1.1.0-beta.1", "1.0.0", true}, Case{"1.0.0-beta.1", "1.0.0", false}, Case{"1.0.0", "?", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.offered) + " over " + c.installed);
        EXPECT_EQ(UpdateFeed::isNewer(item(QString::fromLatin1(c.offered)), QString::fromLatin1(c.installed)), c.newer);
    }
}

// Each test gets its own folder and so starts with no stored choice. The folder is declared first
// because the defaults file lies in it and must go before it.
struct UpdateChannelTest : ::testing::Test {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.json"_s)};
};

TEST_F(UpdateChannelTest, AFreshInstallationIsOnStableAndAllowsNoExtraChannel)
{
    UpdateChannelStore store(defaults);
    EXPECT_EQ(store.channel(), UpdateChannelStore::Channel::stable);
    EXPECT_TRUE(UpdateController::allowedChannels(defaults).isEmpty());
    // Stable is what the absence of a value means. Reading the channel must not write it down, so
    // the key is still missing after both reads.
    EXPECT_FALSE(defaults.stringValue(UpdateChannelStore::key));
}

TEST_F(UpdateChannelTest, OnlyExactlyBetaReadsAsBeta)
{
    // The match is exact and respects case. Any other text falls back to stable, so a mistyped
    // value never brings in pre-releases.
    const std::array<std::pair<QString, UpdateChannelStore::Channel>, 5> cases{{
        {u"beta"_s, UpdateChannelStore::Channel::beta},
        {u"Beta"_s, UpdateChannelStore::Channel::stable},
        {u"stable"_s, UpdateChannelStore::Channel::stable},
        {u"nightly"_s, UpdateChannelStore::Channel::stable},
        {u""_s, UpdateChannelStore::Channel::stable},
    }};
    for (const auto& [stored, channel] : cases) {
        SCOPED_TRACE(stored.toStdString());
        defaults.setValue(UpdateChannelStore::key, stored);
        // A new store for each case, because an existing one would go on reporting the channel it
        // had read before.
        EXPECT_EQ(UpdateChannelStore(defaults).channel(), channel);
        EXPECT_EQ(UpdateController::allowedChannels(defaults).contains(u"beta"_s), channel == UpdateChannelStore::Channel::beta);
    }
    // A value of another type is no choice either.
    defaults.setValue(UpdateChannelStore::key, true);
    EXPECT_EQ(UpdateChannelStore(defaults).channel(), UpdateChannelStore::Channel::stable);
}

TEST_F(UpdateChannelTest, AChoiceIsStoredOnceAndAWriteBehindTheStoreReachesOnlyTheNextCheck)
{
    UpdateChannelStore store(defaults);
    QSignalSpy changes(&store, &UpdateChannelStore::channelChanged);
    // Counts writes to the defaults apart from the store's own signal, so a repeated choice that
    // was silent but still written would be noticed.
    QSignalSpy writes(&defaults, &UserDefaults::changed);

    store.setChannel(UpdateChannelStore::Channel::beta);
    store.setChannel(UpdateChannelStore::Channel::beta);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(defaults.stringValue(UpdateChannelStore::key), u"beta"_s);
    // allowedChannels is given the defaults and not the store, so this also shows that the choice
    // has reached them.
    EXPECT_EQ(UpdateController::allowedChannels(defaults), QSet<QString>{u"beta"_s});

    // From the command line, say, while the application runs.
    defaults.setValue(UpdateChannelStore::key, u"stable"_s);
    // The three reads differ on purpose. allowedChannels sees the new value at once, the store
    // already built still says beta, and a store built now reads stable.
    EXPECT_TRUE(UpdateController::allowedChannels(defaults).isEmpty());
    EXPECT_EQ(store.channel(), UpdateChannelStore::Channel::beta);
    EXPECT_EQ(UpdateChannelStore(defaults).channel(), UpdateChannelStore::Channel::stable);
}
