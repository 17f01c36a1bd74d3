/*
 * Checks the encrypted SQLite queue that holds recorded audio chunks until they are delivered. A
 * chunk is stored as pending, may be stranded or moved to another segment, and is deleted once
 * acknowledged; beside the chunks stands one row of state per recording. The tests follow that
 * path through ordinary use and then through full disks, damaged pages, slow syncs and a killed
 * process, often closing the file and opening it again to see what survived. Many expected numbers
 * come from chunk(), whose default audio length tells which chunk it is.
 */
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"

#include "QueueWriterAudio.h"
#include "StorageTestSupport.h"
#include "support/ChildProcess.h"
#include "support/FullDisk.h"
#include "support/RunTask.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using Binding = SQLCipherConnection::Binding;
using namespace std::chrono_literals;

namespace {

// A whole second, so that it comes back unchanged from the REAL columns that hold dates.
const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'765'000'000, Qt::UTC);

// What sqlite_master holds for a current file: the creation texts, the
// recordings table as SQLite rewrites it when the column is added.
const std::array<std::pair<QString, QString>, 5> expectedSchema{
    std::pair{QStringLiteral("queued_chunks"),
              QStringLiteral(
                  "CREATE TABLE queued_chunks (\n  recording_id  TEXT    NOT NULL,\n  segment_number INTEGER NOT NULL,\n"
                  "  chunk_number  INTEGER NOT NULL,\n  duration_ms   INTEGER NOT NULL,\n  mime_type     TEXT    NOT NULL,\n"
                  "  audio         BLOB    NOT NULL,\n  created_at    REAL    NOT NULL,\n"
                  "  stranded      INTEGER NOT NULL DEFAULT 0,\n  PRIMARY KEY (recording_id, segment_number, chunk_number)\n)")},
    std::pair{QStringLiteral("queued_chunks_by_recording_stranded"),
              QStringLiteral("CREATE INDEX queued_chunks_by_recording_stranded\n  ON queued_chunks (recording_id, stranded)")},
    std::pair{QStringLiteral("queued_recordings"),
              QStringLiteral("CREATE TABLE queued_recordings (\n  recording_id      TEXT PRIMARY KEY,\n"
                             "  status            TEXT NOT NULL DEFAULT 'active',\n  user_notes        TEXT,\n"
                             "  recoverable_until REAL,\n  created_at        REAL NOT NULL,\n  updated_at        REAL NOT NULL\n"
                             ", resume_pending INTEGER NOT NULL DEFAULT 0)")},
    std::pair{QStringLiteral("sqlite_autoindex_queued_chunks_1"), QString()},
    std::pair{QStringLiteral("sqlite_autoindex_queued_recordings_1"), QString()},
};

// Without audio of its own, a chunk gets 100 + number bytes of one letter: chunk 3 is 103 times
// 'd'. Byte counts and returned lengths in the tests can be read back to chunk numbers that way.
// Each chunk lasts 1000 ms.
QueuedChunk chunk(const QString& recording, std::int64_t segment, std::int64_t number, QByteArray audio = {})
{
    if (audio.isEmpty())
        audio = QByteArray(100 + int(number), char('a' + number % 26));
    return {recording, segment, number, 1000, QStringLiteral("audio/mp4"), audio};
}

class ChunkQueueDatabaseTest : public DatabaseFileTest {
protected:
    // Reads the first column of the first row. A query without rows gives 0, since value(0) falls
    // back to a default, so an expected 0 does not prove that a row was found.
    static std::int64_t scalar(SQLCipherConnection& c, const QString& sql, const SQLCipherConnection::Bindings& b = {})
    {
        return c.query(sql, b, [](sqlite3_stmt* s) { return std::int64_t(sqlite3_column_int64(s, 0)); }).value(0);
    }
};

} // namespace

