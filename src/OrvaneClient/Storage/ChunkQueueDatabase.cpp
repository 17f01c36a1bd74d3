#include "OrvaneClient/Storage/ChunkQueueDatabase.h"

#include "OrvaneClient/Storage/StoredTime.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace orvane {

using Binding = SQLCipherConnection::Binding;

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

namespace {

std::int64_t singleInteger(SQLCipherConnection& connection, const QString& sql, const SQLCipherConnection::Bindings& bindings)
{
    const auto rows = connection.query(sql, bindings, [](sqlite3_stmt* s) { return std::int64_t(sqlite3_column_int64(s, 0)); });
    return rows.isEmpty() ? 0 : rows.first();
}

QString columnText(sqlite3_stmt* s, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(s, column)) : QString();
}

QByteArray columnBlob(sqlite3_stmt* s, int column)
{
    const void* data = sqlite3_column_blob(s, column);
    const int size = sqlite3_column_bytes(s, column);
    return data && size > 0 ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
}

bool isDamageClass(int code)
{
    switch (code & 0xff) {
    case SQLITE_ERROR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return true;
    default:
        return false;
    }
}

} // namespace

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

template <typename Operation>
auto ChunkQueueDatabase::guarded(Operation operation) -> decltype(operation())
{
    std::optional<SQLCipherConnectionError> failure;
    try {
        return operation();
    } catch (const SQLCipherConnectionError& error) {
        if (!m_damageHandler || m_handlingDamage || !isDamageClass(error.code()))
            throw;
        failure = error;
    }
    bool salvaged = false;
    m_handlingDamage = true;
    try {
        salvaged = showsDamage(*failure) && m_damageHandler(*this, *failure);
    } catch (...) {
        salvaged = false;
    }
    m_handlingDamage = false;
    if (!salvaged)
        throw *failure;
    return operation();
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

void ChunkQueueDatabase::insertOne(const QueuedChunk& chunk, double at)
{
    SQLCipherConnection& c = *m_connection;
    c.execute(QStringLiteral("INSERT INTO queued_recordings (recording_id, status, created_at, updated_at)\n"
                             "VALUES (?, 'active', ?, ?)\n"
                             "ON CONFLICT (recording_id) DO UPDATE SET updated_at = excluded.updated_at"),
              {Binding::text(chunk.recordingID), Binding::real(at), Binding::real(at)});
    c.execute(QStringLiteral("INSERT OR REPLACE INTO queued_chunks\n"
                             "    (recording_id, segment_number, chunk_number, duration_ms, mime_type, audio, created_at, stranded)\n"
                             "VALUES (?, ?, ?, ?, ?, ?, ?, 0)"),
              {Binding::text(chunk.recordingID), Binding::int64(chunk.segmentNumber), Binding::int64(chunk.chunkNumber),
               Binding::int64(chunk.durationMs), Binding::text(chunk.mimeType), Binding::blob(chunk.audio), Binding::real(at)});
}

void ChunkQueueDatabase::insertChunk(const QueuedChunk& chunk, const QDateTime& now)
{
    const double at = StoredTime::seconds(now);
    guarded([&] { m_connection->transaction([&] { insertOne(chunk, at); }); });
    m_ledger->stored(chunk);
}

QList<std::optional<std::int64_t>> ChunkQueueDatabase::insertChunk(const QueuedChunk& chunk, const QDateTime& now,
                                                                   const QList<ChunkAddress>& acknowledged)
{
    if (acknowledged.isEmpty()) {
        insertChunk(chunk, now);
        return {};
    }
    const double at = StoredTime::seconds(now);
    noteRemoving(chunk.recordingID, acknowledged);
    auto lengths = guarded([&] {
        QList<std::optional<std::int64_t>> deleted;
        // The deletes first, so that the store reuses the pages they free;
        // a chunk stored again at an acknowledged address stays.
        m_connection->transaction([&] {
            deleted = deleteMany(chunk.recordingID, acknowledged);
            insertOne(chunk, at);
        });
        return deleted;
    });
    m_ledger->stored(chunk);
    return lengths;
}

void ChunkQueueDatabase::noteRemoving(const QString& recordingID, const QList<ChunkAddress>& chunks)
{
    QList<std::int64_t> numbers;
    numbers.reserve(chunks.size());
    for (const ChunkAddress& chunk : chunks)
        numbers.append(chunk.chunkNumber);
    m_ledger->removing(recordingID, numbers);
}

std::optional<std::int64_t> ChunkQueueDatabase::deleteOne(const QString& recordingID, const ChunkAddress& chunk)
{
    SQLCipherConnection& c = *m_connection;
    const SQLCipherConnection::Bindings key{Binding::text(recordingID), Binding::int64(chunk.segmentNumber),
                                            Binding::int64(chunk.chunkNumber)};
    const auto rows = c.query(QStringLiteral("SELECT LENGTH(audio) FROM queued_chunks\n"
                                             "WHERE recording_id = ? AND segment_number = ? AND chunk_number = ?"),
                              key, [](sqlite3_stmt* s) { return std::int64_t(sqlite3_column_int64(s, 0)); });
    if (rows.isEmpty())
        return std::nullopt;
    c.execute(QStringLiteral("DELETE FROM queued_chunks\n"
                             "WHERE recording_id = ? AND segment_number = ? AND chunk_number = ?"),
              key);
    return rows.first();
}

std::optional<std::int64_t> ChunkQueueDatabase::deleteChunk(const QString& recordingID, std::int64_t segmentNumber,
                                                            std::int64_t chunkNumber)
{
    m_ledger->removing(recordingID, {chunkNumber});
    return guarded([&] {
        std::optional<std::int64_t> length;
        m_connection->transaction([&] { length = deleteOne(recordingID, {segmentNumber, chunkNumber}); });
        return length;
    });
}

QList<std::optional<std::int64_t>> ChunkQueueDatabase::deleteChunks(const QString& recordingID, const QList<ChunkAddress>& chunks)
{
    noteRemoving(recordingID, chunks);
    return guarded([&] {
        QList<std::optional<std::int64_t>> lengths;
        m_connection->transaction([&] { lengths = deleteMany(recordingID, chunks); });
        return lengths;
    });
}

QList<std::optional<std::int64_t>> ChunkQueueDatabase::deleteMany(const QString& recordingID, const QList<ChunkAddress>& chunks)
{
    QList<SQLCipherConnection::Bindings> keys;
    keys.reserve(chunks.size());
    for (const ChunkAddress& chunk : chunks)
        keys.append({Binding::text(recordingID), Binding::int64(chunk.segmentNumber), Binding::int64(chunk.chunkNumber)});
    // One run per chunk of a statement prepared once: each delete hands back
    // what it removed.
    const auto removed = m_connection->queryEach(QStringLiteral("DELETE FROM queued_chunks\n"
                                                                "WHERE recording_id = ? AND segment_number = ? AND chunk_number = ?\n"
                                                                "RETURNING LENGTH(audio)"),
                                                 keys, [](sqlite3_stmt* s) { return std::int64_t(sqlite3_column_int64(s, 0)); });
    QList<std::optional<std::int64_t>> lengths;
    lengths.reserve(removed.size());
    for (const auto& rows : removed)
        lengths.append(rows.isEmpty() ? std::nullopt : std::optional<std::int64_t>(rows.first()));
    return lengths;
}

QList<QueuedChunk> ChunkQueueDatabase::pendingChunks(const QString& recordingID, std::optional<std::int64_t> limit,
                                                     std::optional<ChunkAddress> after)
{
    QString sql = QStringLiteral("SELECT segment_number, chunk_number, duration_ms, mime_type, audio\n"
                                 "FROM queued_chunks\n"
                                 "WHERE recording_id = ? AND stranded = 0\n");
    SQLCipherConnection::Bindings bindings{Binding::text(recordingID)};
    if (after) {
        // A range of the primary key: the page starts where the last ended
        // instead of skipping over every row before it.
        sql += QStringLiteral("AND (segment_number, chunk_number) > (?, ?)\n");
        bindings.append(Binding::int64(after->segmentNumber));
        bindings.append(Binding::int64(after->chunkNumber));
    }
    sql += QStringLiteral("ORDER BY segment_number, chunk_number");
    if (limit) {
        sql += QStringLiteral("\nLIMIT ?");
        bindings.append(Binding::int64(*limit));
    }
    return guarded([&] {
        return m_connection->query(sql, bindings, [&](sqlite3_stmt* s) {
            return QueuedChunk{recordingID,
                               std::int64_t(sqlite3_column_int64(s, 0)),
                               std::int64_t(sqlite3_column_int64(s, 1)),
                               std::int64_t(sqlite3_column_int64(s, 2)),
                               columnText(s, 3),
                               columnBlob(s, 4)};
        });
    });
}

std::int64_t ChunkQueueDatabase::pendingChunkCount(const QString& recordingID)
{
    return guarded([&] {
        return singleInteger(*m_connection,
                             QStringLiteral("SELECT COUNT(*) FROM queued_chunks WHERE recording_id = ? AND stranded = 0"),
                             {Binding::text(recordingID)});
    });
}

std::int64_t ChunkQueueDatabase::pendingByteCount(const QString& recordingID)
{
    return guarded([&] {
        return singleInteger(
            *m_connection,
            QStringLiteral("SELECT COALESCE(SUM(LENGTH(audio)), 0) FROM queued_chunks WHERE recording_id = ? AND stranded = 0"),
            {Binding::text(recordingID)});
    });
}

ChunkQueueDatabase::HeldAudio ChunkQueueDatabase::heldAudio()
{
    return guarded([&] {
        const auto rows = m_connection->query(
            QStringLiteral("SELECT COUNT(DISTINCT recording_id), COUNT(*), COALESCE(SUM(duration_ms), 0) FROM queued_chunks"), {},
            [](sqlite3_stmt* s) {
                return HeldAudio{sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2)};
            });
        return rows.isEmpty() ? HeldAudio{} : rows.first();
    });
}

