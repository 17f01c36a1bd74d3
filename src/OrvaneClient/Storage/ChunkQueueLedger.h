#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace orvane {

struct QueuedChunk;

// What a chunk queue file should hold, kept beside it in a file of its own,
// so that a queue that no longer opens, or opens holding less than it did,
// can still tell what was lost. It records chunk numbers only, never audio.
//
// Lines are appended as chunks come and go: "+ <recording> <chunk> <digest>"
// before a chunk is stored (taken back when the store fails), "- <recording>
// <chunk>" before it is deleted and "x <recording>" before a whole recording
// goes. The queue's own writes reach the disk when its log is synced, and
// sync() runs right before that: whatever the disk holds of the queue after
// a power cut, the record on the disk has every line written before it, so
// a chunk the cut took is counted and a delivered one is not. The digest
// lets a chunk read back from a repaired copy of a damaged file prove that it
// is the chunk that was stored, not a page of some older state.
// Thread-safe.
class ChunkQueueLedger {
public:
    // Chunk numbers by recording; a recording's chunk numbers run over the
    // whole recording, whatever segment a chunk is on.
    using Chunks = QHash<QString, QSet<std::int64_t>>;

    // Reads the record at path, when there is one.
    explicit ChunkQueueLedger(QString path);

    const QString& path() const { return m_path; }
    // Whether a record was found when this one was read: without one,
    // nothing can be said about what a queue should hold.
    bool known() const { return m_known; }
    Chunks pending() const;

    // What a store claimed, for taking it back when the store fails.
    struct Claim {
        // The chunk number was not pending before.
        bool fresh = true;
        // The digest it was pending with, when it was.
        std::optional<QByteArray> previousDigest;
    };
    Claim storing(const QueuedChunk& chunk);
    // The store claimed failed: the record says again what it said before.
    void notStored(const QueuedChunk& chunk, const Claim& claim);
    // Puts the lines written so far on the disk. Never waits for a writer.
    void sync();
    // The system call sync() makes with a file descriptor, fdatasync; a
    // test puts a power cut's layer in its place.
    using DiskSync = int (*)(int fileDescriptor);
    static void setDiskSync(DiskSync diskSync);
    void removing(const QString& recordingID, const QList<std::int64_t>& chunkNumbers);
    void removingRecording(const QString& recordingID);
    // Starts the record again from what the queue holds.
    void reset(const Chunks& holds);

    // The digest kept for a pending chunk, none when no line gave one.
    std::optional<QByteArray> digest(const QString& recordingID, std::int64_t chunkNumber) const;
    // What the digest covers: the chunk's identity, its length and format and
    // its audio; not the segment, which a pending chunk may move to.
    static QByteArray digest(const QString& recordingID, std::int64_t chunkNumber, std::int64_t durationMs,
                             const QString& mimeType, const QByteArray& audio);

    static std::int64_t count(const Chunks& chunks);
    // What expected holds and present lacks.
    static Chunks missing(const Chunks& expected, const Chunks& present);
    // "rec-1 chunks 12–54, 60; rec-2 chunk 3", recordings in name order.
    static QString describe(const Chunks& chunks);

private:
    static constexpr qsizetype digestBytes = 16;
    // A pending chunk's digest; none when its line gave none.
    struct Digest {
        std::array<char, digestBytes> bytes{};
        bool known = false;
    };
    // Pending chunks by recording. The recording being stored keeps its
    // table while all its chunks are acked: live, every chunk is acked
    // before the next is stored, and the table would be freed and built
    // again at each one. Other recordings go once nothing of them is pending.
    using Table = QHash<QString, QHash<std::int64_t, Digest>>;

    static Digest sum(const QString& recordingID, std::int64_t chunkNumber, std::int64_t durationMs, const QString& mimeType,
                      const QByteArray& audio);
    void insertLocked(const QString& recordingID, std::int64_t chunkNumber, const Digest& digest);
    void appendStoredLocked(const QByteArray& encodedID, std::int64_t chunkNumber, const Digest& digest);
    void appendLocked(const QByteArray& line);
    void rewriteLocked();
    // Percent-encoded for a line; the one recording that is being stored
    // and acked is encoded once.
    QByteArray encodedLocked(const QString& recordingID);

    mutable QMutex m_mutex;
    QString m_path;
    QFile m_file;
    Table m_chunks;
    std::int64_t m_pendingCount = 0;
    bool m_known = false;
    // Lines appended since the record was last written whole.
    std::int64_t m_appended = 0;
    QString m_lastRecordingID;
    QByteArray m_lastEncodedID;
    QString m_storingRecordingID;
    // The line being written, kept to keep its buffer.
    QByteArray m_line;
};

} // namespace orvane
