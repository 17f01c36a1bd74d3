/*
 * Exercises the chunk queue manager on encrypted database files in a temporary folder: opening,
 * setting aside files that do not open, salvaging, counting losses and wiping. The usual path is
 * to open a queue, insert chunks, close the manager, damage the files and open again, then compare
 * the queue, the quarantine folder and the logged lines with what was put in. Closing before the
 * damage matters, because an open connection would still hold the files. The fixture shares one
 * manual clock, one in-memory key source and one list of logged lines, so tests clear that list
 * before the open whose lines they judge. The last tests need no files and pin the default folder
 * and the queue's numeric limits.
 */
#include "OrvaneClient/Storage/ChunkQueueManager.h"
#include "OrvaneClient/Storage/CacheKeyStore.h"
#include "OrvaneClient/Storage/ChunkQueueLimits.h"
#include "OrvaneClient/Storage/StorageNames.h"
#include "OrvanePlatform/ManualClock.h"

#include "StorageTestSupport.h"
#include "support/RunTask.h"

#include "OrvaneInfo.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <coroutine>
#include <utility>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

// The fixture's clock starts here and moves only when a test advances it, so the seconds in a
// quarantined file's name can be predicted exactly and ages can be written as t0 minus a number.
constexpr std::int64_t t0 = 1'765'000'000;
const QString production = QStringLiteral("production");

// The audio is 8192 bytes of the chunk's own number, which is more than one 4096-byte page, so a
// chunk spreads over several pages and damage to one page can cost it.
QueuedChunk chunk(const QString& recording, std::int64_t number)
{
    return {recording, 0, number, 1000, QStringLiteral("audio/mp4"), QByteArray(8192, char(number))};
}

// "chunk 4" or "chunks 4–5, 9", as the loss is logged.
QString rangesOf(const QSet<std::int64_t>& numbers)
{
    // A set has no order, and the grouping below depends on neighbours standing next to each
    // other.
    QList<std::int64_t> sorted(numbers.cbegin(), numbers.cend());
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (qsizetype i = 0; i < sorted.size();) {
        qsizetype end = i;
        // Extends the run while the next number follows directly. For 4, 5, 9 the first run goes
        // from index 0 to 1 and gives "4–5", then i jumps to 2 and "9" stands alone.
        while (end + 1 < sorted.size() && sorted[end + 1] == sorted[end] + 1)
            ++end;
        parts << (end == i ? QString::number(sorted[i]) : QString::number(sorted[i]) + u"–"_s + QString::number(sorted[end]));
        i = end + 1;
    }
    // Singular or plural follows the count of numbers, not of ranges: 4 and 5 make one range but
    // still read "chunks 4–5".
    return (sorted.size() == 1 ? u"chunk "_s : u"chunks "_s) + parts.join(u", "_s);
}

// These sizes are those of SQLite's write-ahead log format: one file header, then frames that each
// carry a small header and one whole database page. Frame i therefore starts at 32 + i *
// frameBytes.
constexpr qint64 logHeaderBytes = 32;
constexpr qint64 frameHeaderBytes = 24;
constexpr qint64 frameBytes = frameHeaderBytes + databasePageSize;

// The frames of a write-ahead log that end a transaction.
QList<qint64> commitFrames(const QByteArray& log)
{
    QList<qint64> out;
    // Only frames that fit whole into the file are looked at, so a torn tail is ignored and the
    // read below stays inside the buffer.
    for (qint64 i = 0; logHeaderBytes + (i + 1) * frameBytes <= log.size(); ++i) {
        // Bytes 4 to 7 of a frame header hold, big-endian, the database size in pages after a
        // commit, and zero in a frame that does not end a transaction.
        if (qFromBigEndian<quint32>(log.constData() + logHeaderBytes + i * frameBytes + 4) != 0)
            out.append(i);
    }
    return out;
}

// Gives each test its own folder, clock, keys and log, with one manager over them. The members are
// built in the order they are declared and destroyed in reverse, and the manager depends on the
// ones above it.
class ChunkQueueManagerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("queue"));
    ManualClock clock{std::chrono::seconds(t0)};
    QStringList logged;
    std::shared_ptr<MemoryKeys> keys = std::make_shared<MemoryKeys>();
    // Declared last on purpose: it is built from root, keys and clock, and its logger writes to
    // logged through this. It is also destroyed first, before the log list goes and before the
    // temporary folder is deleted.
    ChunkQueueManager manager{root, keys, clock, [this](const QString& line) { logged.append(line); }};

    QString envDir(const QString& env = production) const { return QDir(root).filePath(env); }
    QString quarantineDir(const QString& env = production) const
    {
        return QDir(envDir(env)).filePath(QStringLiteral("quarantine"));
    }
    // Lists plain files only, sorted by name, so a folder lying in quarantine does not show up
    // here and expected lists have to be sorted before they are compared.
    QStringList quarantined(const QString& env = production) const
    {
        return QDir(quarantineDir(env)).entryList(QDir::Files, QDir::Name);
    }
    // Creates the folder itself, because a test may plant files before any open has made it. The
    // content is not a database; these tests are about the name.
    void plantQuarantined(const QString& name)
    {
        QDir().mkpath(quarantineDir());
        writeFile(QDir(quarantineDir()).filePath(name), "old audio");
    }

    // Takes the organisation first so that the environment can default, while the manager's own
    // open takes them the other way round. The task has finished when this returns, and a failure
    // comes out as an exception.
    ChunkQueueManager::OpenOutcome open(const QString& org, const QString& env = production)
    {
        return runTask(manager.open(env, org));
    }
    // Turns an expected failure into a value the test can inspect. An exception of another type
    // passes through, and an open that succeeds ends in the runtime_error below, which stands
    // outside the try block.
    ChunkQueueManager::OpenError openError(const QString& org, const QString& env = production)
    {
        try {
            open(org, env);
        } catch (const ChunkQueueManager::OpenError& error) {
            return error;
        }
        throw std::runtime_error("open succeeded");
    }
};

} // namespace