std::int64_t ChunkQueueDatabase::strandedChunkCount(const QString& recordingID)
{
    return guarded([&] {
        return singleInteger(*m_connection,
                             QStringLiteral("SELECT COUNT(*) FROM queued_chunks WHERE recording_id = ? AND stranded = 1"),
                             {Binding::text(recordingID)});
    });
}

std::int64_t ChunkQueueDatabase::strandedByteCount(const QString& recordingID)
{
    return guarded([&] {
        return singleInteger(
            *m_connection,
            QStringLiteral("SELECT COALESCE(SUM(LENGTH(audio)), 0) FROM queued_chunks WHERE recording_id = ? AND stranded = 1"),
            {Binding::text(recordingID)});
    });
}

void ChunkQueueDatabase::strandChunks(const QString& recordingID, std::int64_t chunkNumber, std::int64_t belowSegment)
{
    guarded([&] {
        m_connection->execute(QStringLiteral("UPDATE queued_chunks SET stranded = 1\n"
                                             "WHERE recording_id = ? AND chunk_number = ? AND segment_number < ?"),
                              {Binding::text(recordingID), Binding::int64(chunkNumber), Binding::int64(belowSegment)});
    });
}

void ChunkQueueDatabase::strandChunk(const QString& recordingID, std::int64_t segmentNumber, std::int64_t chunkNumber)
{
    guarded([&] {
        m_connection->execute(QStringLiteral("UPDATE queued_chunks SET stranded = 1\n"
                                             "WHERE recording_id = ? AND segment_number = ? AND chunk_number = ?"),
                              {Binding::text(recordingID), Binding::int64(segmentNumber), Binding::int64(chunkNumber)});
    });
}