TEST_F(ChunkQueueDatabaseTest, NewFileHoldsTheSchemaTextsByteForByteAtVersionTwo)
{
    {
        // The inner scope closes the database before the file's bytes are read below; while it is
        // open, commits may still sit in the log.
        ChunkQueueDatabase db(path, key);
        const auto rows = schema(db.connection());
        // Stops here on a wrong count, as the loop indexes rows by the expected size.
        ASSERT_EQ(rows.size(), qsizetype(expectedSchema.size()));
        for (std::size_t i = 0; i < expectedSchema.size(); ++i) {
            SCOPED_TRACE(expectedSchema[i].first.toStdString());
            EXPECT_EQ(rows[qsizetype(i)], expectedSchema[i]);
        }
        EXPECT_EQ(scalar(db.connection(), QStringLiteral("PRAGMA user_version")), 2);
        db.insertChunk(chunk(QStringLiteral("rec"), 0, 0), t0);
    }
    // Taken after the store, so that the second opening is compared with a file that already holds
    // data.
    const QByteArray before = fileBytes(path);
    {
        ChunkQueueDatabase again(path, key);
        EXPECT_EQ(again.pendingChunkCount(QStringLiteral("rec")), 1);
    }
    EXPECT_EQ(fileBytes(path), before) << "opening a current file changes nothing";

    const QJsonArray foreign =
        foreignRows(path, key, QStringLiteral("SELECT recording_id, length(audio) AS n FROM queued_chunks"));
    ASSERT_EQ(foreign.size(), 1);
    // 100 is the length that chunk() gives number 0.
    EXPECT_EQ(foreign[0].toObject().value(u"n"_s).toInt(), 100);
    const ProcessResult plain =
        runProcess(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT count(*) FROM queued_chunks;")});
    // The plain tool is given no key and sees only encrypted pages, so it cannot even recognise
    // the file as SQLite.
    EXPECT_TRUE((plain.output + plain.errors).contains(QStringLiteral("file is not a database")));
}

TEST_F(ChunkQueueDatabaseTest, VersionOneFileGainsResumePendingAndKeepsItsRows)
{
    {
        // Builds a version 1 file by hand from the creation texts, which lack resume_pending, and
        // marks it as version 1. Opening it below must then take the upgrade step instead of
        // building afresh.
        SQLCipherConnection old(path, key, [](SQLCipherConnection& c, std::int32_t) {
            c.execute(ChunkQueueDatabase::createChunksTable);
            c.execute(ChunkQueueDatabase::createChunksIndex);
            c.execute(ChunkQueueDatabase::createRecordingsTable);
            c.setUserVersion(1);
        });
        // The new column cannot be named here, since it does not exist yet. Its default of 0 fills
        // these rows during the upgrade, which is why both read as not pending.
        old.execute(QStringLiteral("INSERT INTO queued_recordings (recording_id, status, created_at, updated_at) VALUES "
                                   "('a', 'pending_finalize', 10, 11), ('b', 'active', 20, 21)"));
    }
    ChunkQueueDatabase db(path, key);
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("PRAGMA user_version")), 2);
    const auto rows = schema(db.connection());
    // value() gives an empty pair where a row is missing, so a short schema fails the comparison
    // instead of indexing past the end.
    for (std::size_t i = 0; i < expectedSchema.size(); ++i)
        EXPECT_EQ(rows.value(qsizetype(i)), expectedSchema[i]);
    const auto recordings = db.recordings();
    ASSERT_EQ(recordings.size(), 2);
    EXPECT_EQ(recordings[0], (QueuedRecordingRow{QStringLiteral("a"), QueuedRecordingStatus::pendingFinalize, std::nullopt,
                                                 std::nullopt, QDateTime::fromSecsSinceEpoch(10, Qt::UTC), false}));
    EXPECT_FALSE(recordings[1].resumePending);
}

TEST_F(ChunkQueueDatabaseTest, NewerVersionIsRefusedAndANegativeOneIsBuiltAfresh)
{
    // Version 3 is one above what this code supports. Refusing it keeps older code from writing
    // into a layout it does not know.
    expectNewerVersionRefused<ChunkQueueDatabase>(3, QStringLiteral("chunk queue schema version 3 is newer than supported version 2"));

    ChunkQueueDatabase db(plantVersion(-4), key);
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("PRAGMA user_version")), 2);
    EXPECT_EQ(schema(db.connection()).size(), qsizetype(expectedSchema.size()));
}