// Uses the session's real keyring instead of the in-memory keys. The organisation name is random
// so that runs do not meet each other's keyring entries, and the final removeAll deletes the entry
// again.
TEST_F(ChunkQueueManagerTest, OpensTheOrganisationsFileWithItsKeyringKeyAndReopeningClosesTheFirst)
{
    auto keyring = std::make_shared<CacheKeyStore>(QString::fromUtf8(info::bundleId), QStringLiteral("queue_key."));
    ChunkQueueManager real(root, keyring, clock);
    const QString org = QStringLiteral("org-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    const auto first = runTask(real.open(production, org));
    EXPECT_EQ(first.quarantinedFile, std::nullopt);
    EXPECT_EQ(real.active(), first.queue);
    first.queue->insertChunk(chunk(QStringLiteral("rec"), 0), QDateTime::currentDateTimeUtc());
    const QString file = QDir(envDir()).filePath(org + QStringLiteral(".db"));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(fileBytes(QDir(envDir()).filePath(QStringLiteral("CACHEDIR.TAG")))
                    .startsWith("Signature: 8a477f597d28d172789f06886806bc55"));

    const auto second = runTask(real.open(production, org));
    // first still owns the old queue object, so the new one cannot have been given the same
    // address and the comparison is meaningful.
    EXPECT_NE(second.queue, first.queue);
    try {
        first.queue->pendingChunkCount(QStringLiteral("rec"));
        FAIL() << "the first connection is still open";
    } catch (const SQLCipherConnectionError& error) {
        // 21 is SQLITE_MISUSE. The first queue object is still alive, but opening the second
        // closed its connection, so a call on it throws instead of reading the file.
        EXPECT_EQ(error.code(), 21);
    }
    EXPECT_EQ(second.queue->pendingChunkCount(QStringLiteral("rec")), 1);
    real.close();
    EXPECT_EQ(real.active(), nullptr);

    // The keyring's key opens the file in another SQLite build.
    const QByteArray key = runTask(keyring->key(production, org));
    EXPECT_EQ(
        foreignRows(file, key, QStringLiteral("SELECT count(*) AS n FROM queued_chunks")).at(0).toObject().value(u"n"_s).toInt(),
        1);

    // A planted item that cannot be a key is replaced, so the file no longer
    // opens: it is set aside with its audio and a fresh queue starts.
    ASSERT_EQ(
        runTask(Keychain(QString::fromUtf8(info::bundleId)).write(keyring->account(production, org), QByteArray(16, '\x01'))),
        Keychain::Status::success);
    // Read while no queue is open. The 16-byte key just written differs from the 32-byte one that
    // encrypted the file, and the comparison below shows that the file is moved unchanged, not
    // rewritten.
    const QByteArray stored = fileBytes(file);
    const auto third = runTask(real.open(production, org));
    ASSERT_TRUE(third.quarantinedFile);
    EXPECT_EQ(fileBytes(*third.quarantinedFile), stored);
    EXPECT_EQ(third.queue->pendingChunkCount(QStringLiteral("rec")), 0);
    const QByteArray replaced = runTask(keyring->key(production, org));
    EXPECT_EQ(replaced.size(), 32);
    EXPECT_NE(replaced, key);
    // The replacement key cannot read the old file while the previous key still can. Its one chunk
    // is intact, and what is missing is the matching key in the keyring.
    EXPECT_THROW(foreignRows(*third.quarantinedFile, replaced, QStringLiteral("SELECT 1")), std::runtime_error);
    EXPECT_EQ(foreignRows(*third.quarantinedFile, key, QStringLiteral("SELECT count(*) AS n FROM queued_chunks"))
                  .at(0)
                  .toObject()
                  .value(u"n"_s)
                  .toInt(),
              1);

    runTask(real.removeAll(production));
    EXPECT_FALSE(QFile::exists(envDir()));
    EXPECT_EQ(runTask(Keychain(QString::fromUtf8(info::bundleId)).read(keyring->account(production, org))).status,
              Keychain::Status::itemNotFound);
}

// Runs four kinds of damage on the same organisation in turn. Each round starts from the fresh
// queue that the round before left behind, so it also shows that such a queue can be closed,
// reopened and filled.
TEST_F(ChunkQueueManagerTest, UnreadableFileIsSetAsideWithItsSideFilesAndAFreshQueueStarts)
{
    // 26 is SQLITE_NOTADB. With an encrypted file a wrong key and a destroyed first page look the
    // same to the engine, so three of the four cases expect this one text.
    const QString notADatabase = QStringLiteral("SQLCipherConnectionError(code: 26, message: file is not a database)");
    struct Case {
        const char* name;
        std::function<void(const QString& file)> spoil;
        QString openError;
    };
    const std::array cases{
        Case{"wrong key", [&](const QString&) { keys->keys.clear(); }, notADatabase},
        Case{"truncated",
             [](const QString& file) {
                 // ReadWrite keeps the existing content, so the resize leaves the first 1500 bytes
                 // as they were. That is less than one 4096-byte page, so not even the first page
                 // is whole.
                 QFile f(file);
                 f.open(QIODevice::ReadWrite);
                 f.resize(1500);
             },
             notADatabase},
        Case{"garbage", [](const QString& file) { writeFile(file, QByteArray(5000, '\x42')); }, notADatabase},
        Case{"newer schema",
             [&](const QString& file) {
                 // This file still opens with its key; only its schema version, 3 against a
                 // supported 2, makes the manager refuse it. The connection closes at the end of
                 // the lambda, before the test reads the file's bytes.
                 SQLCipherConnection c(file, keys->keys.value(production + u".org-1"_s),
                                       [](SQLCipherConnection& db, std::int32_t) { db.setUserVersion(3); });
             },
             QStringLiteral(
                 "SQLCipherConnectionError(code: 1, message: chunk queue schema version 3 is newer than supported version 2)")},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        // Gives each round its own second in the file name: round 0 is stamped t0 + 10 and round 3
        // t0 + 40. The files then have a definite age order when the cap has to drop one.
        clock.advance(10s);
        const QString org = QStringLiteral("org-1");
        const QString file = QDir(envDir()).filePath(QStringLiteral("org-1.db"));
        {
            const auto outcome = open(org);
            outcome.queue->insertChunk(chunk(QStringLiteral("rec"), 0), QDateTime::currentDateTimeUtc());
            manager.close();
        }
        c.spoil(file);
        // Taken after the damage and before the open, so the later comparison proves that the
        // damaged bytes themselves are kept in quarantine.
        const QByteArray spoiled = fileBytes(file);

        const auto outcome = open(org);
        ASSERT_TRUE(outcome.quarantinedFile);
        const QString name = QFileInfo(*outcome.quarantinedFile).fileName();
        const QString seconds = QString::number(t0 + 10 * (round + 1));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^org-1__q") + seconds +
                                       QStringLiteral("__[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.db$"))
                        .match(name)
                        .hasMatch())
            << name.toStdString();
        EXPECT_EQ(QFileInfo(*outcome.quarantinedFile).absolutePath(), QFileInfo(quarantineDir()).absoluteFilePath());
        EXPECT_EQ(fileBytes(*outcome.quarantinedFile), spoiled);
        ASSERT_FALSE(logged.isEmpty());
        // Has to be the first line logged by this open, before anything about salvaging or losses,
        // and it carries the engine's own error text so that the cause can be told from the log.
        EXPECT_EQ(logged[0], QStringLiteral("⚠ chunk queue quarantined: org=org-1 file=") + name +
                                 QStringLiteral(" (open failed: ") + c.openError +
                                 QStringLiteral(") — fresh queue starting; what can be read of it is copied over now"));

        // The fresh queue works.
        EXPECT_EQ(outcome.queue->pendingChunkCount(QStringLiteral("rec")), 0);
        outcome.queue->insertChunk(chunk(QStringLiteral("rec"), 1), QDateTime::currentDateTimeUtc());
        EXPECT_EQ(outcome.queue->pendingChunkCount(QStringLiteral("rec")), 1);
        manager.close();
        ++round;
    }
    // Four rounds set aside four files, and the fourth pushes out the oldest, the one stamped t0 +
    // 10. Filtering on the ending keeps side files out of the count.
    EXPECT_EQ(quarantined().filter(QRegularExpression(QStringLiteral("\\.db$"))).size(), 3) << "capped at three";
}

