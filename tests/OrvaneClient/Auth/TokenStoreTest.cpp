/*
 * Checks how a token store keeps OAuth credentials per environment, against a real keychain and a
 * UserDefaults file in a temporary folder. The tests use two routes to the same item: the store
 * itself, and a Keychain on the same service and account that plants or reads the raw bytes behind
 * the store. A signed-out marker in the defaults is the second piece of state: remove() sets it,
 * save() clears it, and load() reports empty while it is set, whatever the keychain holds.
 */
#include "OrvaneClient/Auth/TokenStore.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Keychain/Keychain.h"
#include "OrvanePlatform/UserDefaults.h"

#include "support/RunTask.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace orvane;
using orvane::test::runTask;

namespace {

struct TokenStoreFixture : ::testing::Test {
    QTemporaryDir folder;
    // Must stay below folder: members are initialised in declaration order, and this one asks
    // folder for its path.
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    // A service of its own per test, so runs never see each other's items.
    const QString service = QStringLiteral("no.orvane.tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The date is a fixed whole second in UTC, so comparing credentials after a round trip depends
    // neither on the clock nor on the local time zone.
    const OAuthCredentials credentials{
        u"at"_s, u"rt"_s, u"it"_s, u"Bearer"_s, QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC), std::nullopt};

    TokenStore store(const QString& environment = QStringLiteral("staging"))
    {
        return TokenStore(service, QStringLiteral("oauth_credentials.") + environment, defaults);
    }

    // Keychain items outlive the process, unlike the temporary folder. An environment name that a
    // test passes to store() has to be in this list, or its item stays behind in the keychain.
    void TearDown() override
    {
        const Keychain keychain(service);
        for (const char* environment : {"local", "staging", "production"})
            runTask(keychain.remove(QStringLiteral("oauth_credentials.") + QLatin1String(environment)));
    }

    // Runs the load to its end and turns the TokenError into its kind. A load that succeeds ends
    // in a runtime_error, which fails the calling test instead of returning a misleading kind.
    static TokenStore::TokenError::Case failureOf(QCoro::Task<OAuthCredentials> task)
    {
        try {
            runTask(std::move(task));
        } catch (const TokenStore::TokenError& error) {
            return error.kind();
        }
        throw std::runtime_error("loaded credentials");
    }
};

} // namespace

TEST_F(TokenStoreFixture, SavesLoadsAndDeletesOneItemPerEnvironment)
{
    const TokenStore staging = store();
    EXPECT_EQ(failureOf(staging.load()), TokenStore::TokenError::Case::empty);

    runTask(staging.save(credentials));
    EXPECT_EQ(runTask(staging.load()), credentials);
    EXPECT_EQ(failureOf(store(QStringLiteral("production")).load()), TokenStore::TokenError::Case::empty);

    OAuthCredentials replaced = credentials;
    replaced.accessToken = QStringLiteral("at2");
    runTask(staging.save(replaced));
    EXPECT_EQ(runTask(staging.load()), replaced);
    // The Secret Service holds one item for the account, not one per save.
    QProcess search;
    // Both streams are read as one, so the attribute lines are counted whichever stream the tool
    // prints them on.
    search.setProcessChannelMode(QProcess::MergedChannels);
    search.start(QStringLiteral("secret-tool"), {u"search"_s, u"--all"_s, u"server"_s, service, u"user"_s, staging.account()});
    ASSERT_TRUE(search.waitForFinished(10000));
    // With --all the tool lists each matching item, so a second save that added an item instead of
    // replacing the first would give 2.
    EXPECT_EQ(
        QString::fromUtf8(search.readAllStandardOutput()).count(QStringLiteral("attribute.user = oauth_credentials.staging")), 1);

    runTask(staging.remove());
    EXPECT_EQ(failureOf(staging.load()), TokenStore::TokenError::Case::empty);
    // Asks the keychain directly, because the marker alone would already make load() report empty.
    EXPECT_EQ(runTask(Keychain(service).read(staging.account())).status, Keychain::Status::itemNotFound);
    EXPECT_TRUE(staging.isSignedOutMarkerSet());
}

TEST_F(TokenStoreFixture, TheSignedOutMarkerShutsOutAnItemTheKeychainKept)
{
    const TokenStore staging = store();
    runTask(staging.remove());
    EXPECT_EQ(defaults.boolValue(OrvaneBrand::bundleIdentifier() + QStringLiteral(".signed_out.oauth_credentials.staging")), true)
        << "deleting nothing still sets the marker";

    // What a refused deletion leaves: the item is there, the marker is set.
    ASSERT_EQ(runTask(Keychain(service).write(staging.account(), credentials.toJson())), Keychain::Status::success);
    // The planted item is valid JSON from toJson(), so only the marker can be the cause of this
    // result.
    EXPECT_EQ(failureOf(staging.load()), TokenStore::TokenError::Case::empty);

    runTask(staging.save(credentials));
    EXPECT_FALSE(staging.isSignedOutMarkerSet());
    // Saving takes the key away altogether; it does not leave a false behind.
    EXPECT_FALSE(defaults.contains(staging.signedOutMarkerKey()));
    EXPECT_EQ(runTask(staging.load()), credentials);
    EXPECT_FALSE(store(QStringLiteral("production")).isSignedOutMarkerSet());
}

TEST_F(TokenStoreFixture, AnUnreadableItemIsADecodingErrorAndStaysUntouched)
{
    const TokenStore staging = store();
    // Covers JSON without the expected fields, text that is not JSON, and an item that exists with
    // no bytes in it. The last is a decoding error too, not the empty that an absent item gives.
    for (const QByteArray& data : {QByteArrayLiteral("{}"), QByteArrayLiteral("refresh=SECRET"), QByteArray()}) {
        SCOPED_TRACE(data.toStdString());
        ASSERT_EQ(runTask(Keychain(service).write(staging.account(), data)), Keychain::Status::success);
        try {
            runTask(staging.load());
            ADD_FAILURE() << "an unreadable item loaded";
        } catch (const TokenStore::TokenError& error) {
            EXPECT_EQ(error.kind(), TokenStore::TokenError::Case::decoding);
            EXPECT_TRUE(error.description().startsWith(QStringLiteral("Could not decode credentials: ")));
            // The message must not quote the stored bytes; the second sample carries a word that
            // would show it.
            EXPECT_FALSE(error.description().contains(QStringLiteral("SECRET")));
        }
        EXPECT_EQ(runTask(Keychain(service).read(staging.account())).data, data);
    }
}

TEST(TokenStore, AnEnvironmentStoreUsesTheBundleIdentifierAndItsAccount)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    // Only names are compared here. Nothing is loaded, saved or removed, since this store uses the
    // application's own service name and not one made for the test.
    const TokenStore store(OrvaneEnvironment::production, defaults);
    EXPECT_EQ(store.service(), OrvaneBrand::bundleIdentifier());
    EXPECT_EQ(store.account(), QStringLiteral("oauth_credentials.production"));
    EXPECT_EQ(store.signedOutMarkerKey(),
              OrvaneBrand::bundleIdentifier() + QStringLiteral(".signed_out.oauth_credentials.production"));

    EXPECT_EQ(TokenStore::TokenError::keychain(-25300).description(), QStringLiteral("Keychain operation failed (-25300)"));
    EXPECT_EQ(TokenStore::TokenError::empty().description(), QStringLiteral("No access token stored"));
    EXPECT_EQ(TokenStore::TokenError::encoding(QStringLiteral("x")).description(),
              QStringLiteral("Could not encode credentials: x"));
}