TEST_F(ChunkQueueDatabaseTest, ChunksAreStoredAckedStrandedAndReaddressed)
{
    ChunkQueueDatabase db(path, key);
    const QString rec = QStringLiteral("rec-1");
    // Written out of order; read back in (segment, chunk) order.
    for (const auto& [segment, number] : std::array<std::pair<int, int>, 5>{{{1, 3}, {0, 1}, {0, 0}, {1, 2}, {2, 4}}})
        db.insertChunk(chunk(rec, segment, number), t0.addSecs(number));
    db.insertChunk(chunk(QStringLiteral("other"), 0, 0), t0);

    // Queries the database anew on each call, so the same lambda shows the state after each step.
    auto numbers = [&] {
        QList<std::pair<std::int64_t, std::int64_t>> out;
        for (const QueuedChunk& c : db.pendingChunks(rec))
            out.append({c.segmentNumber, c.chunkNumber});
        return out;
    };
    using Pairs = QList<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(numbers(), (Pairs{{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}));
    EXPECT_EQ(db.pendingChunks(rec).first(), chunk(rec, 0, 0));
    // The bytes of chunks 0 to 4, each 100 plus its number.
    EXPECT_EQ(db.pendingByteCount(rec), 100 + 101 + 102 + 103 + 104);

    // A delete returns the length of the audio removed. Repeating it, or naming an address that
    // was not stored, gives no value and no error.
    EXPECT_EQ(db.deleteChunk(rec, 0, 0), std::optional<std::int64_t>(100));
    EXPECT_EQ(db.deleteChunk(rec, 0, 0), std::nullopt);
    EXPECT_EQ(db.deleteChunk(rec, 9, 9), std::nullopt);

    db.strandChunk(rec, 0, 1);
    // Copies of chunk 3 under segments below 2 are stranded; segment 1 holds one.
    db.strandChunks(rec, 3, 2);
    // Chunk (0, 0) was deleted, (0, 1) stranded by its address and (1, 3) by the call for chunk 3.
    // Stranded chunks stay in the file but are left out of what is pending.
    EXPECT_EQ(numbers(), (Pairs{{1, 2}, {2, 4}}));
    EXPECT_EQ(db.pendingChunkCount(rec), 2);
    EXPECT_EQ(db.strandedChunkCount(rec), 2);
    EXPECT_EQ(db.strandedByteCount(rec), 101 + 103);
    // The flag chooses between stranded and pending. Chunk n was stored at t0 + n seconds, so the
    // oldest stranded one is chunk 1 and the oldest pending one chunk 2.
    EXPECT_EQ(db.oldestChunkDate(rec, true), t0.addSecs(1));
    EXPECT_EQ(db.oldestChunkDate(rec, false), t0.addSecs(2));
    EXPECT_EQ(db.oldestChunkDate(QStringLiteral("none"), true), std::nullopt);

    // Pending chunks in segments above the given one are moved into it, and the number moved is
    // returned. Nothing lies above segment 5; with 1, only (2, 4) moves and becomes (1, 4).
    EXPECT_EQ(db.readdressPending(rec, 5), 0);
    EXPECT_EQ(db.readdressPending(rec, 1), 1);
    EXPECT_EQ(numbers(), (Pairs{{1, 2}, {1, 4}}));
    // Moving onto a key that a stranded copy holds fails as a whole.
    db.insertChunk(chunk(rec, 3, 3), t0);
    // Moving (3, 3) to segment 1 meets the stranded (1, 3), which has the same primary key. The
    // call throws and the pending chunks keep their addresses.
    EXPECT_THROW(db.readdressPending(rec, 1), SQLCipherConnectionError);
    EXPECT_EQ(numbers(), (Pairs{{1, 2}, {1, 4}, {3, 3}}));

    // The stranded chunk itself written again is pending once more.
    db.insertChunk(chunk(rec, 0, 1), t0.addSecs(50));
    EXPECT_EQ(db.pendingChunks(rec).first(), chunk(rec, 0, 1));
    // The row was turned back to pending, not doubled.
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT count(*) FROM queued_chunks WHERE chunk_number = 1")), 1);

    db.deleteRecording(rec);
    // Deleting a recording takes its stranded chunks along with the pending ones, and its own row
    // too.
    EXPECT_EQ(db.pendingChunkCount(rec) + db.strandedChunkCount(rec), 0);
    ASSERT_EQ(db.recordings().size(), 1);
    EXPECT_EQ(db.pendingChunkCount(QStringLiteral("other")), 1);
}

// Storing at an address in use succeeds only if the bytes are the same, which makes a repeated
// store harmless. Other audio is refused, because taking the place would lose a chunk that has not
// been delivered.
TEST_F(ChunkQueueDatabaseTest, AStoreNeverTakesThePlaceOfAnotherQueuedChunkOfItsRecording)
{
    const QString rec = QStringLiteral("rec");
    struct Case {
        const char* name;
        // What the address holds before the store.
        enum class Held { pending, stranded, delivered, otherRecording } held;
        bool sameBytes;
        bool stored;
    };
    using Held = Case::Held;
    const std::array cases{
        Case{"the same chunk again, pending", Held::pending, true, true},
        Case{"the same chunk again, stranded", Held::stranded, true, true},
        Case{"other audio over a pending chunk", Held::pending, false, false},
        Case{"other audio over a stranded chunk", Held::stranded, false, false},
        Case{"other audio where a delivered chunk was", Held::delivered, false, true},
        Case{"the address of another recording's chunk", Held::otherRecording, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString file = folder.filePath(u"queue.db"_s);
        const QueuedChunk before = chunk(c.held == Held::otherRecording ? u"other"_s : rec, 0, 1, "before crash");
        // The two texts are both 12 bytes long, so a check that compared only lengths would take
        // one for the other and fail these cases.
        const QueuedChunk after = chunk(rec, 0, 1, c.sameBytes ? "before crash" : "after resume");
        {
            ChunkQueueDatabase db(file, key);
            db.insertChunk(before, t0);
            db.insertChunk(chunk(before.recordingID, 0, 2), t0);
            if (c.held == Held::stranded)
                db.strandChunk(rec, 0, 1);
            if (c.held == Held::delivered)
                db.deleteChunk(rec, 0, 1);
            // One in the cases that strand the chunk, otherwise zero. The refused store must leave
            // the count as it is.
            const std::int64_t strandedBefore = db.strandedChunkCount(rec);

            if (c.stored) {
                db.insertChunk(after, t0.addSecs(5));
                EXPECT_TRUE(db.pendingChunks(rec).contains(after));
                // A stranded chunk stored again with the same bytes becomes pending.
                EXPECT_EQ(db.strandedChunkCount(rec), 0);
            } else {
                try {
                    db.insertChunk(after, t0.addSecs(5));
                    ADD_FAILURE() << "stored over another chunk";
                } catch (const SQLCipherConnectionError& error) {
                    // isAddressTaken lets a caller tell this refusal from other database errors,
                    // such as a full disk.
                    EXPECT_TRUE(ChunkQueueDatabase::isAddressTaken(error)) << error.description().toStdString();
                }
                // What was queued there is untouched, pending or stranded.
                EXPECT_EQ(db.strandedChunkCount(rec), strandedBefore);
                // Looks for the audio itself in the table, whatever state the row is in: the old
                // bytes must be there once and the new ones not at all.
                EXPECT_EQ(scalar(db.connection(), u"SELECT count(*) FROM queued_chunks WHERE audio = ?"_s,
                                 {Binding::blob("before crash")}),
                          1);
                EXPECT_EQ(scalar(db.connection(), u"SELECT count(*) FROM queued_chunks WHERE audio = ?"_s,
                                 {Binding::blob("after resume")}),
                          0);
            }
            // Closed before the reopening, so that the comparison below works on what was left on
            // disk.
            db.close();
        }
        // The record beside the file agrees with what the file holds.
        ChunkQueueDatabase reopened(file, key);
        EXPECT_EQ(reopened.reconcilePending().chunks, 0);
    }
}

TEST_F(ChunkQueueDatabaseTest, RecordingRowsKeepTheirStateAcrossLaterChunks)
{
    ChunkQueueDatabase db(path, key);
    const QString rec = QStringLiteral("rec");
    db.insertChunk(chunk(rec, 0, 0), t0);
    // The states are set between two stores. A later chunk must not put them back to those of a
    // new recording.
    db.setStatus(rec, QueuedRecordingStatus::stoppedPreserved, QStringLiteral("notater"), t0.addSecs(5));
    db.setResumePending(rec, true);
    db.setRecoverableUntil(rec, t0.addSecs(100));
    db.insertChunk(chunk(rec, 0, 1), t0.addSecs(9));

    const auto rows = db.recordings();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (QueuedRecordingRow{rec, QueuedRecordingStatus::stoppedPreserved, QStringLiteral("notater"),
                                           t0.addSecs(100), t0, true}));
    // Only the time of the last update moves on to the second store's, t0 + 9; the row above still
    // shows t0 as its creation.
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT updated_at FROM queued_recordings")),
              t0.addSecs(9).toSecsSinceEpoch());

    db.setStatus(rec, QueuedRecordingStatus::pendingFinalize, std::nullopt, t0.addSecs(10));
    db.setResumePending(rec, false);
    // An absent note clears the stored one; it does not mean that the old note is kept.
    EXPECT_EQ(db.recordings()[0].userNotes, std::nullopt);
    EXPECT_EQ(db.recordings()[0].status, QueuedRecordingStatus::pendingFinalize);
    EXPECT_FALSE(db.recordings()[0].resumePending);

    struct Case {
        QueuedRecordingStatus status;
        QString raw;
    };
    for (const Case& c : {Case{QueuedRecordingStatus::active, QStringLiteral("active")},
                          Case{QueuedRecordingStatus::pendingFinalize, QStringLiteral("pending_finalize")},
                          Case{QueuedRecordingStatus::stoppedPreserved, QStringLiteral("stopped_preserved")}}) {
        EXPECT_EQ(QueuedRecordingStatusText::rawValue(c.status), c.raw);
        EXPECT_EQ(QueuedRecordingStatusText::fromRawValue(c.raw), c.status);
    }
    // Status texts are matched with letter case, unlike the share target types.
    EXPECT_EQ(QueuedRecordingStatusText::fromRawValue(QStringLiteral("Active")), std::nullopt);

    // Written straight through the connection, since setStatus takes an enum and cannot produce an
    // unknown text.
    db.connection().execute(QStringLiteral("UPDATE queued_recordings SET status = 'paused'"));
    try {
        db.recordings();
        FAIL() << "read an unknown status";
    } catch (const SQLCipherConnectionError& error) {
        // An unknown status is reported as an error rather than read as some known one. Its code,
        // 1, comes back in the test on damaged pages, where it must not count as damage.
        EXPECT_EQ(error, SQLCipherConnectionError(1, QStringLiteral("unknown queued_recordings.status value")));
    }
}

