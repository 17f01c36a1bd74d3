/*
 * Stores, deletes, pages and readdresses the queue's audio chunks, keeping the ledger and the list
 * of owed deletes in step with the rows. A store or a delete first retries the owed deletes, then
 * tells the ledger, and last runs its SQL in one transaction under guarded, which may run the
 * whole operation a second time on a fresh file. The lambdas therefore build their results anew in
 * each run. When deleteChunk or deleteChunks fails, noteOwed puts the pending chunks in m_owed,
 * and pendingChunks hides their rows until settleOwed gets rid of them.
 */
#include "OrvaneClient/Storage/ChunkQueueDatabaseRows.h"

#include "OrvaneClient/Storage/StoredTime.h"

namespace orvane {

using Binding = SQLCipherConnection::Binding;
using namespace ChunkQueueRows;

// Relies on the caller's transaction: the recording's row is written before the chunk is known to
// be accepted, and the throw for a refused chunk is what takes that row back.
void ChunkQueueDatabase::insertOne(const QueuedChunk& chunk, double at)
{
    SQLCipherConnection& c = *m_connection;
    // A recording already known keeps its status and created_at, and just updated_at moves on. In
    // a file that lacks it, the row is made as active.
    c.execute(QStringLiteral("INSERT INTO queued_recordings (recording_id, status, created_at, updated_at)\n"
                             "VALUES (?, 'active', ?, ?)\n"
                             "ON CONFLICT (recording_id) DO UPDATE SET updated_at = excluded.updated_at"),
              {Binding::text(chunk.recordingID), Binding::real(at), Binding::real(at)});
    // The same chunk stored again (a held chunk written at last, a chunk
    // sent again) takes its row afresh; another chunk of the recording at
    // that address would silently take the place of audio not yet
    // delivered, so it is refused and the transaction rolls back.
    const auto stored = c.query(
        QStringLiteral("INSERT INTO queued_chunks\n"
                       "    (recording_id, segment_number, chunk_number, duration_ms, mime_type, audio, created_at, stranded)\n"
                       "VALUES (?, ?, ?, ?, ?, ?, ?, 0)\n"
                       "ON CONFLICT (recording_id, segment_number, chunk_number) DO UPDATE SET\n"
                       "    duration_ms = excluded.duration_ms, mime_type = excluded.mime_type, audio = excluded.audio,\n"
                       "    created_at = excluded.created_at, stranded = 0\n"
                       "WHERE queued_chunks.audio = excluded.audio\n"
                       "RETURNING 1"),
        {Binding::text(chunk.recordingID), Binding::int64(chunk.segmentNumber), Binding::int64(chunk.chunkNumber),
         Binding::int64(chunk.durationMs), Binding::text(chunk.mimeType), Binding::blob(chunk.audio), Binding::real(at)},
        [](sqlite3_stmt*) { return true; });
    // RETURNING gives a row for an insert and for an update alike, so no row means that the
    // address was taken and the WHERE turned the update down because the audio differed. A
    // stranded row with the same audio passes the WHERE and is pending again.
    if (stored.isEmpty())
        throw addressTaken(chunk);
}

SQLCipherConnectionError ChunkQueueDatabase::addressTaken(const QueuedChunk& chunk)
{
    // The header spells the code as a plain number; the build stops here if it ever differs from
    // the engine's own constant.
    static_assert(addressTakenCode == SQLITE_CONSTRAINT_PRIMARYKEY);
    // The three values go in through one arg call, so a recording ID that itself contains
    // something like %2 is not substituted again.
    return SQLCipherConnectionError(addressTakenCode,
                                    QStringLiteral("another chunk of recording %1 is queued at segment %2 chunk %3")
                                        .arg(chunk.recordingID, QString::number(chunk.segmentNumber),
                                             QString::number(chunk.chunkNumber)));
}

void ChunkQueueDatabase::insertChunk(const QueuedChunk& chunk, const QDateTime& now)
{
    // Comes before the store because an owed row still sits at its address: new audio for that
    // address would be refused as taken by a chunk already delivered.
    settleOwed();
    const double at = StoredTime::seconds(now);
    // The ledger is told before the row is written, and the claim it returns goes back to
    // notStored if the write fails. On success the claim stands.
    const ChunkQueueLedger::Claim claim = m_ledger->storing(chunk);
    try {
        guarded([&] { m_connection->transaction([&] { insertOne(chunk, at); }); });
    } catch (...) {
        m_ledger->notStored(chunk, claim);
        throw;
    }
    // A chunk stored again at an address whose delete is owed is new audio.
    m_owed.settled(chunk.recordingID, {{chunk.segmentNumber, chunk.chunkNumber}});
}

// Nothing is put in m_owed when this fails, unlike in deleteChunks: the acknowledged rows come
// back with the rollback and stay pending until the caller deletes them again.
QList<std::optional<std::int64_t>> ChunkQueueDatabase::insertChunk(const QueuedChunk& chunk, const QDateTime& now,
                                                                   const QList<ChunkAddress>& acknowledged)
{
    if (acknowledged.isEmpty()) {
        insertChunk(chunk, now);
        return {};
    }
    settleOwed();
    const double at = StoredTime::seconds(now);
    noteRemoving(chunk.recordingID, acknowledged);
    const ChunkQueueLedger::Claim claim = m_ledger->storing(chunk);
    QList<std::optional<std::int64_t>> lengths;
    try {
        lengths = guarded([&] {
            QList<std::optional<std::int64_t>> deleted;
            // The deletes first, so that the store reuses the pages they free;
            // a chunk stored again at an acknowledged address stays.
            m_connection->transaction([&] {
                // The result follows the order of acknowledged. With {1,4} held at 2048 bytes and
                // {1,5} not held, it is 2048 and none.
                deleted = deleteMany(chunk.recordingID, acknowledged);
                insertOne(chunk, at);
            });
            return deleted;
        });
    } catch (...) {
        // The deletes went back with the store; their lines only make the
        // record claim less, which the caller's retry of them restores.
        m_ledger->notStored(chunk, claim);
        throw;
    }
    // If settleOwed failed above, this address may still be listed as owed. Left there, the next
    // settleOwed would delete the row just stored.
    m_owed.settled(chunk.recordingID, {{chunk.segmentNumber, chunk.chunkNumber}});
    return lengths;
}

// Called before the rows go. Were the ledger told afterwards, a stop in between could leave it
// claiming delivered chunks, which reconcilePending would then count as lost.
void ChunkQueueDatabase::noteRemoving(const QString& recordingID, const QList<ChunkAddress>& chunks)
{
    QList<std::int64_t> numbers;
    numbers.reserve(chunks.size());
    // The ledger takes chunk numbers without their segments, so {2,7} and {3,7} both go in as 7.
    for (const ChunkAddress& chunk : chunks)
        numbers.append(chunk.chunkNumber);
    m_ledger->removing(recordingID, numbers);
}

// Reads the length first because the row is gone after the delete; the caller's transaction keeps
// the two statements together. None means no such row, which differs from a chunk of 0 bytes.
// Stranded rows are deleted as well.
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
    settleOwed();
    m_ledger->removing(recordingID, {chunkNumber});
    try {
        return guarded([&] {
            std::optional<std::int64_t> length;
            m_connection->transaction([&] { length = deleteOne(recordingID, {segmentNumber, chunkNumber}); });
            return length;
        });
    } catch (...) {
        // Runs once guarded has given up, so the rows are still in the file. The caller gets the
        // original error, while the chunk already counts as delivered.
        noteOwed(recordingID, {{segmentNumber, chunkNumber}});
        throw;
    }
}

