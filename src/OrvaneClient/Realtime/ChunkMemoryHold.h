#pragma once

#include "OrvaneClient/Storage/QueuedChunk.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace orvane {

// Chunks the queue could not store (a full disk, a failing file), kept in
// memory up to `limitMs` of audio until the queue stores them or the server
// acknowledges them. What arrives while the hold is full and nothing is
// connected, and what is still held when the sender ends, is lost and
// counted.
class ChunkMemoryHold {
public:
    using Log = std::function<void(const QString&)>;

    // Ten minutes of audio: enough to ride out a full disk during an outage
    // of the network, small enough for any machine that records.
    static constexpr std::int64_t limitMs = 600'000;

    explicit ChunkMemoryHold(Log log);

    // Hears once per filling that the hold has reached its bound.
    void setHoldFull(std::function<void()> holdFull) { m_holdFull = std::move(holdFull); }
    // False when the hold is full: the chunk is lost unless `connected`,
    // and then it must be streamed at once.
    bool hold(const QueuedChunk& chunk, bool connected);
    void release(std::int64_t segmentNumber, std::int64_t chunkNumber);
    // Hands the held chunks to `store` in order until it refuses one; true
    // when none is held afterwards.
    bool storeWith(const std::function<bool(const QueuedChunk&)>& store);
    // The sender ends: whatever is still held is lost.
    void loseRest(const QString& recordingID);

    const QList<QueuedChunk>& chunks() const { return m_held; }
    bool isEmpty() const { return m_held.isEmpty(); }
    qsizetype size() const { return m_held.size(); }
    std::int64_t lostChunkCount() const { return m_lostChunkCount; }
    std::int64_t lostDurationMs() const { return m_lostDurationMs; }

private:
    void log(const QString& text) const;

    Log m_log;
    QList<QueuedChunk> m_held;
    std::int64_t m_heldDurationMs = 0;
    std::int64_t m_lostChunkCount = 0;
    std::int64_t m_lostDurationMs = 0;
    bool m_holdFullFired = false;
    std::function<void()> m_holdFull;
};

} // namespace orvane