TEST_F(ChunkQueueDatabaseTest, CommitsGoToAWriteAheadLogThatAnotherBuildReads)
{
    const auto text = [](sqlite3_stmt* s) { return textColumn(s); };
    {
        // A file of the older build, in the rollback journal's mode.
        SQLCipherConnection older(path, key, [](SQLCipherConnection& c, std::int32_t) { c.setUserVersion(0); });
        EXPECT_EQ(older.query(QStringLiteral("PRAGMA journal_mode"), {}, text), QList<QString>{QStringLiteral("delete")});
    }
    ChunkQueueDatabase db(path, key);
    // Opening switches an existing file from the rollback journal to the write-ahead log.
    EXPECT_EQ(db.connection().query(QStringLiteral("PRAGMA journal_mode"), {}, text), QList<QString>{QStringLiteral("wal")});
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("PRAGMA synchronous")), 1) << "NORMAL: the log is synced beside the commits";

    db.insertChunk(chunk(QStringLiteral("rec"), 0, 0), t0);
    db.insertChunk(chunk(QStringLiteral("rec"), 0, 1), t0);
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
    // While the commits are still in the log, the other build reads them.
    EXPECT_EQ(
        foreignRows(path, key, QStringLiteral("SELECT count(*) AS n FROM queued_chunks")).at(0).toObject().value(u"n"_s).toInt(),
        2);
    // After closing, the other reader must still count both rows.
    db.close();
    EXPECT_EQ(
        foreignRows(path, key, QStringLiteral("SELECT count(*) AS n FROM queued_chunks")).at(0).toObject().value(u"n"_s).toInt(),
        2);
}

