#include "OrvaneClient/Storage/ChunkQueueDatabase.h"

#include "StorageTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using Binding = SQLCipherConnection::Binding;

namespace {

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

QueuedChunk chunk(const QString& recording, std::int64_t segment, std::int64_t number, QByteArray audio = {})
{
    if (audio.isEmpty())
        audio = QByteArray(100 + int(number), char('a' + number % 26));
    return {recording, segment, number, 1000, QStringLiteral("audio/mp4"), audio};
}

class ChunkQueueDatabaseTest : public DatabaseFileTest {
protected:
    static std::int64_t scalar(SQLCipherConnection& c, const QString& sql, const SQLCipherConnection::Bindings& b = {})
    {
        return c.query(sql, b, [](sqlite3_stmt* s) { return std::int64_t(sqlite3_column_int64(s, 0)); }).value(0);
    }
};

} // namespace

TEST_F(ChunkQueueDatabaseTest, NewFileHoldsTheSchemaTextsByteForByteAtVersionTwo)
{
    {
        ChunkQueueDatabase db(path, key);
        const auto rows = schema(db.connection());
        ASSERT_EQ(rows.size(), qsizetype(expectedSchema.size()));
        for (std::size_t i = 0; i < expectedSchema.size(); ++i) {
            SCOPED_TRACE(expectedSchema[i].first.toStdString());
            EXPECT_EQ(rows[qsizetype(i)], expectedSchema[i]);
        }
        EXPECT_EQ(scalar(db.connection(), QStringLiteral("PRAGMA user_version")), 2);
        db.insertChunk(chunk(QStringLiteral("rec"), 0, 0), t0);
    }
    const QByteArray before = fileBytes(path);
    {
        ChunkQueueDatabase again(path, key);
        EXPECT_EQ(again.pendingChunkCount(QStringLiteral("rec")), 1);
    }
    EXPECT_EQ(fileBytes(path), before) << "opening a current file changes nothing";

    const QJsonArray foreign =
        foreignRows(path, key, QStringLiteral("SELECT recording_id, length(audio) AS n FROM queued_chunks"));
    ASSERT_EQ(foreign.size(), 1);
    EXPECT_EQ(foreign[0].toObject().value(u"n"_s).toInt(), 100);
    const ProcessResult plain =
        runProcess(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT count(*) FROM queued_chunks;")});
    EXPECT_TRUE((plain.output + plain.errors).contains(QStringLiteral("file is not a database")));
}

TEST_F(ChunkQueueDatabaseTest, VersionOneFileGainsResumePendingAndKeepsItsRows)
{
    {
        SQLCipherConnection old(path, key, [](SQLCipherConnection& c, std::int32_t) {
            c.execute(ChunkQueueDatabase::createChunksTable);
            c.execute(ChunkQueueDatabase::createChunksIndex);
            c.execute(ChunkQueueDatabase::createRecordingsTable);
            c.setUserVersion(1);
        });
        old.execute(QStringLiteral("INSERT INTO queued_recordings (recording_id, status, created_at, updated_at) VALUES "
                                   "('a', 'pending_finalize', 10, 11), ('b', 'active', 20, 21)"));
    }
    ChunkQueueDatabase db(path, key);
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("PRAGMA user_version")), 2);
    const auto rows = schema(db.connection());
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
    struct Case {
        std::int32_t version;
        std::optional<QString> refusal;
    };
    const std::array cases{
        Case{3, QStringLiteral("chunk queue schema version 3 is newer than supported version 2")},
        Case{-4, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const QString file = plantVersion(c.version);
        const QByteArray before = fileBytes(file);
        try {
            ChunkQueueDatabase db(file, key);
            ASSERT_FALSE(c.refusal);
            EXPECT_EQ(scalar(db.connection(), QStringLiteral("PRAGMA user_version")), 2);
            EXPECT_EQ(schema(db.connection()).size(), qsizetype(expectedSchema.size()));
        } catch (const SQLCipherConnectionError& error) {
            ASSERT_TRUE(c.refusal);
            EXPECT_EQ(error, SQLCipherConnectionError(1, *c.refusal));
            EXPECT_EQ(fileBytes(file), before);
        }
    }
}

