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
      m_ledger(std::make_unique<ChunkQueueLedger>(ledgerPath(path)))
{
}

QString ChunkQueueDatabase::ledgerPath(const QString& queuePath)
{
    return queuePath + QStringLiteral(".pending");
}

std::unique_ptr<SQLCipherConnection> ChunkQueueDatabase::open(const QString& path, const QByteArray& key)
{
    auto connection = std::make_unique<SQLCipherConnection>(path, key, &ChunkQueueDatabase::migrate);
    // One sync of the log per commit instead of the rollback journal's
    // several and its unlink; FULL keeps every commit across a crash of the
    // process or the machine. Where the file system cannot share the log's
    // index the rollback journal stays, as durable, only slower.
    const auto ignoreRows = [](sqlite3_stmt*) { return 0; };
    connection->query(QStringLiteral("PRAGMA journal_mode = WAL"), {}, ignoreRows);
    connection->execute(QStringLiteral("PRAGMA synchronous = FULL"));
    connection->query(QStringLiteral("PRAGMA wal_autocheckpoint = ") + QString::number(logCheckpointPages), {}, ignoreRows);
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
    m_connection = open(path, key);
    // The record stays as it was: it tells what the file set aside held.
    if (path != m_path)
        m_ledger = std::make_unique<ChunkQueueLedger>(ledgerPath(path));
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