// A network home folder or a USB stick takes tens of milliseconds a sync;
// the store runs once a second on the thread that draws the windows.
TEST_F(ChunkQueueDatabaseTest, AStoreLeavesTheLogsSyncsAndCheckpointsToAThreadBesideIt)
{
    // Slowing each sync to 20 ms stands in for the slow disk, and the object also counts syncs by
    // thread.
    FullDisk disk;
    disk.setSyncDelay(20ms);
    const QString rec = QStringLiteral("rec");
    const std::thread::id self = std::this_thread::get_id();
    {
        ChunkQueueDatabase db(path, key);
        // Taken after opening, so that the syncs needed to set up the file are not held against
        // the stores.
        const int ownBefore = disk.syncsOn(self);
        const auto syncedBeside = [&] { return disk.syncs() - disk.syncsOn(self); };
        // More than a checkpoint's worth of log, a second of audio each, at
        // a recording's pace: each store waits for the log to be synced.
        const QByteArray audio = randomKey().repeated(250);
        for (int n = 0; n < 80; ++n) {
            // Read before the store, as the sync may be over by the time insertChunk returns.
            const int before = syncedBeside();
            db.insertChunk(chunk(rec, 0, n, audio), t0);
            ASSERT_TRUE(waitUntil([&] { return syncedBeside() > before; })) << "store " << n << " was synced beside it";
        }
        // The engine syncs the log's header itself, on the storing thread,
        // when it begins the log and each time it begins it anew after a
        // checkpoint, every 128 pages; these stores write about 400.
        EXPECT_LE(disk.syncsOn(self) - ownBefore, 8) << "a sync only as the log begins, not one for each of the 80 stores";
        // Checked while the database is still open, so it shows that the log was written back as
        // the recording went on, not only on closing.
        EXPECT_TRUE(waitUntil([&] { return QFileInfo(path).size() >= 80 * audio.size(); }))
            << "the log was written back into the file: " << QFileInfo(path).size();
        db.close();
    }
    disk.setSyncDelay(0ms);
    ChunkQueueDatabase reopened(path, key);
    EXPECT_EQ(reopened.pendingChunkCount(rec), 80);
}

TEST_F(ChunkQueueDatabaseTest, DeletesTheChunksOfOneBatchInOneTransaction)
{
    ChunkQueueDatabase db(path, key);
    for (int n = 0; n < 4; ++n)
        db.insertChunk(chunk(QStringLiteral("rec"), 0, n), t0);
    int commits = 0;
    // Counting starts after the four stores, so only the deletes below add to it.
    countCommits(db.connection(), commits);

    // Results stand in the order of the request, with no value where nothing was stored: chunks 1
    // and 3 give 101 and 103 bytes, while number 9 and segment 1 do not exist. Missing addresses
    // do not stop the rest of the batch.
    const auto lengths = db.deleteChunks(QStringLiteral("rec"), {{0, 1}, {0, 9}, {0, 3}, {1, 0}});
    EXPECT_EQ(lengths, (QList<std::optional<std::int64_t>>{101, std::nullopt, 103, std::nullopt}));
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(db.pendingChunks(QStringLiteral("rec")).size(), 2);
    EXPECT_EQ(db.deleteChunks(QStringLiteral("rec"), {}), QList<std::optional<std::int64_t>>{});
}

