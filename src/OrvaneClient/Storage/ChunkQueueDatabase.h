#pragma once

#include "OrvaneClient/Storage/QueuedChunk.h"
#include "OrvaneClient/Storage/QueuedRecordingRow.h"
#include "OrvaneClient/Storage/SQLCipherConnection.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace orvane {

// The durable store of recorded audio the back-end has not acknowledged yet:
// one encrypted file per environment and organisation. Every operation is
// synchronous, callable from any thread, and throws SQLCipherConnectionError.
class ChunkQueueDatabase {
public:
    static constexpr std::int32_t schemaVersion = 2;

    ChunkQueueDatabase(const QString& path, const QByteArray& key);

    SQLCipherConnection& connection() { return m_connection; }

    void insertChunk(const QueuedChunk& chunk, const QDateTime& now);
    // The deleted chunk's byte count, or none when there was no such chunk.
    std::optional<std::int64_t> deleteChunk(const QString& recordingID, std::int64_t segmentNumber, std::int64_t chunkNumber);
    QList<QueuedChunk> pendingChunks(const QString& recordingID);
    std::int64_t pendingChunkCount(const QString& recordingID);
    std::int64_t pendingByteCount(const QString& recordingID);
    std::int64_t strandedChunkCount(const QString& recordingID);
    std::int64_t strandedByteCount(const QString& recordingID);
    void strandChunks(const QString& recordingID, std::int64_t chunkNumber, std::int64_t belowSegment);
    void strandChunk(const QString& recordingID, std::int64_t segmentNumber, std::int64_t chunkNumber);
    // The number of pending chunks moved onto the target segment.
    std::int64_t readdressPending(const QString& recordingID, std::int64_t toSegment);
    std::optional<QDateTime> oldestChunkDate(const QString& recordingID, bool includeStranded);
    void setStatus(const QString& recordingID, QueuedRecordingStatus status, const std::optional<QString>& userNotes,
                   const QDateTime& now);
    void setResumePending(const QString& recordingID, bool pending);
    void setRecoverableUntil(const QString& recordingID, const QDateTime& until);
    QList<QueuedRecordingRow> recordings();
    void deleteRecording(const QString& recordingID);

    // The creation texts, as SQLite keeps them in sqlite_master.
    static const QString createChunksTable;
    static const QString createChunksIndex;
    static const QString createRecordingsTable;
    static const QString addResumePending;

private:
    static void migrate(SQLCipherConnection& connection, std::int32_t userVersion);

    SQLCipherConnection m_connection;
};

} // namespace orvane