std::int64_t ChunkQueueDatabase::readdressPending(const QString& recordingID, std::int64_t toSegment)
{
    return guarded([&] {
        SQLCipherConnection& c = *m_connection;
        std::int64_t moved = 0;
        c.transaction([&] {
            moved = singleInteger(c,
                                  QStringLiteral("SELECT COUNT(*) FROM queued_chunks\n"
                                                 "WHERE recording_id = ? AND stranded = 0 AND segment_number > ?"),
                                  {Binding::text(recordingID), Binding::int64(toSegment)});
            if (moved < 1)
                return;
            c.execute(QStringLiteral("UPDATE queued_chunks SET segment_number = ?\n"
                                     "WHERE recording_id = ? AND stranded = 0 AND segment_number > ?"),
                      {Binding::int64(toSegment), Binding::text(recordingID), Binding::int64(toSegment)});
        });
        return moved;
    });
}

std::optional<QDateTime> ChunkQueueDatabase::oldestChunkDate(const QString& recordingID, bool includeStranded)
{
    const QString sql = includeStranded
                            ? QStringLiteral("SELECT MIN(created_at) FROM queued_chunks WHERE recording_id = ?")
                            : QStringLiteral("SELECT MIN(created_at) FROM queued_chunks WHERE recording_id = ? AND stranded = 0");
    return guarded([&] {
        const auto rows = m_connection->query(sql, {Binding::text(recordingID)}, [](sqlite3_stmt* s) -> std::optional<QDateTime> {
            if (sqlite3_column_type(s, 0) == SQLITE_NULL)
                return std::nullopt;
            return StoredTime::fromSeconds(sqlite3_column_double(s, 0));
        });
        return rows.isEmpty() ? std::nullopt : rows.first();
    });
}

void ChunkQueueDatabase::setStatus(const QString& recordingID, QueuedRecordingStatus status,
                                   const std::optional<QString>& userNotes, const QDateTime& now)
{
    guarded([&] {
        m_connection->execute(QStringLiteral("UPDATE queued_recordings SET status = ?, user_notes = ?, updated_at = ?\n"
                                             "WHERE recording_id = ?"),
                              {Binding::text(QueuedRecordingStatusText::rawValue(status)),
                               userNotes ? Binding::text(*userNotes) : Binding::null(), Binding::real(StoredTime::seconds(now)),
                               Binding::text(recordingID)});
    });
}