TEST_F(ChunkQueueDatabaseTest, AStoreCarriesTheDeletesOfAcknowledgedChunksInItsOwnTransaction)
{
    const QString rec = QStringLiteral("rec");
    {
        ChunkQueueDatabase db(path, key);
        for (int n = 0; n < 3; ++n)
            db.insertChunk(chunk(rec, 0, n), t0);
        int commits = 0;
        countCommits(db.connection(), commits);

        // Acknowledged, unknown, and the very address being stored again: the
        // deletes go first, so the chunk stored stays.
        const auto lengths = db.insertChunk(chunk(rec, 0, 2, "again"), t0, {{0, 0}, {0, 7}, {0, 2}});
        // The 102 is the old chunk 2, deleted before "again" is stored at its address. Had the
        // store gone first, it would have been refused for holding other audio.
        EXPECT_EQ(lengths, (QList<std::optional<std::int64_t>>{100, std::nullopt, 102}));
        EXPECT_EQ(commits, 1);
        QList<std::pair<std::int64_t, QByteArray>> held;
        for (const QueuedChunk& c : db.pendingChunks(rec))
            held.append({c.chunkNumber, c.audio});
        EXPECT_EQ(held, (QList<std::pair<std::int64_t, QByteArray>>{{1, chunk(rec, 0, 1).audio}, {2, "again"}}));

        // Without deletes the store still commits, as the second transaction, and returns an empty
        // list.
        EXPECT_EQ(db.insertChunk(chunk(rec, 0, 3), t0, {}), QList<std::optional<std::int64_t>>{});
        EXPECT_EQ(commits, 2);
        db.close();
    }
    // The record beside the file followed both: nothing reads as lost.
    ChunkQueueDatabase reopened(path, key);
    const ChunkQueueDatabase::PendingLoss loss = reopened.reconcilePending();
    // Checked along with the count, as a zero says something only when the loss is known.
    EXPECT_TRUE(loss.known);
    EXPECT_EQ(loss.chunks, 0);
    EXPECT_EQ(reopened.pendingChunkCount(rec), 3);
}

// The back-end has these chunks; a full disk only keeps their rows a while.
TEST_F(ChunkQueueDatabaseTest, DeliveredChunksWhoseDeleteTheFullDiskRefusesStayDeliveredUntilTheNextWrite)
{
    FullDisk disk;
    const QString rec = QStringLiteral("rec");
    const QString other = QStringLiteral("other");
    ChunkQueueDatabase db(path, key);
    for (int n = 0; n < 5; ++n)
        db.insertChunk(chunk(rec, 0, n), t0);
    db.insertChunk(chunk(other, 0, 0), t0);
    db.insertChunk(chunk(other, 0, 1), t0);

    disk.fill();
    // The calls throw, but the queue remembers which chunks were delivered, so they are not
    // offered for sending again. Number 9 does not exist and must not upset the later counts.
    EXPECT_THROW(db.deleteChunks(rec, {{0, 0}, {0, 2}, {0, 9}}), SQLCipherConnectionError);
    EXPECT_THROW(db.deleteChunk(other, 0, 0), SQLCipherConnectionError);
    EXPECT_THROW(db.deleteChunks(other, {{0, 1}}), SQLCipherConnectionError);
    EXPECT_TRUE(db.owesDeletes());
    // All 5 + 2 rows are still in the table, counted past the queue's own methods.
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM queued_chunks")), 7) << "the rows stay";
    // Every read of what is pending leaves them out, pages included.
    QList<std::int64_t> numbers;
    for (const QueuedChunk& c : db.pendingChunks(rec))
        numbers.append(c.chunkNumber);
    EXPECT_EQ(numbers, (QList<std::int64_t>{1, 3, 4}));
    numbers.clear();
    // A page of 2 is still filled: the owed chunks 0 and 2 are passed over, not counted against
    // the limit.
    for (const QueuedChunk& c : db.pendingChunks(rec, 2))
        numbers.append(c.chunkNumber);
    EXPECT_EQ(numbers, (QList<std::int64_t>{1, 3}));
    numbers.clear();
    // The address is where the last page ended, and reading goes on after it. Chunk 2 comes next
    // but is owed a delete, so the page holds chunk 3.
    for (const QueuedChunk& c : db.pendingChunks(rec, 1, ChunkQueueDatabase::ChunkAddress{0, 1}))
        numbers.append(c.chunkNumber);
    EXPECT_EQ(numbers, QList<std::int64_t>{3});
    EXPECT_EQ(db.pendingChunkCount(rec), 3);
    EXPECT_EQ(db.pendingByteCount(rec), 101 + 103 + 104);
    EXPECT_EQ(db.pendingChunkCount(other), 0);
    // One recording, three chunks and 3 × 1000 ms. The other recording does not count, as both its
    // chunks are owed deletes.
    EXPECT_EQ(db.heldAudio(), (ChunkQueueDatabase::HeldAudio{1, 3, 3000}));
    // Still full: trying again changes nothing, and a store fails as well.
    EXPECT_FALSE(db.settleOwedDeletes());
    // A store carries the owed deletes with it and fails while the disk is full. What was pending
    // before is unchanged.
    EXPECT_THROW(db.insertChunk(chunk(rec, 0, 5), t0), SQLCipherConnectionError);
    EXPECT_EQ(db.pendingChunkCount(rec), 3);

    // The next write once there is space deletes them first.
    disk.fill(false);
    // Any write will do; this one has nothing to do with chunks. Four owed rows go, which leaves 3
    // of the 7.
    db.setResumePending(rec, true);
    EXPECT_FALSE(db.owesDeletes());
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM queued_chunks")), 3);
    EXPECT_EQ(db.pendingChunkCount(rec), 3);
    EXPECT_EQ(db.pendingChunkCount(other), 0);
}

