#include "OrvaneClient/Storage/ChunkQueueDatabaseRows.h"

#include "OrvaneClient/Storage/StoredTime.h"

namespace orvane {

using Binding = SQLCipherConnection::Binding;
using namespace ChunkQueueRows;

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

} // namespace orvane
