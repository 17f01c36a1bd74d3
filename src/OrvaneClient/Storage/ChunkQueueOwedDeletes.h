#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <map>
#include <utility>

namespace orvane {

// Chunks the back-end has whose delete the queue could not write (a full
// disk). They stay delivered: the queue leaves them out of what it reads as
// pending and deletes them before its next write. Kept in memory only; a
// crash before the delete only sends a delivered chunk again, which the
// back-end keeps once per chunk address.
// Thread-safe.
class ChunkQueueOwedDeletes {
public:
    // Segment number, chunk number.
    using Address = std::pair<std::int64_t, std::int64_t>;
    struct Chunk {
        std::int64_t bytes = 0;
        std::int64_t durationMs = 0;
    };
    using Chunks = std::map<Address, Chunk>;

    void owe(const QString& recordingID, const Address& address, const Chunk& chunk);
    // The deletes are done: the chunks leave the record.
    void settled(const QString& recordingID, const QList<Address>& addresses);
    void forget(const QString& recordingID);

    bool isEmpty() const;
    QHash<QString, Chunks> all() const;
    Chunks of(const QString& recordingID) const;
    std::int64_t count(const QString& recordingID) const;

private:
    mutable QMutex m_mutex;
    QHash<QString, Chunks> m_chunks;
};

} // namespace orvane