TEST_F(ChunkQueueDatabaseTest, ADamagedPageIsToldFromAnOrdinaryError)
{
    {
        ChunkQueueDatabase db(path, key);
        // Thirty larger chunks spread the audio over many pages, so that the page damaged in the
        // middle is one that reading the chunks comes across.
        for (int n = 0; n < 30; ++n)
            db.insertChunk(chunk(QStringLiteral("rec"), 0, n, randomKey().repeated(256)), t0);
        // Closed first, so that the damage is done to a file no connection is using.
        db.close();
    }
    damageFile(path, QueueDamage::middlePage);

    ChunkQueueDatabase db(path, key);
    try {
        db.pendingChunks(QStringLiteral("rec"));
        FAIL() << "the damaged page was read";
    } catch (const SQLCipherConnectionError& error) {
        EXPECT_TRUE(db.showsDamage(error)) << error.description().toStdString();
    }
    // Code 11 is SQLite's own code for a malformed file and counts as damage by itself.
    EXPECT_TRUE(db.showsDamage(SQLCipherConnectionError(11, QStringLiteral("database disk image is malformed"))));

    // The same code from a statement on a sound file, or any other failure,
    // is no damage.
    ChunkQueueDatabase sound(dir.filePath(QStringLiteral("sound.db")), key);
    sound.insertChunk(chunk(QStringLiteral("rec"), 0, 0), t0);
    sound.connection().execute(QStringLiteral("UPDATE queued_recordings SET status = 'archived'"));
    try {
        sound.recordings();
        FAIL() << "an unknown status was read";
    } catch (const SQLCipherConnectionError& error) {
        EXPECT_EQ(error.code(), 1);
        // Code 1 alone decides nothing: the verdict also depends on the state of the file, and
        // this one is sound.
        EXPECT_FALSE(sound.showsDamage(error));
    }
    // Code 5 is a lock held by another connection, which passes.
    EXPECT_FALSE(sound.showsDamage(SQLCipherConnectionError(5, QStringLiteral("database is locked"))));
    sound.close();
    EXPECT_FALSE(sound.showsDamage(SQLCipherConnectionError(1, QStringLiteral("SQL logic error"))))
        << "a closed file tells nothing";
}

TEST_F(ChunkQueueDatabaseTest, AChunkWhoseStoreReturnedSurvivesAKillOfTheWritingProcess)
{
    // Killed at its first chunk, and after enough chunks for the log to have
    // been written back into the file several times.
    for (const int killAfter : {0, 40, 150}) {
        SCOPED_TRACE(killAfter);
        const QString file = dir.filePath(u"killed-%1.db"_s.arg(killAfter));
        QSet<std::int64_t> stored;
        QSet<std::int64_t> deleted;
        std::int64_t lastStored = -1;
        {
            // A separate process does the writing, because a kill must give it no chance to close
            // the database or run a destructor. It gets the file and the key, the latter as hex
            // text, and reports each step as a line.
            ChildProcess writer(QStringLiteral(ORVANE_CHUNK_QUEUE_WRITER), {file, QString::fromLatin1(key.toHex())},
                                dir.filePath(u"writer-%1.log"_s.arg(killAfter)));
            ASSERT_TRUE(writer.waitForLine(u"stored %1"_s.arg(killAfter), 60s)) << writer.lines().join(u'\n').toStdString();
            // Mid-way through whatever it writes next.
            writer.killHard();
            // Read only after the kill, so that lines printed between the awaited one and the end
            // are counted as well.
            for (const QString& line : writer.lines()) {
                const QStringList fields = line.split(u' ');
                if (fields.value(0) == u"stored"_s) {
                    stored.insert(fields.value(1).toLongLong());
                    lastStored = std::max<std::int64_t>(lastStored, fields.value(1).toLongLong());
                } else if (fields.value(0) == u"deleted"_s) {
                    deleted.insert(fields.value(1).toLongLong());
                }
            }
        }
        ASSERT_GE(lastStored, killAfter);

        ChunkQueueDatabase reopened(file, key);
        // A sound file gives the single row "ok". Opening it first has to recover whatever commits
        // the killed process left in the log.
        EXPECT_EQ(reopened.connection().query(QStringLiteral("PRAGMA quick_check"), {}, [](sqlite3_stmt* s) { return textColumn(s); }),
                  QList<QString>{u"ok"_s});
        QHash<std::int64_t, QByteArray> held;
        for (const QueuedChunk& c : reopened.pendingChunks(u"rec"_s))
            held.insert(c.chunkNumber, c.audio);
        for (const std::int64_t n : stored) {
            // The writer acks every third chunk right after storing it, and
            // the next one in the following store; the kill may have come
            // after either delete committed, before its line.
            const bool deleteUnreported = n == lastStored && n % 3 != 2;
            if (deleted.contains(n)) {
                EXPECT_FALSE(held.contains(n)) << "acked chunk " << n << " came back";
            } else if (!deleteUnreported) {
                // The audio can be worked out from the number, so a chunk that is there but cut
                // short fails too.
                EXPECT_EQ(held.value(n), queueWriterAudio(n)) << "chunk " << n << " was stored and is not there whole";
            }
        }
        // Only the store the kill cut short may have committed unreported.
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            EXPECT_LE(it.key(), lastStored + 1);
    }
}

