#pragma once

#include "OrvaneClient/Storage/ChunkQueueLedger.h"
#include "OrvaneClient/Storage/ChunkQueueLogKeeper.h"
#include "OrvaneClient/Storage/ChunkQueueOwedDeletes.h"
#include "OrvaneClient/Storage/QueuedChunk.h"
#include "OrvaneClient/Storage/QueuedRecordingRow.h"
#include "OrvaneClient/Storage/SQLCipherConnection.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// The durable store of recorded audio the back-end has not acknowledged yet:
// one encrypted file per environment and organisation, in write-ahead-log
// mode. Every operation is synchronous, callable from any thread, and throws
// SQLCipherConnectionError. The disk's syncs run on a ChunkQueueLogKeeper's
// thread after each commit; the only one left to the caller is the engine's
// sync of the log's header, when a write begins the log anew after a
// checkpoint (every logCheckpointPages pages).
//
// Its work is spread over the ChunkQueueDatabase*.cpp files by job: the file,
// its schema and the damage guard here, the chunks in ChunkQueueDatabaseChunks,
// their counts in ChunkQueueDatabaseCounts, the recordings and the file's
// shrinking in ChunkQueueDatabaseRecordings.
class ChunkQueueDatabase {
public:
    static constexpr std::int32_t schemaVersion = 2;
    // The log is written back into the file at this many pages, and cut
    // back to logLimitBytes after: a busy queue keeps a small log instead of
    // one that grows to the engine's default of 4 MB.
    static constexpr int logCheckpointPages = 128;
    // A log this long is written back by the write that made it so, on its
    // own thread: only a burst of writes outruns the keeper's thread.
    static constexpr int logBurstPages = 2 * logCheckpointPages;
    static constexpr std::int64_t logLimitBytes = 524'288;
    // Once the queue holds no chunk, a file with more free pages than this is
    // rebuilt without them, and a log longer than shrinkLogBytes, twice what
    // a busy queue keeps, is emptied.
    static constexpr std::int64_t shrinkFreePages = 64;
    static constexpr std::int64_t shrinkLogBytes = 2 * logLimitBytes;

    struct ChunkAddress {
        std::int64_t segmentNumber = 0;
        std::int64_t chunkNumber = 0;

        friend bool operator==(const ChunkAddress&, const ChunkAddress&) = default;
    };

    // Every chunk still held, pending or stranded, of every recording.
    struct HeldAudio {
        std::int64_t recordings = 0;
        std::int64_t chunks = 0;
        std::int64_t durationMs = 0;

        friend bool operator==(const HeldAudio&, const HeldAudio&) = default;
    };

    // The chunks the record beside the file says the queue should hold and
    // it does not: a log cut short, a file set aside with less saved than it
    // held.
    struct PendingLoss {
        // False when no record was found to compare with.
        bool known = false;
        std::int64_t chunks = 0;
        std::int64_t recordings = 0;
        // The recordings and chunk ranges, for the log.
        QString ranges;

        friend bool operator==(const PendingLoss&, const PendingLoss&) = default;
    };

    // The owner's answer to an operation that failed because the file is
    // damaged: it sets the file aside, reopens this queue on a fresh file
    // with what could be saved, and returns true; the operation then runs
    // once more, on the fresh file. It runs on the failing caller's thread.
    using DamageHandler = std::function<bool(ChunkQueueDatabase&, const SQLCipherConnectionError&)>;

    ChunkQueueDatabase(const QString& path, const QByteArray& key);
    ~ChunkQueueDatabase();
    ChunkQueueDatabase(const ChunkQueueDatabase&) = delete;
    ChunkQueueDatabase& operator=(const ChunkQueueDatabase&) = delete;

    SQLCipherConnection& connection() { return *m_connection; }
    // Closes the file for good, or until reopen: its log is on the disk and
    // nothing writes to it any more once this returns, so it can be moved.
    // Closing twice does nothing; a failed close still leaves it closed.
    void close();

    void setDamageHandler(DamageHandler handler);
    // Whether the error of an operation on this file means the file itself
    // is damaged. An unreadable page reads as a plain SQL error, so such an
    // error is confirmed by the file's own page and structure checks.
    bool showsDamage(const SQLCipherConnectionError& error);
    // Opens the file at path, creating and migrating it as the constructor
    // does, in place of the current connection, which the caller has closed
    // with close().
    void reopen(const QString& path, const QByteArray& key);

