/*
 * Checks the store that keeps one 32-byte key per account in the system's Secret Service, and the
 * helpers that make a key and write it as hex. The tests work on the real service: they go through
 * CacheKeyStore, then ask the separate secret-tool program what is held, so that a mistake shared
 * by writing and reading would still show. A fresh organisation id for each test keeps runs apart,
 * and each test on the store deletes what it made.
 */
#include "OrvaneClient/Storage/CacheKeyStore.h"
#include "OrvaneClient/Storage/CacheKey.h"

#include "StorageTestSupport.h"
#include "support/RunTask.h"

#include "OrvaneInfo.h"

#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace orvane::test;

namespace {

// Items are kept under the program's own bundle id, so it is the random organisation id, not the
// service name, that separates test items from others.
QString service()
{
    return QString::fromUtf8(info::bundleId);
}

QString newOrg()
{
    return QStringLiteral("org-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// What the Secret Service itself holds for an account, read with its own tool.
QString secretTool(const QString& account)
{
    // The tool prints the secret on stdout and the attributes on stderr.
    const ProcessResult found =
        runProcess(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("user"),
                                                   account, QStringLiteral("server"), service()});
    return found.output + found.errors;
}

// The line break is part of the text searched for, so an account whose name merely begins with
// this one is not counted.
int itemsFor(const QString& account)
{
    return int(secretTool(account).count(QStringLiteral("attribute.user = ") + account + QLatin1Char('\n')));
}

} // namespace

TEST(CacheKeyStore, MakesOneKeyPerPurposeEnvironmentAndOrganisationAndReturnsItAgain)
{
    const QString org = newOrg();
    const QString otherOrg = newOrg();
    struct Case {
        QString prefix;
        QString environment;
        QString orgID;
    };
    // The first row differs from each of the others in exactly one part: prefix, environment or
    // organisation. If one part were left out of the account name, two rows would share a key and
    // the count after the loop would fall below four.
    const std::array cases{
        Case{QStringLiteral("queue_key."), QStringLiteral("production"), org},
        Case{QStringLiteral("cache_key."), QStringLiteral("production"), org},
        Case{QStringLiteral("queue_key."), QStringLiteral("staging"), org},
        Case{QStringLiteral("queue_key."), QStringLiteral("production"), otherOrg},
    };
    QSet<QByteArray> keys;
    for (const Case& c : cases) {
        const QString account = c.prefix + c.environment + QLatin1Char('.') + c.orgID;
        SCOPED_TRACE(account.toStdString());
        CacheKeyStore store(service(), c.prefix);
        EXPECT_EQ(store.account(c.environment, c.orgID), account);
        const QByteArray first = runTask(store.key(c.environment, c.orgID));
        EXPECT_EQ(first.size(), 32);
        // The second call must find the stored key. A new one here would make data written under
        // the first unreadable.
        EXPECT_EQ(runTask(store.key(c.environment, c.orgID)), first);
        EXPECT_EQ(itemsFor(account), 1) << secretTool(account).toStdString();
        keys.insert(first);
    }
    EXPECT_EQ(keys.size(), qsizetype(cases.size()));

    // Deleting waits until the keys of all the cases have been compared, and also clears the
    // test's items from the real service.
    for (const Case& c : cases) {
        CacheKeyStore store(service(), c.prefix);
        runTask(store.deleteKey(c.environment, c.orgID));
        EXPECT_EQ(itemsFor(store.account(c.environment, c.orgID)), 0);
        // Deleting what is not there succeeds.
        EXPECT_NO_THROW(runTask(store.deleteKey(c.environment, c.orgID)));
    }
}

// A stored item of any length other than 32 bytes cannot serve as a key. The store then makes a
// new one and overwrites the item, rather than failing or handing out the wrong length.
TEST(CacheKeyStore, ItemThatCannotBeAKeyIsReplacedByAFreshOne)
{
    CacheKeyStore store(service(), QStringLiteral("queue_key."));
    const QString org = newOrg();
    const QString account = store.account(QStringLiteral("production"), org);
    const Keychain keychain(service());
    // Too short, empty and one byte too long.
    for (const QByteArray& planted : {QByteArray(16, '\x11'), QByteArray(), QByteArray(33, '\x22')}) {
        SCOPED_TRACE(planted.size());
        ASSERT_EQ(runTask(keychain.write(account, planted)), Keychain::Status::success);
        const QByteArray key = runTask(store.key(QStringLiteral("production"), org));
        EXPECT_EQ(key.size(), 32);
        EXPECT_NE(key, planted);
        // Read through Keychain, not the store, to show that the fresh key was really written
        // back.
        EXPECT_EQ(runTask(keychain.read(account)).data, key);
        // Replaced in place: a second item beside the old one would give 2.
        EXPECT_EQ(itemsFor(account), 1);
    }
    runTask(store.deleteKey(QStringLiteral("production"), org));
}

TEST(CacheKey, HexTextIsTwoLowerCaseDigitsPerByte)
{
    struct Case {
        QByteArray bytes;
        QString hex;
    };
    // The length is passed because the first byte is zero, at which a plain C string would end.
    // Bytes below 0x10 keep their leading zero, or the text could not be read back byte by byte.
    const std::array cases{
        Case{QByteArray("\x00\x0f\x10\xff", 4), QStringLiteral("000f10ff")},
        Case{QByteArray(), QString()},
        Case{QByteArray(32, '\x0a'), QStringLiteral("0a").repeated(32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex.toStdString());
        EXPECT_EQ(CacheKey::hexString(c.bytes), c.hex);
    }
    const QByteArray a = CacheKey::generate();
    EXPECT_EQ(a.size(), 32);
    EXPECT_EQ(CacheKey::hexString(a).size(), 64);
    // Two keys in a row differ, so the bytes are not a constant.
    EXPECT_NE(a, CacheKey::generate());
}