TEST_F(ChunkQueueDatabaseTest, FilesShrinkBackOnceEverythingIsDelivered)
{
    // The file and its log; the log's index keeps its fixed size while open.
    const auto filesSize = [](const QString& file) { return QFileInfo(file).size() + QFileInfo(file + u"-wal"_s).size(); };
    std::int64_t fresh = 0;
    {
        const QString file = dir.filePath(u"fresh.db"_s);
        ChunkQueueDatabase empty(file, key);
        // Measured while the database is open, like the sizes it is compared with later.
        fresh = filesSize(file);
    }
    const QString rec = QStringLiteral("rec");
    const QByteArray audio = randomKey().repeated(256);
    struct Case {
        const char* name;
        // Stores and delivers the recording's 300 chunks; the largest size
        // the files reached.
        std::function<std::int64_t(ChunkQueueDatabase&, const QString& file)> deliver;
        // The recording rows left: a stopped recording's row goes with it.
        qsizetype rows;
        // A live recording's files stay at the bounded size they are reused
        // at; a delivered backlog's are given back.
        bool givenBack;
    };
    const std::array cases{
        Case{"an offline backlog delivered in batches",
             [&](ChunkQueueDatabase& db, const QString& file) {
                 for (int n = 0; n < 300; ++n)
                     db.insertChunk(chunk(rec, 0, n, audio), t0);
                 const std::int64_t largest = filesSize(file);
                 // Batches of 128, 128 and 44. Before each one chunks are still held, so shrinking
                 // must decline; only after the last does it go ahead.
                 for (int first = 0; first < 300; first += 128) {
                     EXPECT_FALSE(db.shrinkWhenEmpty()) << "chunks are still held";
                     QList<ChunkQueueDatabase::ChunkAddress> batch;
                     for (int n = first; n < std::min(first + 128, 300); ++n)
                         batch.append({0, n});
                     db.deleteChunks(rec, batch);
                 }
                 EXPECT_TRUE(db.shrinkWhenEmpty());
                 return largest;
             },
             2, true},
        Case{"a live recording, each chunk acked, then stopped",
             [&](ChunkQueueDatabase& db, const QString& file) {
                 std::int64_t largest = 0;
                 for (int n = 0; n < 300; ++n) {
                     db.insertChunk(chunk(rec, 0, n, audio), t0);
                     db.deleteChunk(rec, 0, n);
                     // The queue is empty after each ack, so this is called 300 times. The result
                     // is not checked, since a live recording is not expected to give its space
                     // back each time.
                     db.shrinkWhenEmpty();
                     largest = std::max<std::int64_t>(largest, filesSize(file));
                 }
                 db.deleteRecording(rec);
                 return largest;
             },
             1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first 8 characters differ between the two cases, so each gets a file of its own.
        const QString file = dir.filePath(QString::fromLatin1(c.name).left(8) + u".db"_s);
        ChunkQueueDatabase db(file, key);
        // A recording the queue keeps a row of, with no chunk.
        db.insertChunk(chunk(u"kept"_s, 0, 0), t0);
        db.setStatus(u"kept"_s, QueuedRecordingStatus::stoppedPreserved, u"notater"_s, t0);
        db.deleteChunk(u"kept"_s, 0, 0);

        const std::int64_t largest = c.deliver(db, file);
        if (c.givenBack) {
            // Shows that the files did grow well beyond a fresh one; otherwise the checks on
            // shrinking would prove nothing.
            EXPECT_GT(largest, 4 * fresh);
            EXPECT_EQ(QFileInfo(file + u"-wal"_s).size(), 0) << "the log is emptied";
            // One page of 4096 bytes is allowed for the recording rows that remain.
            EXPECT_LE(filesSize(file), fresh + 4096) << "the file is back to the size of a fresh one";
        } else {
            // What may stay is a log and a number of free pages below the limits at which
            // shrinking starts, and room for two chunks on top.
            EXPECT_LE(filesSize(file), fresh + ChunkQueueDatabase::shrinkLogBytes + ChunkQueueDatabase::shrinkFreePages * 4096 +
                                           audio.size() * 2);
        }
        const auto rows = db.recordings();
        ASSERT_EQ(rows.size(), c.rows);
        // Shrinking must not touch the row of a recording that merely has no chunks left.
        EXPECT_EQ(rows.first().userNotes, u"notater"_s);
        EXPECT_EQ(db.heldAudio(), ChunkQueueDatabase::HeldAudio{});
    }
}