// All the deletes commit or none does, so on failure the whole list goes to noteOwed, not just the
// chunk that failed.
QList<std::optional<std::int64_t>> ChunkQueueDatabase::deleteChunks(const QString& recordingID, const QList<ChunkAddress>& chunks)
{
    settleOwed();
    noteRemoving(recordingID, chunks);
    try {
        return guarded([&] {
            QList<std::optional<std::int64_t>> lengths;
            m_connection->transaction([&] { lengths = deleteMany(recordingID, chunks); });
            return lengths;
        });
    } catch (...) {
        noteOwed(recordingID, chunks);
        throw;
    }
}

// Called from a catch block, so it reads without guarded and swallows the connection's errors,
// which leaves the caller's own error to be thrown on. The try is inside the loop so that one
// unreadable row does not keep the others from being noted.
void ChunkQueueDatabase::noteOwed(const QString& recordingID, const QList<ChunkAddress>& chunks)
{
    for (const ChunkAddress& chunk : chunks) {
        try {
            const auto rows = m_connection->query(
                QStringLiteral("SELECT LENGTH(audio), duration_ms FROM queued_chunks\n"
                               "WHERE recording_id = ? AND segment_number = ? AND chunk_number = ? AND stranded = 0"),
                {Binding::text(recordingID), Binding::int64(chunk.segmentNumber), Binding::int64(chunk.chunkNumber)},
                [](sqlite3_stmt* s) {
                    return ChunkQueueOwedDeletes::Chunk{sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1)};
                });
            // The byte count and duration are kept with the address so that the counts can
            // subtract them later without reading the row. A missing or stranded row is not owed,
            // as it was not in the pending counts.
            if (!rows.isEmpty())
                m_owed.owe(recordingID, {chunk.segmentNumber, chunk.chunkNumber}, rows.first());
        } catch (const SQLCipherConnectionError&) {
            // A queue that cannot even be read shows nothing to hide.
        }
    }
}