TEST_F(ChunkQueueDatabaseTest, ChunksAreStoredAckedStrandedAndReaddressed)
{
    ChunkQueueDatabase db(path, key);
    const QString rec = QStringLiteral("rec-1");
    // Written out of order; read back in (segment, chunk) order.
    for (const auto& [segment, number] : std::array<std::pair<int, int>, 5>{{{1, 3}, {0, 1}, {0, 0}, {1, 2}, {2, 4}}})
        db.insertChunk(chunk(rec, segment, number), t0.addSecs(number));
    db.insertChunk(chunk(QStringLiteral("other"), 0, 0), t0);

    auto numbers = [&] {
        QList<std::pair<std::int64_t, std::int64_t>> out;
        for (const QueuedChunk& c : db.pendingChunks(rec))
            out.append({c.segmentNumber, c.chunkNumber});
        return out;
    };
    using Pairs = QList<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(numbers(), (Pairs{{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}));
    EXPECT_EQ(db.pendingChunks(rec).first(), chunk(rec, 0, 0));
    EXPECT_EQ(db.pendingByteCount(rec), 100 + 101 + 102 + 103 + 104);

    EXPECT_EQ(db.deleteChunk(rec, 0, 0), std::optional<std::int64_t>(100));
    EXPECT_EQ(db.deleteChunk(rec, 0, 0), std::nullopt);
    EXPECT_EQ(db.deleteChunk(rec, 9, 9), std::nullopt);

    db.strandChunk(rec, 0, 1);
    // Copies of chunk 3 under segments below 2 are stranded; segment 1 holds one.
    db.strandChunks(rec, 3, 2);
    EXPECT_EQ(numbers(), (Pairs{{1, 2}, {2, 4}}));
    EXPECT_EQ(db.pendingChunkCount(rec), 2);
    EXPECT_EQ(db.strandedChunkCount(rec), 2);
    EXPECT_EQ(db.strandedByteCount(rec), 101 + 103);
    EXPECT_EQ(db.oldestChunkDate(rec, true), t0.addSecs(1));
    EXPECT_EQ(db.oldestChunkDate(rec, false), t0.addSecs(2));
    EXPECT_EQ(db.oldestChunkDate(QStringLiteral("none"), true), std::nullopt);

    EXPECT_EQ(db.readdressPending(rec, 5), 0);
    EXPECT_EQ(db.readdressPending(rec, 1), 1);
    EXPECT_EQ(numbers(), (Pairs{{1, 2}, {1, 4}}));
    // Moving onto a key that a stranded copy holds fails as a whole.
    db.insertChunk(chunk(rec, 3, 3), t0);
    EXPECT_THROW(db.readdressPending(rec, 1), SQLCipherConnectionError);
    EXPECT_EQ(numbers(), (Pairs{{1, 2}, {1, 4}, {3, 3}}));

    // Writing a stranded key again replaces it as pending with the new data.
    db.insertChunk(chunk(rec, 0, 1, "fresh"), t0.addSecs(50));
    EXPECT_EQ(db.pendingChunks(rec).first(), chunk(rec, 0, 1, "fresh"));
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT count(*) FROM queued_chunks WHERE chunk_number = 1")), 1);

    db.deleteRecording(rec);
    EXPECT_EQ(db.pendingChunkCount(rec) + db.strandedChunkCount(rec), 0);
    ASSERT_EQ(db.recordings().size(), 1);
    EXPECT_EQ(db.pendingChunkCount(QStringLiteral("other")), 1);
}

TEST_F(ChunkQueueDatabaseTest, RecordingRowsKeepTheirStateAcrossLaterChunks)
{
    ChunkQueueDatabase db(path, key);
    const QString rec = QStringLiteral("rec");
    db.insertChunk(chunk(rec, 0, 0), t0);
    db.setStatus(rec, QueuedRecordingStatus::stoppedPreserved, QStringLiteral("notater"), t0.addSecs(5));
    db.setResumePending(rec, true);
    db.setRecoverableUntil(rec, t0.addSecs(100));
    db.insertChunk(chunk(rec, 0, 1), t0.addSecs(9));

    const auto rows = db.recordings();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (QueuedRecordingRow{rec, QueuedRecordingStatus::stoppedPreserved, QStringLiteral("notater"),
                                           t0.addSecs(100), t0, true}));
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT updated_at FROM queued_recordings")),
              t0.addSecs(9).toSecsSinceEpoch());

    db.setStatus(rec, QueuedRecordingStatus::pendingFinalize, std::nullopt, t0.addSecs(10));
    db.setResumePending(rec, false);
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
    EXPECT_EQ(QueuedRecordingStatusText::fromRawValue(QStringLiteral("Active")), std::nullopt);

    db.connection().execute(QStringLiteral("UPDATE queued_recordings SET status = 'paused'"));
    try {
        db.recordings();
        FAIL() << "read an unknown status";
    } catch (const SQLCipherConnectionError& error) {
        EXPECT_EQ(error, SQLCipherConnectionError(1, QStringLiteral("unknown queued_recordings.status value")));
    }
}