    // Stores the chunk; the same chunk stored again replaces its row. A
    // different chunk of the recording at the address of one still queued
    // is refused (addressTaken, nothing written): it never takes the place
    // of undelivered audio.
    void insertChunk(const QueuedChunk& chunk, const QDateTime& now);
    // The error of a store refused because its address holds another chunk.
    static SQLCipherConnectionError addressTaken(const QueuedChunk& chunk);
    // The engine's code for a key already taken (SQLITE_CONSTRAINT_PRIMARYKEY),
    // which a readdress onto a taken address also raises.
    static constexpr std::int32_t addressTakenCode = 1555;
    static bool isAddressTaken(const SQLCipherConnectionError& error) { return error.code() == addressTakenCode; }
    // Deletes acknowledged chunks of the stored chunk's recording and stores
    // it, in one transaction: the pages the deletes free are the pages the
    // store takes, so the log and the file see them once instead of twice.
    // Each deleted chunk's byte count, or none, in the order given.
    QList<std::optional<std::int64_t>> insertChunk(const QueuedChunk& chunk, const QDateTime& now,
                                                   const QList<ChunkAddress>& acknowledged);
    // The deletes are for chunks the back-end has. One that cannot be
    // written (a full disk) still throws, and its chunks count as delivered
    // all the same: they leave the pending reads and counts at once, and
    // their rows go before the next write, or at settleOwedDeletes.
    // The deleted chunk's byte count, or none when there was no such chunk.
    std::optional<std::int64_t> deleteChunk(const QString& recordingID, std::int64_t segmentNumber, std::int64_t chunkNumber);
    // Several deletes in one transaction: each chunk's byte count, or none,
    // in the order given.
    QList<std::optional<std::int64_t>> deleteChunks(const QString& recordingID, const QList<ChunkAddress>& chunks);
    // Tries the deletes that could not be written before; true when none
    // is owed any more.
    bool settleOwedDeletes();
    bool owesDeletes() const { return !m_owed.isEmpty(); }
    // The first `limit` of them when given, those past `after` when given.
    QList<QueuedChunk> pendingChunks(const QString& recordingID, std::optional<std::int64_t> limit = std::nullopt,
                                     std::optional<ChunkAddress> after = std::nullopt);
    std::int64_t pendingChunkCount(const QString& recordingID);
    std::int64_t pendingByteCount(const QString& recordingID);
    std::int64_t strandedChunkCount(const QString& recordingID);
    std::int64_t strandedByteCount(const QString& recordingID);
    void strandChunks(const QString& recordingID, std::int64_t chunkNumber, std::int64_t belowSegment);
    void strandChunk(const QString& recordingID, std::int64_t segmentNumber, std::int64_t chunkNumber);
    // The number of pending chunks moved onto the target segment.
    std::int64_t readdressPending(const QString& recordingID, std::int64_t toSegment);
    // Moves one pending chunk onto another segment and returns it as it is
    // now addressed; none when no such chunk is pending.
    std::optional<QueuedChunk> readdressChunk(const QString& recordingID, std::int64_t segmentNumber, std::int64_t chunkNumber,
                                              std::int64_t toSegment);
    // The first segment number above every chunk held of the recording,
    // pending or stranded; 0 when none is held.
    std::int64_t segmentsEnd(const QString& recordingID);
    HeldAudio heldAudio();
    std::optional<QDateTime> oldestChunkDate(const QString& recordingID, bool includeStranded);
    void setStatus(const QString& recordingID, QueuedRecordingStatus status, const std::optional<QString>& userNotes,
                   const QDateTime& now);
    void setResumePending(const QString& recordingID, bool pending);
    void setRecoverableUntil(const QString& recordingID, const QDateTime& until);
    QList<QueuedRecordingRow> recordings();
    void deleteRecording(const QString& recordingID);
    // Gives the disk back once everything is delivered: when the queue holds
    // no chunk at all and a backlog left free pages or a long log, the file
    // is rebuilt without them and the log emptied. True when it shrank.
    bool shrinkWhenEmpty();
    // Compares what the queue holds with the record beside it, then starts
    // the record again from what it holds.
    PendingLoss reconcilePending();
    // The record's file for a queue file.
    static QString ledgerPath(const QString& queuePath);

    // The creation texts, as SQLite keeps them in sqlite_master.
    static const QString createChunksTable;
    static const QString createChunksIndex;
    static const QString createRecordingsTable;
    static const QString addResumePending;

private:
    static void migrate(SQLCipherConnection& connection, std::int32_t userVersion);
    static std::unique_ptr<SQLCipherConnection> open(const QString& path, const QByteArray& key);
    // Hands each commit's log over to a keeper of its own.
    void keepLog(const QString& path, const QByteArray& key);
    // shrinkWhenEmpty's work inside a guarded operation.
    bool shrinkEmpty();
    std::optional<std::int64_t> deleteOne(const QString& recordingID, const ChunkAddress& chunk);
    // Inside a transaction.
    QList<std::optional<std::int64_t>> deleteMany(const QString& recordingID, const QList<ChunkAddress>& chunks);
    void insertOne(const QueuedChunk& chunk, double at);
    void noteRemoving(const QString& recordingID, const QList<ChunkAddress>& chunks);
    // Remembers the pending chunks among these as delivered.
    void noteOwed(const QString& recordingID, const QList<ChunkAddress>& chunks);
    // Before a write: the owed deletes go in a transaction of their own; when
    // they fail again they stay owed, and the write tries all the same.
    void settleOwed();
    template <typename Operation>
    auto guarded(Operation operation) -> decltype(operation());

    std::unique_ptr<SQLCipherConnection> m_connection;
    // Stopped before the connection closes: the connection's commits call it.
    std::unique_ptr<ChunkQueueLogKeeper> m_keeper;
    QString m_path;
    // Shared with the keeper, which syncs it before the log.
    std::shared_ptr<ChunkQueueLedger> m_ledger;
    ChunkQueueOwedDeletes m_owed;
    DamageHandler m_damageHandler;
    bool m_handlingDamage = false;
};

} // namespace orvane