// Separates a file that is broken from one that cannot be reached at the moment. Setting aside a
// file that is merely locked would take good audio out of the queue, so these opens must fail and
// leave the file where it is.
TEST_F(ChunkQueueManagerTest, FileThatCannotBeReadForNowStaysInPlace)
{
    const QString file = QDir(envDir()).filePath(QStringLiteral("org-1.db"));
    {
        const auto outcome = open(QStringLiteral("org-1"));
        outcome.queue->insertChunk(chunk(QStringLiteral("rec"), 0), QDateTime::currentDateTimeUtc());
        manager.close();
    }

    // Another process holds the file locked: the audio in it is not lost to a
    // quarantine. In the write-ahead log's mode only an exclusive locking mode
    // keeps readers out.
    {
        SQLCipherConnection holder(file, keys->keys.value(QStringLiteral("production.org-1")),
                                   [](SQLCipherConnection&, std::int32_t) {});
        holder.query(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"), {}, [](sqlite3_stmt*) { return 0; });
        holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        const auto error = openError(QStringLiteral("org-1"));
        EXPECT_EQ(error.kind(), ChunkQueueManager::OpenError::Kind::openFailed);
        // 5 is SQLITE_BUSY. It says nothing about the file's content, so the open fails without a
        // quarantine, and the chunk is still counted once the lock is gone.
        EXPECT_EQ(error.underlyingDescription(),
                  QStringLiteral("SQLCipherConnectionError(code: 5, message: database is locked)"));
        EXPECT_EQ(manager.active(), nullptr);
        // Ending the transaction is not enough here: in exclusive locking mode the connection
        // keeps its file lock until it closes. The end of this block closes it, which is why the
        // next open stands outside.
        holder.execute(QStringLiteral("ROLLBACK"));
    }
    EXPECT_TRUE(quarantined().isEmpty());
    EXPECT_EQ(open(QStringLiteral("org-1")).queue->pendingChunkCount(QStringLiteral("rec")), 1);
    manager.close();

    // An empty file is never set aside, nor is a file the engine cannot open at all.
    manager.close();
    QFile::remove(file);
    writeFile(file, {});
    {
        // A file of zero bytes has no page that a key could fail on, so a holder with an unrelated
        // key can lock it too. The exclusive transaction writes nothing, and the size stays 0 as
        // checked below.
        SQLCipherConnection holder(file, randomKey(), [](SQLCipherConnection&, std::int32_t) {});
        holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        EXPECT_EQ(openError(QStringLiteral("org-1")).kind(), ChunkQueueManager::OpenError::Kind::openFailed);
        EXPECT_EQ(QFileInfo(file).size(), 0);
        holder.execute(QStringLiteral("ROLLBACK"));
    }
    QFile::remove(file);
    // Puts a folder where the queue file belongs. The engine cannot open that as a database, and
    // the manager must leave it alone as well.
    QDir().mkpath(file);
    const auto error = openError(QStringLiteral("org-1"));
    EXPECT_EQ(error.kind(), ChunkQueueManager::OpenError::Kind::openFailed);
    EXPECT_TRUE(QFileInfo(file).isDir());
    EXPECT_TRUE(quarantined().isEmpty());
    // Covers the whole test: none of these failed opens may log a quarantine or a loss, since
    // nothing was set aside.
    EXPECT_TRUE(logged.isEmpty());
}

// Calls quarantine directly with plain text files, so only the moving is tested. The error passed
// in is what the manager reports if the move fails; 11 is SQLITE_CORRUPT.
TEST_F(ChunkQueueManagerTest, QuarantineMovesTheFileWithTheSideFilesThatExist)
{
    QDir().mkpath(envDir());
    const QString file = QDir(envDir()).filePath(QStringLiteral("org-1.db"));
    writeFile(file, "main");
    writeFile(file + u"-journal"_s, "journal");
    writeFile(file + u"-shm"_s, "shm");
    const auto error = std::make_exception_ptr(SQLCipherConnectionError(11, QStringLiteral("database disk image is malformed")));

    const QString destination = manager.quarantine(file, production, QStringLiteral("org-1"), error);
    EXPECT_EQ(fileBytes(destination), "main");
    EXPECT_EQ(fileBytes(destination + u"-journal"_s), "journal");
    EXPECT_EQ(fileBytes(destination + u"-shm"_s), "shm");
    EXPECT_FALSE(QFile::exists(destination + u"-wal"_s));
    EXPECT_TRUE(QDir(envDir()).entryList(QDir::Files).isEmpty());

    // When the move itself fails the open error is what the caller sees, and nothing moved.
    try {
        // The first call has already moved the file away, so there is nothing left to move. The
        // caller gets the error it handed in, wrapped as openFailed, not a message about the
        // failed move.
        manager.quarantine(file, production, QStringLiteral("org-1"), error);
        FAIL();
    } catch (const ChunkQueueManager::OpenError& failed) {
        EXPECT_EQ(failed.kind(), ChunkQueueManager::OpenError::Kind::openFailed);
        EXPECT_EQ(failed.underlyingDescription(),
                  QStringLiteral("SQLCipherConnectionError(code: 11, message: database disk image is malformed)"));
    }
    // The three are the main file, its journal and its shm file from the first call. The failed
    // second call must not leave anything behind.
    EXPECT_EQ(quarantined().size(), 3);
}

// The bound is 604,800 + 28,800 = 633,600 seconds, measured from the time in the file's name to
// the clock. The sweep runs as part of an ordinary open, here for an organisation that has nothing
// in quarantine.
TEST_F(ChunkQueueManagerTest, SweepDiscardsOnlyFilesPastTheSalvageBound)
{
    const auto name = [](const QString& org, std::int64_t at) {
        return org + QStringLiteral("__q") + QString::number(at) + QStringLiteral("__") +
               QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".db");
    };
    // One second past the bound, so it goes. The next file is exactly 633,600 seconds old and
    // stays, which pins the comparison as strictly greater.
    const QString tooOld = name(QStringLiteral("org-a"), t0 - 633'601);
    const QString justInside = name(QStringLiteral("org-b"), t0 - 633'600);
    // A name whose time cannot be read gives no age, so the sweep keeps the file instead of
    // guessing. The next one lies far in the future, is not past any bound and stays too.
    const QString noTime = QStringLiteral("org-c__qsoon__X.db");
    const QString farFuture = name(QStringLiteral("org-d"), 99'999'999'999'999);
    for (const QString& n : {tooOld, justInside, noTime, farFuture})
        plantQuarantined(n);
    writeFile(QDir(quarantineDir()).filePath(tooOld + u"-wal"_s), "wal");
    writeFile(QDir(quarantineDir()).filePath(tooOld + u"-shm"_s), "shm");
    // A side file whose main file is absent is not swept by itself, whereas the -wal and -shm
    // files of the expired queue above leave together with it.
    writeFile(QDir(quarantineDir()).filePath(QStringLiteral("stray__q1__Z.db-journal")), "side file on its own");

    // An entry that cannot be removed is reported and tried again next time.
    const QString stuck = name(QStringLiteral("org-e"), t0 - 700'000);
    // Makes the expired entry a folder with something inside, which cannot be deleted the way a
    // file can. At 700,000 seconds it is well past the bound, so the sweep does try.
    QDir().mkpath(QDir(quarantineDir()).filePath(stuck + QStringLiteral("/inside")));

    open(QStringLiteral("org-z"));
    QStringList expected{justInside, noTime, farFuture, QStringLiteral("stray__q1__Z.db-journal")};
    expected.sort();
    EXPECT_EQ(quarantined(), expected);
    // One line for the expired queue and one for the entry that could not be removed. The side
    // files deleted along with the queue get no lines of their own.
    ASSERT_EQ(logged.size(), 2);
    EXPECT_EQ(logged[0], QStringLiteral("quarantine discard: ") + tooOld + QStringLiteral(" — past the salvage bound"));
    EXPECT_TRUE(logged[1].startsWith(QStringLiteral("quarantine sweep could not remove ") + stuck + QStringLiteral(": ")))
        << logged[1].toStdString();
    EXPECT_TRUE(QFileInfo(QDir(quarantineDir()).filePath(stuck)).isDir());
}

TEST_F(ChunkQueueManagerTest, FourthQuarantinedFileOfAnOrganisationDiscardsTheOldest)
{
    // Three files of org-1 are in place before the failure, so the next one is the fourth. org-10
    // shares the first letters and org-2 has its own file; neither may count towards org-1 or be
    // removed for it.
    plantQuarantined(QStringLiteral("org-1__q") + QString::number(t0 - 300) + QStringLiteral("__A.db"));
    plantQuarantined(QStringLiteral("org-1__q") + QString::number(t0 - 200) + QStringLiteral("__B.db"));
    plantQuarantined(QStringLiteral("org-1__qnever__C.db"));
    plantQuarantined(QStringLiteral("org-10__q") + QString::number(t0 - 100) + QStringLiteral("__D.db"));
    plantQuarantined(QStringLiteral("org-2__q") + QString::number(t0 - 100) + QStringLiteral("__E.db"));
    writeFile(QDir(quarantineDir()).filePath(QStringLiteral("org-1__qnever__C.db-wal")), "wal");

    QFile::remove(QDir(envDir()).filePath(QStringLiteral("org-1.db")));
    open(QStringLiteral("org-1"));
    manager.close();
    // A page of equal bytes is not a database under any key, so the next open must set it aside.
    // The lines of the earlier open are cleared below so that the indexes into the log start with
    // the quarantine.
    writeFile(QDir(envDir()).filePath(QStringLiteral("org-1.db")), QByteArray(4096, '\x01'));
    logged.clear();
    const auto outcome = open(QStringLiteral("org-1"));
    ASSERT_TRUE(outcome.quarantinedFile);
    const QString newest = QFileInfo(*outcome.quarantinedFile).fileName();

    // The file without a readable time is the one discarded: it counts as older than those stamped
    // t0 - 300 and t0 - 200. Its -wal file has to go with it, or it would show up in this list.
    QStringList expected{QStringLiteral("org-1__q") + QString::number(t0 - 300) + QStringLiteral("__A.db"),
                         QStringLiteral("org-1__q") + QString::number(t0 - 200) + QStringLiteral("__B.db"), newest,
                         QStringLiteral("org-10__q") + QString::number(t0 - 100) + QStringLiteral("__D.db"),
                         QStringLiteral("org-2__q") + QString::number(t0 - 100) + QStringLiteral("__E.db")};
    expected.sort();
    EXPECT_EQ(quarantined(), expected);
    // The order is fixed: quarantined, repeating, discarded, then the outcome of the salvage. The
    // repeat warning says 4 because it counts before the cap removes one.
    ASSERT_EQ(logged.size(), 4);
    EXPECT_EQ(logged[1], QStringLiteral("⚠ org=org-1 has 4 quarantined queue files — the failure is repeating"));
    EXPECT_EQ(logged[2], QStringLiteral("quarantine discard: org-1__qnever__C.db — over the 3-per-org cap"));
    EXPECT_EQ(logged[3], QStringLiteral("⚠ durability degraded: ") + newest +
                             QStringLiteral(" does not open at all — nothing could be salvaged from it"));

    // Two files already count as repeating.
    plantQuarantined(QStringLiteral("org-3__q") + QString::number(t0) + QStringLiteral("__F.db"));
    // The planted file and the one about to be set aside carry the same second, t0, because the
    // clock has not moved. The last part of the name keeps them apart.
    writeFile(QDir(envDir()).filePath(QStringLiteral("org-3.db")), QByteArray(4096, '\x01'));
    logged.clear();
    open(QStringLiteral("org-3"));
    EXPECT_EQ(logged.value(1), QStringLiteral("⚠ org=org-3 has 2 quarantined queue files — the failure is repeating"));
}

TEST_F(ChunkQueueManagerTest, QuarantineTimeIsReadFromTheName)
{
    struct Case {
        QString name;
        std::optional<std::int64_t> seconds;
    };
    // The time is the whole text between the "__q" marker and the next "__". A sign is accepted,
    // but a space, a letter, a missing end marker or a number too large for 64 bits gives no time.
    // The last case has a lookalike marker inside the organisation's name; the stem escapes those
    // underscores, so 42 is read and not 7.
    const std::array cases{
        Case{QStringLiteral("org__q1765000000__ABC.db"), 1'765'000'000},
        Case{QStringLiteral("org__q0__ABC.db"), 0},
        Case{QStringLiteral("org__q-5__ABC.db"), -5},
        Case{QStringLiteral("org__q__ABC.db"), std::nullopt},
        Case{QStringLiteral("org__q12a__ABC.db"), std::nullopt},
        Case{QStringLiteral("org__q 12__ABC.db"), std::nullopt},
        Case{QStringLiteral("org__q12.db"), std::nullopt},
        Case{QStringLiteral("org.db"), std::nullopt},
        Case{QStringLiteral("org__q99999999999999999999__A.db"), std::nullopt},
        Case{StorageNames::fileStem(QStringLiteral("a__q7__b_")) + QStringLiteral("__q42__U.db"), 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(ChunkQueueManager::quarantineDate(c.name), c.seconds);
    }
}

// Organisation names come from outside and become file names, so each is turned into a stem that
// cannot leave the folder or imitate the quarantine marker, and that can be turned back into the
// same name.
TEST_F(ChunkQueueManagerTest, OutsideNamesStayInsideTheStorageFolder)
{
    struct Case {
        QString orgID;
        QString stem;
    };
    // A leading dot and each slash are escaped, so "../../escape" becomes "%2E.%2F..%2Fescape", a
    // single file name. One underscore inside a name stays, while a double or trailing one is
    // escaped because "__" separates the parts of a quarantined name. The percent sign is escaped
    // too, or decoding would be ambiguous, and other letters are escaped byte by byte in UTF-8.
    const std::array cases{
        Case{QStringLiteral("org_42"), QStringLiteral("org_42")},
        Case{QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"), QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301")},
        Case{QStringLiteral("../../escape"), QStringLiteral("%2E.%2F..%2Fescape")},
        Case{QStringLiteral("a/b"), QStringLiteral("a%2Fb")},
        Case{QStringLiteral("a__q1__b"), QStringLiteral("a%5F%5Fq1%5F%5Fb")},
        Case{QStringLiteral("tail_"), QStringLiteral("tail%5F")},
        Case{QStringLiteral("50%"), QStringLiteral("50%25")},
        Case{QStringLiteral("ø"), QStringLiteral("%C3%B8")},
    };
    QDir().mkpath(envDir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orgID.toStdString());
        EXPECT_EQ(StorageNames::fileStem(c.orgID), c.stem);
        EXPECT_EQ(StorageNames::orgID(c.stem), c.orgID);

        const QString file = QDir(envDir()).filePath(c.stem + QStringLiteral(".db"));
        EXPECT_EQ(manager.queueFileURL(production, c.orgID), file);
        // Closes the queue of the previous case before the next file is written and opened.
        manager.close();
        writeFile(file, QByteArray(4096, '\x07'));
        const auto outcome = open(c.orgID);
        ASSERT_TRUE(outcome.quarantinedFile);
        const QString name = QFileInfo(*outcome.quarantinedFile).fileName();
        EXPECT_EQ(QFileInfo(*outcome.quarantinedFile).absolutePath(), QFileInfo(quarantineDir()).absoluteFilePath());
        EXPECT_TRUE(name.startsWith(c.stem + QStringLiteral("__q")));
        // Must be the clock's time even for "a__q1__b". Unescaped, its name would offer 1 as the
        // time, and the sweep would treat the file as long expired.
        EXPECT_EQ(ChunkQueueManager::quarantineDate(name), t0);
    }
    // Decoding refuses stems that encoding would not produce: a bare double underscore, an escape
    // cut short and lower-case hex digits. Each organisation thus has a single spelling on disk.
    EXPECT_EQ(StorageNames::orgID(QStringLiteral("a__b")), std::nullopt);
    EXPECT_EQ(StorageNames::orgID(QStringLiteral("a%2")), std::nullopt);
    EXPECT_EQ(StorageNames::orgID(QStringLiteral("a%2f")), std::nullopt);
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{production});

    // Each organisation still counts only its own quarantined files.
    EXPECT_EQ(quarantined().size(), qsizetype(cases.size()));
    for (const QString& line : logged)
        EXPECT_FALSE(line.contains(QStringLiteral("the failure is repeating"))) << line.toStdString();

    // The wipe finds the keys to delete by decoding the file names. The file a%2Fb.db must lead to
    // the key of "a/b", so the expected entries are built from the original names and not from the
    // stems.
    runTask(manager.removeAll(production));
    QStringList expectedDeletes;
    for (const Case& c : cases)
        expectedDeletes.append(production + QLatin1Char('.') + c.orgID);
    QStringList deleted = keys->deleted;
    deleted.sort();
    expectedDeletes.sort();
    EXPECT_EQ(deleted, expectedDeletes);
}

// Follows the order of an open: the environment name is checked first, then the folder is prepared
// and swept, then the key is fetched, and only then is the queue file created. Each failure must
// leave the later steps undone.
TEST_F(ChunkQueueManagerTest, OpenFailsEarlyForABadEnvironmentOrAMissingKey)
{
    for (const QString& env : {QStringLiteral("../production"), QStringLiteral(""), QStringLiteral("Production")}) {
        SCOPED_TRACE(env.toStdString());
        const auto error = openError(QStringLiteral("org-1"), env);
        EXPECT_EQ(error.description(),
                  QStringLiteral("directorySetupFailed(not a storage environment: ") + env + QLatin1Char(')'));
    }
    // A refused environment name must be caught before anything is written, so even the root
    // folder does not exist yet.
    EXPECT_FALSE(QFile::exists(root));

    // A root that is a file cannot hold an environment folder.
    writeFile(dir.filePath(QStringLiteral("blocked")), "x");
    ChunkQueueManager blocked(dir.filePath(QStringLiteral("blocked")), keys, clock);
    try {
        runTask(blocked.open(production, QStringLiteral("org-1")));
        FAIL();
    } catch (const ChunkQueueManager::OpenError& error) {
        EXPECT_EQ(error.kind(), ChunkQueueManager::OpenError::Kind::directorySetupFailed);
    }

    // Past the salvage bound of 633,600 seconds, so the sweep deletes it even though the same open
    // then fails for want of a key. Old audio does not stay longer because the keyring is
    // unavailable.
    const QString old = QStringLiteral("org-9__q") + QString::number(t0 - 700'000) + QStringLiteral("__A.db");
    plantQuarantined(old);
    keys->failure = [] { return std::make_exception_ptr(CacheKeyStore::KeyError(4)); };
    const auto error = openError(QStringLiteral("org-1"));
    EXPECT_EQ(error.kind(), ChunkQueueManager::OpenError::Kind::keyUnavailable);
    EXPECT_EQ(error.description(), QStringLiteral("keyUnavailable(keychain(4))"));
    EXPECT_TRUE(quarantined().isEmpty()) << "the sweep ran first";
    EXPECT_FALSE(QFile::exists(QDir(envDir()).filePath(QStringLiteral("org-1.db"))));
}

namespace {
// A key source that holds its first answer until the test lets it go, as the
// keyring does while it asks over D-Bus.
class HeldKeys final : public CacheKeyProviding {
public:
    // Supplies the actual answers, both after the wait and for calls that do not wait.
    MemoryKeys keys;
    bool holdNext = true;
    // The suspended key request, empty until one is waiting. The test checks it to be sure the
    // first open has really got that far.
    std::coroutine_handle<> held;

    // An awaitable that is never ready. await_suspend stores the handle and returns nothing, so
    // the coroutine stays suspended and control goes back to whoever called it.
    struct Wait {
        HeldKeys& owner;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { owner.held = handle; }
        void await_resume() const noexcept {}
    };

    QCoro::Task<QByteArray> key(QString environment, QString orgID) override
    {
        // Clears the flag before suspending, so the second open, which starts while the first
        // still waits, gets its key at once. The arguments are taken by value and therefore
        // survive in the coroutine's frame during the wait.
        if (std::exchange(holdNext, false))
            co_await Wait{*this};
        co_return co_await keys.key(environment, orgID);
    }
    QCoro::Task<void> deleteKey(QString environment, QString orgID) override { return keys.deleteKey(environment, orgID); }

    // Empties the field before resuming, since the resumed code runs on inside this call. It needs
    // a waiting coroutine: resuming an empty handle is undefined, so call it once after each wait.
    void release() { std::exchange(held, {}).resume(); }
};
} // namespace

TEST_F(ChunkQueueManagerTest, OpenThatWaitedForItsKeyYieldsToANewerOne)
{
    auto held = std::make_shared<HeldKeys>();
    ChunkQueueManager waiting(root, held, clock);
    // The task starts running on the call, before anyone awaits it, and returns here once it is
    // suspended in the key request.
    auto first = waiting.open(production, QStringLiteral("org-a"));
    ASSERT_TRUE(held->held);
    // Starts later but finishes first, so org-b is the active queue when the older open is let go.
    const auto second = runTask(waiting.open(production, QStringLiteral("org-b")));
    held->release();
    try {
        // The resumed open finds that it has been overtaken and fails; its exception is kept in
        // the task and thrown here. If it went on instead, it would close org-b's queue and put
        // org-a in its place.
        runTask(std::move(first));
        FAIL() << "the overtaken open went on";
    } catch (const ChunkQueueManager::OpenError& error) {
        EXPECT_EQ(error.kind(), ChunkQueueManager::OpenError::Kind::openFailed);
    }
    EXPECT_EQ(waiting.active(), second.queue);
    EXPECT_FALSE(QFile::exists(QDir(envDir()).filePath(QStringLiteral("org-a.db"))));
}

TEST_F(ChunkQueueManagerTest, WipeDeletesTheKeysOfOrganisationsWithAFileAndTheFolder)
{
    open(QStringLiteral("org-1"));
    open(QStringLiteral("org-2"));
    open(QStringLiteral("org-3"), QStringLiteral("staging"));
    // Creates a key with no queue file beside it. The wipe derives its list from the files in the
    // environment's folder, so this key stays, and so does the staging environment. An
    // organisation present only in quarantine adds no deletion either.
    runTask(keys->key(production, QStringLiteral("org-without-file")));
    plantQuarantined(QStringLiteral("org-4__q") + QString::number(t0) + QStringLiteral("__A.db"));

    runTask(manager.removeAll(production));
    EXPECT_EQ(manager.active(), nullptr);
    QStringList deleted = keys->deleted;
    deleted.sort();
    EXPECT_EQ(deleted, (QStringList{QStringLiteral("production.org-1"), QStringLiteral("production.org-2")}));
    EXPECT_FALSE(QFile::exists(envDir()));
    EXPECT_TRUE(QFile::exists(QDir(envDir(QStringLiteral("staging"))).filePath(QStringLiteral("org-3.db"))));
    EXPECT_TRUE(keys->keys.contains(QStringLiteral("production.org-without-file")));
}

// Damages a closed queue of 30 chunks in several ways and compares what the manager saves with
// what another SQLite build can still read. Each kind of damage has its own organisation, so
// files, keys and quarantine entries do not mix.
TEST_F(ChunkQueueManagerTest, DamagedQueueIsSalvagedIntoAFreshOneKeepingEveryReadableChunk)
{
    const QString rec = QStringLiteral("rec");
    for (const QueueDamageCase& c : queueDamages) {
        SCOPED_TRACE(c.name);
        const QString org = QStringLiteral("org-") + QString::number(int(c.damage));
        const QString file = QDir(envDir()).filePath(org + QStringLiteral(".db"));
        QHash<std::int64_t, QByteArray> audio;
        {
            const auto outcome = open(org);
            for (int n = 0; n < 30; ++n) {
                // Random content, different for each chunk, so a page that ends up in the wrong
                // chunk cannot pass unnoticed in the comparisons below.
                audio[n] = randomKey().repeated(256);
                outcome.queue->insertChunk({rec, 0, n, 1000, QStringLiteral("audio/mp4"), audio[n]},
                                           QDateTime::currentDateTimeUtc());
            }
            manager.close();
        }
        const QByteArray key = keys->keys.value(production + QLatin1Char('.') + org);
        // The row ids are collected while the file is still whole. After the damage a scan of the
        // table could stop at the first bad page, whereas asking for one known row at a time
        // limits a failure to that row.
        QJsonArray rowids;
        QHash<qint64, std::int64_t> chunkOfRowid;
        for (const auto& row :
             foreignRows(file, key, QStringLiteral("SELECT rowid AS id, chunk_number AS n FROM queued_chunks"))) {
            rowids.append(QJsonArray{row.toObject().value(u"id"_s)});
            chunkOfRowid[row.toObject().value(u"id"_s).toInteger()] = row.toObject().value(u"n"_s).toInteger();
        }
        ASSERT_EQ(rowids.size(), 30);

        // The rows the other build can still reach one by one are the intact
        // ones.
        const qint64 fullSize = QFileInfo(file).size();
        // The judging is done on a copy, so the other build never touches the file under test. The
        // length is measured before the damage because one kind of damage cuts the file in half.
        const QString judged = dir.filePath(org + QStringLiteral("-judged.db"));
        damageFile(file, c.damage);
        copyAtFullLength(file, judged, fullSize);
        QSet<std::int64_t> intact;
        const QJsonArray reads = foreignRowsEach(
            judged, key, QStringLiteral("SELECT chunk_number AS n, hex(audio) AS a FROM queued_chunks WHERE rowid = ?"), rowids);
        for (qsizetype i = 0; i < reads.size(); ++i) {
            const QJsonArray rows = reads[i].toObject().value(u"rows"_s).toArray();
            const std::int64_t n = chunkOfRowid.value(rowids[i].toArray().at(0).toInteger());
            // A row counts as intact only if exactly one comes back and its audio equals what was
            // stored; a row that is readable but altered does not count.
            if (rows.size() == 1 && QByteArray::fromHex(rows[0].toObject().value(u"a"_s).toString().toLatin1()) == audio.value(n))
                intact.insert(n);
        }
        ASSERT_FALSE(intact.isEmpty());
        // The last page need not belong to a chunk, so that damage may cost nothing. The others
        // have to hit at least one, or the case would prove little.
        if (c.damage != QueueDamage::lastPage) {
            EXPECT_LT(intact.size(), 30) << "the damage hit no chunk";
        }

        logged.clear();
        const auto outcome = open(org);
        // Only the halved file is refused while opening. The other kinds of damage get past the
        // open and are met when the chunks are read.
        EXPECT_EQ(outcome.quarantinedFile.has_value(), c.damage == QueueDamage::truncatedToHalf);
        // Reading the backlog meets the damage (or the open did) and the
        // queue goes on with what could be saved.
        QSet<std::int64_t> saved;
        // This read can itself trigger the salvage: the queue object stays the same, its damaged
        // file is set aside, and the call returns the chunks that were saved into the fresh one.
        for (const QueuedChunk& q : outcome.queue->pendingChunks(rec)) {
            saved.insert(q.chunkNumber);
            EXPECT_EQ(q.audio, audio.value(q.chunkNumber)) << "chunk " << q.chunkNumber;
        }
        // Equality works both ways: no chunk the other build could read may be missing, and none
        // it could not read may appear.
        EXPECT_EQ(saved, intact);
        const qsizetype lost = 30 - intact.size();
        if (lost > 0) {
            const QStringList quarantinedFiles =
                quarantined().filter(QRegularExpression(QStringLiteral("^") + org + QStringLiteral("__q.*\\.db$")));
            ASSERT_EQ(quarantinedFiles.size(), 1) << logged.join(u'\n').toStdString();
            const QString line =
                QStringLiteral(
                    "⚠ durability degraded: salvaged %1 into the fresh queue — saved %2 chunk(s) of 1 recording(s), lost %3 chunk(s)")
                    .arg(quarantinedFiles.first(), QString::number(intact.size()), QString::number(lost));
            EXPECT_TRUE(logged.contains(line)) << logged.join(u'\n').toStdString();
            EXPECT_TRUE(logged.first().startsWith(QStringLiteral("⚠ chunk queue quarantined: org=") + org))
                << logged.first().toStdString();
        }
        // The fresh queue works, keeps its recording row and is read by the other build.
        EXPECT_EQ(outcome.queue->recordings().size(), 1);
        outcome.queue->insertChunk({rec, 0, 30, 1000, QStringLiteral("audio/mp4"), QByteArray(10, 'x')},
                                   QDateTime::currentDateTimeUtc());
        EXPECT_EQ(outcome.queue->pendingChunkCount(rec), intact.size() + 1);
        // Reading again must add no line. A second salvage would set the fresh queue aside and
        // report the same loss twice.
        const qsizetype lines = logged.size();
        outcome.queue->pendingChunks(rec);
        EXPECT_EQ(logged.size(), lines) << "salvaged only once";
        manager.close();
        EXPECT_EQ(foreignRows(file, key, QStringLiteral("SELECT count(*) AS n FROM queued_chunks"))
                      .at(0)
                      .toObject()
                      .value(u"n"_s)
                      .toInt(),
                  intact.size() + 1);
    }
}

// A record beside the queue lists the chunks still pending. When the queue comes back with fewer,
// the difference gives the number and the names of the lost ones, even if the database itself can
// no longer tell.
TEST_F(ChunkQueueManagerTest, UnsentChunksThatCannotBeReadBackAreCountedFromTheRecordBesideTheQueue)
{
    const QString rec = QStringLiteral("rec");
    constexpr int pageSize = 4096;
    constexpr int frameHeader = 24;
    constexpr int logHeader = 32;
    // Overwrites part of a file in place.
    const auto spoil = [](const QString& path, qint64 at, qint64 length) {
        QFile f(path);
        // ReadWrite leaves the rest of the file alone; opening it for writing only would empty it
        // first.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(at);
        f.write(QByteArray(int(length), '\x5a'));
    };
    struct Case {
        const char* name;
        int chunks;
        // Whether the files are left as a crash leaves them, the log not yet
        // written back, rather than closed.
        bool crashed;
        // The queue's files after the recording, damaged.
        std::function<void(const QString& file)> damage;
        bool quarantined;
    };
    // The first case loses everything: 43 chunks, logged as "chunks 0–42". The second hits page
    // data in the frame with index 10, at byte 32 + 10 * 4120 + 24 = 41,256, so commits before
    // that frame survive and the number kept is taken from the queue.
    const std::array cases{
        // The file's first page holds its header and the schema: nothing
        // of it opens, and the salvage has nothing to read.
        Case{"damaged header page", 43, false, [&](const QString& file) { spoil(file, 0, pageSize); }, true},
        // A frame in the middle of the log fails its checksum: the engine
        // stops its recovery there and every later commit is gone.
        Case{"damaged log frame", 12, true,
             [&](const QString& file) { spoil(file + u"-wal"_s, logHeader + 10 * (frameHeader + pageSize) + frameHeader, 64); },
             false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the second word of the case's name, which gives org-header and org-log.
        const QString org = QStringLiteral("org-") + QString::fromLatin1(c.name).split(u' ').at(1);
        const QString file = QDir(envDir()).filePath(org + QStringLiteral(".db"));
        const QString snapshot = dir.filePath(org + QStringLiteral("-crash.db"));
        {
            const auto outcome = open(org);
            for (int n = 0; n < c.chunks; ++n)
                outcome.queue->insertChunk(chunk(rec, n), QDateTime::currentDateTimeUtc());
            // Copied while the queue is still open, because closing the last connection writes the
            // log back into the database and removes it. Afterwards there would be no frame left
            // to damage.
            if (c.crashed) {
                ASSERT_TRUE(QFile::copy(file, snapshot));
                ASSERT_TRUE(QFile::copy(file + u"-wal"_s, snapshot + u"-wal"_s));
            }
            manager.close();
        }
        // Puts the crash state back. The snapshot has no -shm file, so that one is only removed,
        // and the engine has to rebuild it by reading the log, where it meets the damaged frame.
        // The record of pending chunks is not replaced and still names every chunk.
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            if (!c.crashed)
                break;
            QFile::remove(file + suffix);
            if (QFile::exists(snapshot + suffix)) {
                ASSERT_TRUE(QFile::copy(snapshot + suffix, file + suffix));
            }
        }
        c.damage(file);

        logged.clear();
        const auto outcome = open(org);
        EXPECT_EQ(outcome.quarantinedFile.has_value(), c.quarantined);
        const std::int64_t kept = outcome.queue->pendingChunkCount(rec);
        ASSERT_LT(kept, c.chunks) << "the damage cost nothing";
        ASSERT_TRUE(outcome.chunksLost);
        EXPECT_EQ(*outcome.chunksLost, c.chunks - kept);
        // Starts with all chunk numbers and strikes out those the queue returns, so the logged
        // ranges are checked against the queue's actual content.
        QSet<std::int64_t> missing;
        for (int n = 0; n < c.chunks; ++n)
            missing.insert(n);
        for (const QueuedChunk& q : outcome.queue->pendingChunks(rec))
            missing.remove(q.chunkNumber);
        const QString line =
            u"⚠ durability degraded: org=%1 — %2 pending chunk(s) of 1 recording(s) could not be read back: rec "_s.arg(
                org, QString::number(c.chunks - kept)) +
            rangesOf(missing);
        EXPECT_TRUE(logged.contains(line)) << logged.join(u'\n').toStdString();
        if (c.quarantined) {
            EXPECT_TRUE(
                logged.contains(u"⚠ durability degraded: %1 does not open at all — nothing could be salvaged from it"_s.arg(
                    QFileInfo(*outcome.quarantinedFile).fileName())))
                << logged.join(u'\n').toStdString();
        }
        manager.close();

        // Counted once: the record starts again from what the queue holds.
        EXPECT_EQ(open(org).chunksLost, 0);
        manager.close();
    }
}

// Goes one step beyond losing all that follows a bad frame: the log is rebuilt in a copy without
// the damaged transaction, and chunks from later commits are taken over if their digests agree
// with the record. Each case states how many transactions are left out and whether the digests can
// match.
TEST_F(ChunkQueueManagerTest, CommitsAfterADamagedLogFrameAreReadBackFromARepairedCopyWhenTheirDigestsMatch)
{
    const QString rec = QStringLiteral("rec");
    constexpr int chunks = 12;
    enum class Spoil { pageOfAFrame, checksumOfACommit, recordDigests, pageOfTheLastTransaction };
    struct Case {
        const char* name;
        Spoil spoil;
        // The transactions left out of the rebuilt log.
        int transactionsLost;
        // False means the test has overwritten the digests in the record, so chunks from the copy
        // must be refused although their pages can be read.
        bool digestsMatch;
    };
    const std::array cases{
        Case{"a page of a frame", Spoil::pageOfAFrame, 1, true},
        // The damaged commit frame hides where the next transaction starts:
        // that one goes too.
        Case{"the checksum of a commit frame", Spoil::checksumOfACommit, 2, true},
        // A page left at an older state authenticates all the same; only the
        // digest tells such a chunk from the one stored.
        Case{"chunks that do not match their digests", Spoil::recordDigests, 1, false},
        // Nothing committed after the damage: nothing to rebuild, no copy.
        Case{"a page of the last transaction", Spoil::pageOfTheLastTransaction, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString org = QStringLiteral("org-wal-%1").arg(int(c.spoil));
        const QString file = QDir(envDir()).filePath(org + QStringLiteral(".db"));
        const QString snapshot = dir.filePath(org + QStringLiteral("-crash.db"));
        QHash<std::int64_t, QByteArray> audio;
        {
            const auto outcome = open(org);
            for (int n = 0; n < chunks; ++n) {
                audio[n] = randomKey().repeated(256);
                outcome.queue->insertChunk({rec, 0, n, 1000, QStringLiteral("audio/mp4"), audio[n]},
                                           QDateTime::currentDateTimeUtc());
            }
            // As a crash leaves it: the log not yet written back.
            ASSERT_TRUE(QFile::copy(file, snapshot));
            ASSERT_TRUE(QFile::copy(file + u"-wal"_s, snapshot + u"-wal"_s));
            manager.close();
        }
        QFile::remove(file);
        QFile::remove(file + u"-shm"_s);
        QFile::remove(file + u"-wal"_s);
        ASSERT_TRUE(QFile::copy(snapshot, file));
        ASSERT_TRUE(QFile::copy(snapshot + u"-wal"_s, file + u"-wal"_s));

        QFile log(file + u"-wal"_s);
        ASSERT_TRUE(log.open(QIODevice::ReadWrite));
        // The position of each commit frame shows where transactions end. Inserting a chunk is one
        // transaction, so the last 12 commits belong to chunks 0 to 11.
        const QList<qint64> commits = commitFrames(log.readAll());
        ASSERT_GE(commits.size(), chunks) << "one commit a chunk";
        // A transaction in the middle, with intact ones after it.
        const qsizetype damaged = c.spoil == Spoil::pageOfTheLastTransaction ? commits.size() - 1 : commits.size() - chunks / 2;
        // A transaction starts right after the previous commit frame. With at least 12 commits the
        // index is 6 or more, so there is always a previous one.
        const qint64 firstFrame = commits[damaged - 1] + 1;
        if (c.spoil == Spoil::checksumOfACommit) {
            // Bytes 16 to 23 of a frame header hold its two checksums. Spoiling them means the
            // commit mark in the same header can no longer be relied on, so the end of this
            // transaction is not recognised and it runs into the next.
            log.seek(logHeaderBytes + commits[damaged] * frameBytes + 16);
            log.write(QByteArray(8, '\x5a'));
        } else {
            // Hits the page inside the transaction's first frame and leaves the frame headers as
            // they were, so the end of the transaction can still be found and just that one is
            // left out.
            log.seek(logHeaderBytes + firstFrame * frameBytes + frameHeaderBytes + 100);
            log.write(QByteArray(64, '\x5a'));
        }
        log.close();
        if (!c.digestsMatch) {
            QFile record(ChunkQueueDatabase::ledgerPath(file));
            ASSERT_TRUE(record.open(QIODevice::ReadWrite));
            QString lines = QString::fromLatin1(record.readAll());
            ASSERT_TRUE(lines.contains(QRegularExpression(u" [0-9a-f]{32}\n"_s)));
            // The replacement keeps the shape of a digest, 32 hex digits at the end of the line,
            // so the record still parses but matches none of the chunks.
            lines.replace(QRegularExpression(u" [0-9a-f]{32}\n"_s), u" "_s + QString(32, u'0') + u"\n"_s);
            record.resize(0);
            record.write(lines.toLatin1());
        }

        logged.clear();
        const auto outcome = open(org);
        EXPECT_FALSE(outcome.quarantinedFile);
        QSet<std::int64_t> kept;
        for (const QueuedChunk& q : outcome.queue->pendingChunks(rec)) {
            kept.insert(q.chunkNumber);
            EXPECT_EQ(q.audio, audio.value(q.chunkNumber)) << "chunk " << q.chunkNumber;
        }
        // The engine alone keeps the chunks before the damaged transaction.
        const int beforeDamage = int(chunks - (commits.size() - damaged));
        const int expectedKept = c.digestsMatch ? chunks - c.transactionsLost : beforeDamage;
        EXPECT_EQ(kept.size(), expectedKept);
        ASSERT_TRUE(outcome.chunksLost);
        EXPECT_EQ(*outcome.chunksLost, chunks - kept.size());
        const int recovered = c.digestsMatch ? expectedKept - beforeDamage : 0;
        // The commits left after the omitted ones. For damage in the last transaction this is 1 -
        // 1 = 0, so no copy is made and no repair line is logged.
        const int after = int(commits.size() - damaged) - c.transactionsLost;
        const bool rebuilt = after > 0;
        EXPECT_EQ(logged.filter(u"the log had a damaged frame"_s).size(), rebuilt ? 1 : 0) << logged.join(u'\n').toStdString();
        if (rebuilt) {
            // The frames left out run from the first of the damaged transaction up to and
            // including the last omitted commit, hence the + 1. Those read from the copy are the
            // ones after it, up to the last commit.
            EXPECT_TRUE(logged.contains(
                u"chunk queue: org=%1 — the log had a damaged frame; %2 frame(s) of its transaction left out, %3 frame(s) of %4 later commit(s) read from a copy: %5 chunk(s) recovered, %6 refused for not matching their record"_s
                    .arg(org)
                    .arg(commits[damaged + c.transactionsLost - 1] - firstFrame + 1)
                    .arg(commits.last() - commits[damaged + c.transactionsLost - 1])
                    .arg(after)
                    .arg(recovered)
                    .arg(c.digestsMatch ? 0 : after)))
                << logged.join(u'\n').toStdString();
        }
        EXPECT_TRUE(QDir(envDir()).entryList({u"*.repair-*"_s}, QDir::AllEntries | QDir::Hidden).isEmpty())
            << "the copy went with the repair";
        manager.close();

        // Counted once, and what came back stays.
        const auto again = open(org);
        EXPECT_EQ(again.chunksLost, 0);
        EXPECT_EQ(again.queue->pendingChunkCount(rec), kept.size());
        manager.close();
    }
}

TEST(ChunkQueueManager, DefaultRootIsTheQueueFolderOfTheApplicationData)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    EXPECT_EQ(ChunkQueueManager::defaultRoot(), QDir(data).filePath(QStringLiteral("queue")));
}

TEST(ChunkQueueLimits, RulesOfTheQueue)
{
    // The values are 500 MiB, 8 hours and 7 days. The salvage bound is the sum of the last two,
    // 633,600 seconds, which the sweep test above counts on.
    EXPECT_EQ(ChunkQueueLimits::maxQueueBytes, 524'288'000);
    EXPECT_EQ(ChunkQueueLimits::recoveryWindow, 28'800s);
    EXPECT_EQ(ChunkQueueLimits::maxAge, 604'800s);
    EXPECT_EQ(ChunkQueueManager::salvageBound, ChunkQueueLimits::maxAge + ChunkQueueLimits::recoveryWindow);

    struct Exceed {
        std::int64_t current, adding, limit;
        bool exceeds;
    };
    // Reaching the limit exactly is allowed; going one over is not. The last case adds 1 to the
    // largest 64-bit value, where a plain sum would overflow, and it must still report that the
    // limit is exceeded.
    for (const Exceed& c :
         {Exceed{100, 0, 100, false}, Exceed{100, 1, 100, true}, Exceed{0, 100, 100, false},
          Exceed{std::numeric_limits<std::int64_t>::max(), 1, std::numeric_limits<std::int64_t>::max(), true}}) {
        SCOPED_TRACE(c.current);
        EXPECT_EQ(ChunkQueueLimits::wouldExceed(c.current, c.adding, c.limit), c.exceeds);
    }

    const QDateTime created = QDateTime::fromSecsSinceEpoch(t0, Qt::UTC);
    // Without a time of its own a recording can be recovered for 8 hours after its creation. A
    // given time is used as it stands, even when it is earlier, as the next line shows with 5
    // seconds.
    EXPECT_EQ(ChunkQueueLimits::recoverableUntil(std::nullopt, created), created.addSecs(28'800));
    EXPECT_EQ(ChunkQueueLimits::recoverableUntil(created.addSecs(5), created), created.addSecs(5));
    // A chunk of exactly 7 days has not expired; one millisecond more and it has.
    EXPECT_FALSE(ChunkQueueLimits::isExpired(created, created.addSecs(604'800)));
    EXPECT_TRUE(ChunkQueueLimits::isExpired(created, created.addMSecs(604'800'001)));
}
