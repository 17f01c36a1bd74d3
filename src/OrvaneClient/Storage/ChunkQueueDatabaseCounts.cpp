/*
 * Answers questions about how much audio the queue holds, and how old it is, with aggregate
 * queries run under guarded, and writes nothing. A delivered chunk whose delete is owed still has
 * its row, so the pending counts and heldAudio subtract what m_owed remembers of it. The stranded
 * counts go by the rows alone.
 */
#include "OrvaneClient/Storage/ChunkQueueDatabaseRows.h"

#include "OrvaneClient/Storage/StoredTime.h"

#include <algorithm>

namespace orvane {

using Binding = SQLCipherConnection::Binding;
using namespace ChunkQueueRows;

// Delivered chunks whose delete is owed are no longer pending; their rows
// are, until the delete is written.
std::int64_t ChunkQueueDatabase::pendingChunkCount(const QString& recordingID)
{
    const std::int64_t rows = guarded([&] {
        return singleInteger(*m_connection,
                             QStringLiteral("SELECT COUNT(*) FROM queued_chunks WHERE recording_id = ? AND stranded = 0"),
                             {Binding::text(recordingID)});
    });
    // With 5 rows and 2 owed the answer is 3. More owed than rows gives 0, not a negative count.
    return std::max<std::int64_t>(0, rows - m_owed.count(recordingID));
}

std::int64_t ChunkQueueDatabase::pendingByteCount(const QString& recordingID)
{
    // SUM over no rows is NULL, which COALESCE turns into 0.
    std::int64_t bytes = guarded([&] {
        return singleInteger(
            *m_connection,
            QStringLiteral("SELECT COALESCE(SUM(LENGTH(audio)), 0) FROM queued_chunks WHERE recording_id = ? AND stranded = 0"),
            {Binding::text(recordingID)});
    });
    // Uses the sizes noted when the deletes failed: 9000 bytes in the rows with 4000 owed gives
    // 5000.
    for (const auto& entry : m_owed.of(recordingID))
        bytes -= entry.second.bytes;
    return std::max<std::int64_t>(0, bytes);
}

// Rows whose delete is owed count here too, as they still occupy their addresses. Chunks in
// segments 0 and 2 give 3; with no rows MAX is NULL, and so is NULL + 1, hence the 0.
std::int64_t ChunkQueueDatabase::segmentsEnd(const QString& recordingID)
{
    return guarded([&] {
        return singleInteger(*m_connection,
                             QStringLiteral("SELECT COALESCE(MAX(segment_number) + 1, 0) FROM queued_chunks WHERE recording_id = ?"),
                             {Binding::text(recordingID)});
    });
}

ChunkQueueDatabase::HeldAudio ChunkQueueDatabase::heldAudio()
{
    // The owed part is subtracted inside the guarded lambda because it needs a query of its own
    // for each recording with owed deletes.
    return guarded([&] {
        const auto rows = m_connection->query(
            QStringLiteral("SELECT COUNT(DISTINCT recording_id), COUNT(*), COALESCE(SUM(duration_ms), 0) FROM queued_chunks"), {},
            [](sqlite3_stmt* s) {
                return HeldAudio{sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2)};
            });
        HeldAudio held = rows.isEmpty() ? HeldAudio{} : rows.first();
        const QHash<QString, ChunkQueueOwedDeletes::Chunks> owed = m_owed.all();
        for (auto recording = owed.cbegin(); recording != owed.cend(); ++recording) {
            held.chunks -= std::int64_t(recording->size());
            for (const auto& entry : *recording)
                held.durationMs -= entry.second.durationMs;
            // Tells whether the recording holds anything beyond its owed chunks, stranded ones
            // included. With 4 rows and 4 owed it no longer counts as held; with 5 rows and 4 owed
            // it does.
            const std::int64_t kept = singleInteger(*m_connection,
                                                    QStringLiteral("SELECT COUNT(*) FROM queued_chunks WHERE recording_id = ?"),
                                                    {Binding::text(recording.key())});
            if (kept <= std::int64_t(recording->size()))
                held.recordings -= 1;
        }
        // Each total is held at 0 separately, so one that falls short does not disturb the others.
        held.recordings = std::max<std::int64_t>(0, held.recordings);
        held.chunks = std::max<std::int64_t>(0, held.chunks);
        held.durationMs = std::max<std::int64_t>(0, held.durationMs);
        return held;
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

// None when no row matches, which includes a recording with nothing but stranded chunks when
// includeStranded is false.
std::optional<QDateTime> ChunkQueueDatabase::oldestChunkDate(const QString& recordingID, bool includeStranded)
{
    const QString sql = includeStranded
                            ? QStringLiteral("SELECT MIN(created_at) FROM queued_chunks WHERE recording_id = ?")
                            : QStringLiteral("SELECT MIN(created_at) FROM queued_chunks WHERE recording_id = ? AND stranded = 0");
    return guarded([&] {
        const auto rows = m_connection->query(sql, {Binding::text(recordingID)}, [](sqlite3_stmt* s) -> std::optional<QDateTime> {
            // MIN over no rows still returns one row, holding NULL. Read as a double it would be 0
            // and pass for a real date.
            if (sqlite3_column_type(s, 0) == SQLITE_NULL)
                return std::nullopt;
            return StoredTime::fromSeconds(sqlite3_column_double(s, 0));
        });
        return rows.isEmpty() ? std::nullopt : rows.first();
    });
}

} // namespace orvane