TEST_F(ChunkQueueDatabaseTest, CommitsGoToAWriteAheadLogSyncedAtEveryCommitThatAnotherBuildReads)
{
    const auto text = [](sqlite3_stmt* s) { return textColumn(s); };
    {
        // A file of the older build, in the rollback journal's mode.
        SQLCipherConnection older(path, key, [](SQLCipherConnection& c, std::int32_t) { c.setUserVersion(0); });
        EXPECT_EQ(older.query(QStringLiteral("PRAGMA journal_mode"), {}, text), QList<QString>{QStringLiteral("delete")});
    }
    ChunkQueueDatabase db(path, key);
    EXPECT_EQ(db.connection().query(QStringLiteral("PRAGMA journal_mode"), {}, text), QList<QString>{QStringLiteral("wal")});
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("PRAGMA synchronous")), 2) << "FULL: every commit is synced";

    db.insertChunk(chunk(QStringLiteral("rec"), 0, 0), t0);
    db.insertChunk(chunk(QStringLiteral("rec"), 0, 1), t0);
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
    // While the commits are still in the log, the other build reads them.
    EXPECT_EQ(
        foreignRows(path, key, QStringLiteral("SELECT count(*) AS n FROM queued_chunks")).at(0).toObject().value(u"n"_s).toInt(),
        2);
    db.connection().close();
    EXPECT_EQ(
        foreignRows(path, key, QStringLiteral("SELECT count(*) AS n FROM queued_chunks")).at(0).toObject().value(u"n"_s).toInt(),
        2);
}

TEST_F(ChunkQueueDatabaseTest, DeletesTheChunksOfOneBatchInOneTransaction)
{
    ChunkQueueDatabase db(path, key);
    for (int n = 0; n < 4; ++n)
        db.insertChunk(chunk(QStringLiteral("rec"), 0, n), t0);
    int commits = 0;
    db.connection().withHandle([&](sqlite3* handle) {
        sqlite3_commit_hook(
            handle,
            [](void* count) {
                ++*static_cast<int*>(count);
                return 0;
            },
            &commits);
    });

    const auto lengths = db.deleteChunks(QStringLiteral("rec"), {{0, 1}, {0, 9}, {0, 3}, {1, 0}});
    EXPECT_EQ(lengths, (QList<std::optional<std::int64_t>>{101, std::nullopt, 103, std::nullopt}));
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(db.pendingChunks(QStringLiteral("rec")).size(), 2);
    EXPECT_EQ(db.deleteChunks(QStringLiteral("rec"), {}), QList<std::optional<std::int64_t>>{});
}

TEST_F(ChunkQueueDatabaseTest, ADamagedPageIsToldFromAnOrdinaryError)
{
    {
        ChunkQueueDatabase db(path, key);
        for (int n = 0; n < 30; ++n)
            db.insertChunk(chunk(QStringLiteral("rec"), 0, n, randomKey().repeated(256)), t0);
        db.connection().close();
    }
    damageFile(path, QueueDamage::middlePage);

    ChunkQueueDatabase db(path, key);
    try {
        db.pendingChunks(QStringLiteral("rec"));
        FAIL() << "the damaged page was read";
    } catch (const SQLCipherConnectionError& error) {
        EXPECT_TRUE(db.showsDamage(error)) << error.description().toStdString();
    }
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
        EXPECT_FALSE(sound.showsDamage(error));
    }
    EXPECT_FALSE(sound.showsDamage(SQLCipherConnectionError(5, QStringLiteral("database is locked"))));
    sound.connection().close();
    EXPECT_FALSE(sound.showsDamage(SQLCipherConnectionError(1, QStringLiteral("SQL logic error"))))
        << "a closed file tells nothing";
}
