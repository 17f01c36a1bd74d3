#include "OrvaneClient/Storage/ChunkQueueDatabase.h"

#include "OrvaneClient/Storage/ChunkQueueDatabaseRows.h"

namespace orvane {

using namespace ChunkQueueRows;

const QString ChunkQueueDatabase::createChunksTable =
    QStringLiteral("CREATE TABLE queued_chunks (\n"
                   "  recording_id  TEXT    NOT NULL,\n"
                   "  segment_number INTEGER NOT NULL,\n"
                   "  chunk_number  INTEGER NOT NULL,\n"
                   "  duration_ms   INTEGER NOT NULL,\n"
                   "  mime_type     TEXT    NOT NULL,\n"
                   "  audio         BLOB    NOT NULL,\n"
                   "  created_at    REAL    NOT NULL,\n"
                   "  stranded      INTEGER NOT NULL DEFAULT 0,\n"
                   "  PRIMARY KEY (recording_id, segment_number, chunk_number)\n"
                   ")");

const QString ChunkQueueDatabase::createChunksIndex = QStringLiteral("CREATE INDEX queued_chunks_by_recording_stranded\n"
                                                                     "  ON queued_chunks (recording_id, stranded)");

const QString ChunkQueueDatabase::createRecordingsTable = QStringLiteral("CREATE TABLE queued_recordings (\n"
                                                                         "  recording_id      TEXT PRIMARY KEY,\n"
                                                                         "  status            TEXT NOT NULL DEFAULT 'active',\n"
                                                                         "  user_notes        TEXT,\n"
                                                                         "  recoverable_until REAL,\n"
                                                                         "  created_at        REAL NOT NULL,\n"
                                                                         "  updated_at        REAL NOT NULL\n"
                                                                         ")");

const QString ChunkQueueDatabase::addResumePending =
    QStringLiteral("ALTER TABLE queued_recordings ADD COLUMN resume_pending INTEGER NOT NULL DEFAULT 0");

ChunkQueueDatabase::ChunkQueueDatabase(const QString& path, const QByteArray& key)
    : m_connection(open(path, key)),
      m_path(path),
      m_ledger(std::make_shared<ChunkQueueLedger>(ledgerPath(path)))
{
    keepLog(path, key);
}

ChunkQueueDatabase::~ChunkQueueDatabase()
{
    try {
        close();
    } catch (const SQLCipherConnectionError&) {
        // Closed either way.
    }
}

void ChunkQueueDatabase::close()
{
    if (m_keeper)
        m_keeper->stop();
    // The last connection's close writes the log back into the file.
    m_ledger->sync();
    m_connection->close();
}

void ChunkQueueDatabase::keepLog(const QString& path, const QByteArray& key)
{
    // The record of pending chunks reaches the disk before the log does, so
    // that no commit is on the disk without the line written before it.
    auto keeper = std::make_unique<ChunkQueueLogKeeper>(path, key, logCheckpointPages,
                                                        [ledger = std::weak_ptr<ChunkQueueLedger>(m_ledger)] {
                                                            if (const auto held = ledger.lock())
                                                                held->sync();
                                                        });
    // Set in place of the engine's own checkpoint at logCheckpointPages,
    // which would sync the log and the file on the committing thread. Only
    // writes that come faster than the keeper can write them back (a
    // rebuild, a salvage) grow the log to logBurstPages; they then check
    // it in themselves, as the engine would, so that it stays bounded.
    m_connection->withHandle([&](sqlite3* db) {
        sqlite3_wal_hook(
            db,
            [](void* keeper, sqlite3* db, const char* name, int logFrames) {
                static_cast<ChunkQueueLogKeeper*>(keeper)->committed(logFrames);
                if (logFrames >= logBurstPages) {
                    static_cast<ChunkQueueLogKeeper*>(keeper)->beforeSync();
                    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
                }
                return SQLITE_OK;
            },
            keeper.get());
    });
    m_keeper = std::move(keeper);
}

QString ChunkQueueDatabase::ledgerPath(const QString& queuePath)
{
    return queuePath + QStringLiteral(".pending");
}

std::unique_ptr<SQLCipherConnection> ChunkQueueDatabase::open(const QString& path, const QByteArray& key)
{
    auto connection = std::make_unique<SQLCipherConnection>(path, key, &ChunkQueueDatabase::migrate);
    // The log instead of the rollback journal: a commit appends to it
    // without the journal's several syncs and its unlink. NORMAL leaves the
    // log's sync and its checkpoints to the keeper's thread (keepLog); a
    // crash of the program loses no commit, and the file stays whole across
    // a crash of the machine. Where the file system cannot share the log's
    // index the rollback journal stays, whose commits sync on the caller's
    // thread.
    const auto ignoreRows = [](sqlite3_stmt*) { return 0; };
    const QList<QString> mode =
        connection->query(QStringLiteral("PRAGMA journal_mode = WAL"), {}, [](sqlite3_stmt* s) { return columnText(s, 0); });
    connection->execute(mode == QList<QString>{QStringLiteral("wal")} ? QStringLiteral("PRAGMA synchronous = NORMAL")
                                                                     : QStringLiteral("PRAGMA synchronous = FULL"));
    connection->query(QStringLiteral("PRAGMA journal_size_limit = ") + QString::number(logLimitBytes), {}, ignoreRows);
    // SQLCipher zeroes every freed page by default, which for an acked chunk
    // writes its overflow pages once more only to blank them. The file and its
    // key are wiped together at sign-out, and a freed page is readable only
    // with that key, which reads the live queue as well; so only what the
    // delete writes anyway is cleared.
    connection->query(QStringLiteral("PRAGMA secure_delete = FAST"), {}, ignoreRows);
    return connection;
}

void ChunkQueueDatabase::reopen(const QString& path, const QByteArray& key)
{
    if (m_keeper)
        m_keeper->stop();
    m_connection = open(path, key);
    // The record stays as it was: it tells what the file set aside held.
    if (path != m_path)
        m_ledger = std::make_shared<ChunkQueueLedger>(ledgerPath(path));
    keepLog(path, key);
    m_path = path;
}

void ChunkQueueDatabase::setDamageHandler(DamageHandler handler)
{
    m_damageHandler = std::move(handler);
}

bool ChunkQueueDatabase::showsDamage(const SQLCipherConnectionError& error)
{
    const int code = error.code() & 0xff;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
        return true;
    if (code != SQLITE_ERROR)
        return false;
    const auto lines = [](sqlite3_stmt* s) { return columnText(s, 0); };
    try {
        if (!m_connection->query(QStringLiteral("PRAGMA cipher_integrity_check"), {}, lines).isEmpty())
            return true;
        return m_connection->query(QStringLiteral("PRAGMA quick_check"), {}, lines) != QList<QString>{QStringLiteral("ok")};
    } catch (const SQLCipherConnectionError& check) {
        return isDamageClass(check.code());
    }
}

void ChunkQueueDatabase::migrate(SQLCipherConnection& connection, std::int32_t userVersion)
{
    if (userVersion > schemaVersion) {
        throw SQLCipherConnectionError(SQLITE_ERROR,
                                       QStringLiteral("chunk queue schema version ") + QString::number(userVersion) +
                                           QStringLiteral(" is newer than supported version ") + QString::number(schemaVersion));
    }
    if (userVersion == schemaVersion)
        return;
    connection.transaction([&] {
        if (userVersion <= 0) {
            connection.execute(createChunksTable);
            connection.execute(createChunksIndex);
            connection.execute(createRecordingsTable);
        }
        connection.execute(addResumePending);
        connection.setUserVersion(schemaVersion);
    });
}

} // namespace orvane
