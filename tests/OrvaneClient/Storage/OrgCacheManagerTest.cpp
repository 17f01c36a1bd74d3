/*
 * Checks how the manager opens, replaces and wipes the encrypted cache files, one organisation at
 * a time. open() takes an environment and an organisation, gets their key from the key store and
 * yields the database, or null when there can be no cache. The tests then look behind it, at the
 * files under root and at the keychain entries. Most use the real keychain, whose entries outlive
 * the temporary folder, so they end with removeAll(); the failure test uses keys held in memory.
 */
#include "OrvaneClient/Storage/OrgCacheManager.h"
#include "OrvaneClient/Storage/CacheKeyStore.h"

#include "StorageTestSupport.h"
#include "support/RunTask.h"

#include "OrvaneInfo.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;

namespace {

const QString production = QStringLiteral("production");

// A fresh name each time, so an entry left in the keychain by a run that broke off cannot meet a
// later one.
QString newOrg()
{
    return QStringLiteral("org-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

class OrgCacheManagerTest : public ::testing::Test {
protected:
    // The order of these members matters: root is built from dir, and the manager from root and
    // keyring. They are destroyed in reverse, so the manager goes before its folder is removed.
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("cache"));
    std::shared_ptr<CacheKeyStore> keyring =
        std::make_shared<CacheKeyStore>(QString::fromUtf8(info::bundleId), QStringLiteral("cache_key."));
    OrgCacheManager manager{root, keyring};
    Keychain keychain{QString::fromUtf8(info::bundleId)};

    // Repeats the layout the manager uses, root/environment/organisation.db, so the tests can
    // reach a file without it.
    QString file(const QString& org, const QString& env = production) const
    {
        return QDir(root).filePath(env + QLatin1Char('/') + org + QStringLiteral(".db"));
    }
    // Reads the keychain directly. Asking the keyring for the key would create a missing one and
    // hide that it was gone.
    Keychain::ReadResult item(const QString& org, const QString& env = production) const
    {
        return runTask(keychain.read(keyring->account(env, org)));
    }
};

} // namespace

TEST_F(OrgCacheManagerTest, OpensOneOrganisationAtATimeWithItsOwnKey)
{
    const QString a = newOrg();
    const QString b = newOrg();
    const auto first = runTask(manager.open(production, a));
    ASSERT_TRUE(first);
    first->markRefreshed(QStringLiteral("sessions"), QDateTime::currentDateTimeUtc());
    EXPECT_EQ(item(a).data.size(), 32);
    EXPECT_TRUE(QFile::exists(file(a)));
    EXPECT_TRUE(fileBytes(QDir(root).filePath(QStringLiteral("production/CACHEDIR.TAG"))).startsWith("Signature: "));

    const auto second = runTask(manager.open(production, b));
    ASSERT_TRUE(second);
    EXPECT_EQ(manager.active(), second);
    // Opening b closed a. The caller still holds the old object, but its calls throw.
    EXPECT_THROW(first->refreshedAt(QStringLiteral("sessions")), SQLCipherConnectionError);
    EXPECT_NE(item(a).data, item(b).data);

    const auto again = runTask(manager.open(production, a));
    ASSERT_TRUE(again);
    // The mark set before the switch is still there, so closing a kept both its file and its key.
    EXPECT_TRUE(again->refreshedAt(QStringLiteral("sessions")));
    EXPECT_EQ(foreignRows(file(a), item(a).data, QStringLiteral("SELECT count(*) AS n FROM sync_state"))
                  .at(0)
                  .toObject()
                  .value(u"n"_s)
                  .toInt(),
              1);

    manager.close();
    EXPECT_EQ(manager.active(), nullptr);
    runTask(manager.removeAll(production));
}

TEST_F(OrgCacheManagerTest, UnreadableFileIsReplacedWithItsKeyOnce)
{
    struct Case {
        const char* name;
        std::function<void(const QString& org)> spoil;
    };
    // Each case leaves a file that the next open cannot use: a version above the supported one, a
    // key that no longer fits, or bytes that are no database.
    const std::array cases{
        Case{"newer schema",
             [&](const QString& org) {
                 SQLCipherConnection c(file(org), item(org).data,
                                       [](SQLCipherConnection& db, std::int32_t) { db.setUserVersion(3); });
             }},
        Case{"stale key", [&](const QString& org) { runTask(keychain.write(keyring->account(production, org), randomKey())); }},
        Case{"garbage", [&](const QString& org) { writeFile(file(org), QByteArray(3000, '\x33')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString org = newOrg();
        runTask(manager.open(production, org))->replaceFolders({QJsonObject{{u"id"_s, u"f1"_s}}});
        manager.close();
        c.spoil(org);
        // SQLite finds these side files by name, so leftovers of the old database must not stay
        // beside the new one.
        writeFile(file(org) + u"-wal"_s, "old wal");
        writeFile(file(org) + u"-shm"_s, "old shm");
        writeFile(file(org) + u"-journal"_s, "old journal");
        // Read after the spoiling, so in the stale key case the new key is compared with the
        // planted one and not with the first.
        const QByteArray keyBefore = item(org).data;

        const auto reopened = runTask(manager.open(production, org));
        ASSERT_TRUE(reopened);
        EXPECT_TRUE(reopened->folders().isEmpty());
        EXPECT_EQ(reopened->connection().query(QStringLiteral("PRAGMA user_version"), {},
                                               [](sqlite3_stmt* s) { return sqlite3_column_int(s, 0); }),
                  QList<int>{2});
        EXPECT_NE(item(org).data, keyBefore);
        EXPECT_EQ(item(org).data.size(), 32);
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(QFile::exists(file(org) + QLatin1String(suffix))) << suffix;
        manager.close();
    }
    runTask(manager.removeAll(production));
}

TEST_F(OrgCacheManagerTest, NoCacheWhenTheKeyOrTheFileCannotBeHad)
{
    auto keys = std::make_shared<MemoryKeys>();
    OrgCacheManager memory(root, keys);
    ASSERT_TRUE(runTask(memory.open(production, QStringLiteral("org-1"))));
    memory.close();
    const QByteArray stored = fileBytes(file(QStringLiteral("org-1")));

    // A passing keyring problem costs nothing on disk.
    keys->failure = [] { return std::make_exception_ptr(CacheKeyStore::KeyError(5)); };
    // The file may still be good when only its key cannot be read, so open() gives null and leaves
    // the bytes alone.
    EXPECT_EQ(runTask(memory.open(production, QStringLiteral("org-1"))), nullptr);
    EXPECT_EQ(fileBytes(file(QStringLiteral("org-1"))), stored);
    keys->failure = nullptr;

    // A second failure in a row gives up: a folder stands where the file should be.
    QDir().mkpath(file(QStringLiteral("org-2")));
    EXPECT_EQ(runTask(memory.open(production, QStringLiteral("org-2"))), nullptr);
    EXPECT_EQ(memory.active(), nullptr);
    // One entry means that the key was dropped once, for org-2, before giving up, and that the
    // keyring failure of org-1 dropped none.
    EXPECT_EQ(keys->deleted, QStringList{QStringLiteral("production.org-2")});

    // The environment becomes part of the path, and "../x" would lead out of root.
    for (const QString& env : {QStringLiteral("../x"), QStringLiteral("")})
        EXPECT_EQ(runTask(memory.open(env, QStringLiteral("org-1"))), nullptr);
}

TEST_F(OrgCacheManagerTest, WipingAnEnvironmentDeletesItsKeysAndFolderOnly)
{
    const QString a = newOrg();
    const QString b = newOrg();
    const QString staging = newOrg();
    const QString withoutFile = newOrg();
    runTask(manager.open(production, a));
    runTask(manager.open(production, b));
    runTask(manager.open(QStringLiteral("staging"), staging));
    // Makes a key without opening a cache, so this organisation has no file in the folder.
    runTask(keyring->key(production, withoutFile));

    runTask(manager.removeAll(production));
    // The cache opened last was the one for staging, yet wiping production leaves none active.
    EXPECT_EQ(manager.active(), nullptr);
    EXPECT_EQ(item(a).status, Keychain::Status::itemNotFound);
    EXPECT_EQ(item(b).status, Keychain::Status::itemNotFound);
    // The key without a file stays, while those of a and b are gone with their files. That is why
    // it is deleted by hand at the end.
    EXPECT_EQ(item(withoutFile).status, Keychain::Status::success);
    EXPECT_FALSE(QFile::exists(QDir(root).filePath(production)));
    EXPECT_TRUE(QFile::exists(file(staging, QStringLiteral("staging"))));
    EXPECT_EQ(item(staging, QStringLiteral("staging")).status, Keychain::Status::success);

    runTask(keyring->deleteKey(production, withoutFile));
    runTask(manager.removeAll(QStringLiteral("staging")));
}