void ChunkQueueDatabase::settleOwed()
{
    if (m_owed.isEmpty())
        return;
    // The loop walks its own copy, since settled changes m_owed along the way.
    const QHash<QString, ChunkQueueOwedDeletes::Chunks> owed = m_owed.all();
    // One transaction per recording, so progress is kept: if three recordings are owed and the
    // second one walked fails, the first is settled and the other two stay owed.
    for (auto recording = owed.cbegin(); recording != owed.cend(); ++recording) {
        QList<ChunkAddress> chunks;
        QList<ChunkQueueOwedDeletes::Address> addresses;
        // An entry's key is the address as a pair, segment first and chunk second.
        for (const auto& entry : *recording) {
            chunks.append({entry.first.first, entry.first.second});
            addresses.append(entry.first);
        }
        try {
            guarded([&] { m_connection->transaction([&] { deleteMany(recording.key(), chunks); }); });
        } catch (const SQLCipherConnectionError&) {
            // Stops at the first failure without throwing, so that the caller's own write still
            // gets its try.
            return;
        }
        m_owed.settled(recording.key(), addresses);
    }
}

bool ChunkQueueDatabase::settleOwedDeletes()
{
    settleOwed();
    return m_owed.isEmpty();
}

// Needs the caller's transaction to make the deletes one unit. An address given twice yields its
// length the first time and none the second, because the first run has removed the row.
QList<std::optional<std::int64_t>> ChunkQueueDatabase::deleteMany(const QString& recordingID, const QList<ChunkAddress>& chunks)
{
    QList<SQLCipherConnection::Bindings> keys;
    keys.reserve(chunks.size());
    for (const ChunkAddress& chunk : chunks)
        keys.append({Binding::text(recordingID), Binding::int64(chunk.segmentNumber), Binding::int64(chunk.chunkNumber)});
    // One run per chunk of a statement prepared once: each delete hands back
    // what it removed.
    const auto removed =
        m_connection->queryEach(QStringLiteral("DELETE FROM queued_chunks\n"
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
    // The values must be appended in the order the placeholders join the text: the recording, then
    // the two numbers of after, then the limit.
    SQLCipherConnection::Bindings bindings{Binding::text(recordingID)};
    if (after) {
        // A range of the primary key: the page starts where the last ended
        // instead of skipping over every row before it.
        sql += QStringLiteral("AND (segment_number, chunk_number) > (?, ?)\n");
        bindings.append(Binding::int64(after->segmentNumber));
        bindings.append(Binding::int64(after->chunkNumber));
    }
    sql += QStringLiteral("ORDER BY segment_number, chunk_number");
    // Delivered chunks whose delete is owed are left out; a page reads that
    // many rows more so that it still fills.
    const ChunkQueueOwedDeletes::Chunks owed = m_owed.of(recordingID);
    if (limit) {
        sql += QStringLiteral("\nLIMIT ?");
        // With a limit of 10 and 3 deletes owed, 13 rows are read: even if all 3 owed chunks are
        // among them, 10 are left to return.
        bindings.append(Binding::int64(*limit + std::int64_t(owed.size())));
    }
    QList<QueuedChunk> pending = guarded([&] {
        return m_connection->query(sql, bindings, [&](sqlite3_stmt* s) {
            return QueuedChunk{recordingID,
                               std::int64_t(sqlite3_column_int64(s, 0)),
                               std::int64_t(sqlite3_column_int64(s, 1)),
                               std::int64_t(sqlite3_column_int64(s, 2)),
                               columnText(s, 3),
                               columnBlob(s, 4)};
        });
    });
    if (owed.empty())
        return pending;
    pending.removeIf([&](const QueuedChunk& chunk) { return owed.count({chunk.segmentNumber, chunk.chunkNumber}) > 0; });
    // Owed chunks may lie outside this page. Then nothing was removed, and the 13 rows of that
    // example are cut back to 10.
    if (limit && pending.size() > *limit)
        pending.resize(qsizetype(*limit));
    return pending;
}

// Takes one chunk number across segments, with belowSegment itself left out: for chunk 5 in
// segments 1, 2 and 3 and a belowSegment of 3, the rows in 1 and 2 are stranded and the one in 3
// is untouched.
void ChunkQueueDatabase::strandChunks(const QString& recordingID, std::int64_t chunkNumber, std::int64_t belowSegment)
{
    settleOwed();
    guarded([&] {
        m_connection->execute(QStringLiteral("UPDATE queued_chunks SET stranded = 1\n"
                                             "WHERE recording_id = ? AND chunk_number = ? AND segment_number < ?"),
                              {Binding::text(recordingID), Binding::int64(chunkNumber), Binding::int64(belowSegment)});
    });
}

void ChunkQueueDatabase::strandChunk(const QString& recordingID, std::int64_t segmentNumber, std::int64_t chunkNumber)
{
    settleOwed();
    // A single UPDATE is atomic by itself, so no transaction is opened. An address that is not
    // held changes nothing and raises no error.
    guarded([&] {
        m_connection->execute(QStringLiteral("UPDATE queued_chunks SET stranded = 1\n"
                                             "WHERE recording_id = ? AND segment_number = ? AND chunk_number = ?"),
                              {Binding::text(recordingID), Binding::int64(segmentNumber), Binding::int64(chunkNumber)});
    });
}

// Moves chunks down only: with pending chunks in segments 3, 5 and 6 and a target of 4, those in 5
// and 6 move and the one in 3 stays. If two would land on one address, such as chunk 7 of both 5
// and 6, the primary key refuses it and none moves.
std::int64_t ChunkQueueDatabase::readdressPending(const QString& recordingID, std::int64_t toSegment)
{
    settleOwed();
    return guarded([&] {
        // Taken inside the lambda because reopen replaces the connection: a reference from outside
        // would be stale in the second run.
        SQLCipherConnection& c = *m_connection;
        std::int64_t moved = 0;
        c.transaction([&] {
            // Counted in the same transaction and with the same condition as the update, so the
            // number returned is the number of rows moved.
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

std::optional<QueuedChunk> ChunkQueueDatabase::readdressChunk(const QString& recordingID, std::int64_t segmentNumber,
                                                              std::int64_t chunkNumber, std::int64_t toSegment)
{
    const SQLCipherConnection::Bindings key{Binding::text(recordingID), Binding::int64(segmentNumber),
                                            Binding::int64(chunkNumber)};
    // Builds the chunk with toSegment although the row is read before the update, so the caller
    // gets the new address without a second read.
    const auto moved = [&](sqlite3_stmt* s) {
        return QueuedChunk{recordingID,      toSegment,       chunkNumber, std::int64_t(sqlite3_column_int64(s, 0)),
                           columnText(s, 1), columnBlob(s, 2)};
    };
    return guarded([&] {
        SQLCipherConnection& c = *m_connection;
        std::optional<QueuedChunk> chunk;
        c.transaction([&] {
            const auto rows = c.query(QStringLiteral("SELECT duration_ms, mime_type, audio FROM queued_chunks\n"
                                                     "WHERE recording_id = ? AND segment_number = ? AND chunk_number = ?\n"
                                                     "AND stranded = 0"),
                                      key, moved);
            if (rows.isEmpty())
                return;
            // The stranded check is not repeated, since the read above made it in this same
            // transaction.
            c.execute(QStringLiteral("UPDATE queued_chunks SET segment_number = ?\n"
                                     "WHERE recording_id = ? AND segment_number = ? AND chunk_number = ?"),
                      SQLCipherConnection::Bindings{Binding::int64(toSegment)} + key);
            chunk = rows.first();
        });
        return chunk;
    });
}

} // namespace orvane