void ChunkQueueDatabase::setResumePending(const QString& recordingID, bool pending)
{
    guarded([&] {
        m_connection->execute(QStringLiteral("UPDATE queued_recordings SET resume_pending = ? WHERE recording_id = ?"),
                              {Binding::int64(pending ? 1 : 0), Binding::text(recordingID)});
    });
}

void ChunkQueueDatabase::setRecoverableUntil(const QString& recordingID, const QDateTime& until)
{
    guarded([&] {
        m_connection->execute(QStringLiteral("UPDATE queued_recordings SET recoverable_until = ? WHERE recording_id = ?"),
                              {Binding::real(StoredTime::seconds(until)), Binding::text(recordingID)});
    });
}

QList<QueuedRecordingRow> ChunkQueueDatabase::recordings()
{
    return guarded([&] {
        return m_connection->query(
            QStringLiteral("SELECT recording_id, status, user_notes, recoverable_until, created_at, resume_pending\n"
                           "FROM queued_recordings ORDER BY created_at"),
            {}, [](sqlite3_stmt* s) {
                const auto status = QueuedRecordingStatusText::fromRawValue(columnText(s, 1));
                if (!status)
                    throw SQLCipherConnectionError(SQLITE_ERROR, QStringLiteral("unknown queued_recordings.status value"));
                QueuedRecordingRow row;
                row.recordingID = columnText(s, 0);
                row.status = *status;
                if (sqlite3_column_type(s, 2) != SQLITE_NULL)
                    row.userNotes = columnText(s, 2);
                if (sqlite3_column_type(s, 3) != SQLITE_NULL)
                    row.recoverableUntil = StoredTime::fromSeconds(sqlite3_column_double(s, 3));
                row.createdAt = StoredTime::fromSeconds(sqlite3_column_double(s, 4));
                row.resumePending = sqlite3_column_int64(s, 5) != 0;
                return row;
            });
    });
}

void ChunkQueueDatabase::deleteRecording(const QString& recordingID)
{
    m_ledger->removingRecording(recordingID);
    guarded([&] {
        SQLCipherConnection& c = *m_connection;
        c.transaction([&] {
            c.execute(QStringLiteral("DELETE FROM queued_chunks WHERE recording_id = ?"), {Binding::text(recordingID)});
            c.execute(QStringLiteral("DELETE FROM queued_recordings WHERE recording_id = ?"), {Binding::text(recordingID)});
        });
        // A recording leaves when it was delivered or given up: with nothing
        // else held, the log is written back and emptied at this point rather
        // than while a recording still streams through it.
        shrinkEmpty(true);
    });
}

ChunkQueueDatabase::PendingLoss ChunkQueueDatabase::reconcilePending()
{
    const bool known = m_ledger->known();
    const ChunkQueueLedger::Chunks expected = m_ledger->pending();
    ChunkQueueLedger::Chunks present;
    guarded([&] {
        present.clear();
        m_connection->query(QStringLiteral("SELECT recording_id, chunk_number FROM queued_chunks"), {}, [&](sqlite3_stmt* s) {
            present[columnText(s, 0)].insert(sqlite3_column_int64(s, 1));
            return 0;
        });
    });
    m_ledger->reset(present);
    if (!known)
        return {};
    const ChunkQueueLedger::Chunks lost = ChunkQueueLedger::missing(expected, present);
    return {true, ChunkQueueLedger::count(lost), std::int64_t(lost.size()), ChunkQueueLedger::describe(lost)};
}

bool ChunkQueueDatabase::shrinkWhenEmpty()
{
    return guarded([&] { return shrinkEmpty(false); });
}

bool ChunkQueueDatabase::shrinkEmpty(bool emptyLog)
{
    SQLCipherConnection& c = *m_connection;
    if (singleInteger(c, QStringLiteral("SELECT EXISTS (SELECT 1 FROM queued_chunks)"), {}) != 0)
        return false;
    // A live recording empties the queue at every ack; its few free pages
    // are taken again by the next chunk, and its log stays at the bounded
    // size it is reused at, since a log cut to nothing grows again with every
    // commit, and each growth costs the file system's own journal.
    const bool rebuild = singleInteger(c, QStringLiteral("PRAGMA freelist_count"), {}) > (emptyLog ? 0 : shrinkFreePages);
    const QFileInfo log(m_path + QStringLiteral("-wal"));
    const qint64 logBytes = log.exists() ? log.size() : 0;
    if (!rebuild && logBytes <= (emptyLog ? 0 : shrinkLogBytes))
        return false;
    // With no chunk left the rebuild copies a few pages of recording rows,
    // however large the backlog was.
    if (rebuild)
        c.execute(QStringLiteral("VACUUM"));
    c.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, [](sqlite3_stmt*) { return 0; });
    return true;
}

} // namespace orvane
