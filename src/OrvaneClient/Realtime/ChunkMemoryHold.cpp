/*
 * Keeps chunks in the order they came, with a running total of their durations that decides
 * whether another fits. They leave from the front when the queue takes them, or from any place
 * when their ack arrives, and the total falls with them. loseRest() only counts and logs what
 * remains; the list is not emptied, so a second call would count the same chunks again.
 */
#include "OrvaneClient/Realtime/ChunkMemoryHold.h"

#include "OrvaneClient/Realtime/ChunkCountText.h"

#include <utility>

namespace orvane {

ChunkMemoryHold::ChunkMemoryHold(Log log) : m_log(std::move(log)) {}

void ChunkMemoryHold::log(const QString& text) const
{
    if (m_log)
        m_log(text);
}

bool ChunkMemoryHold::hold(const QueuedChunk& chunk, bool connected)
{
    // Reaching the limit exactly is allowed: 599,000 ms held plus a chunk of 1,000 ms still fits,
    // and after that even 1 ms more does not.
    if (m_heldDurationMs + chunk.durationMs > limitMs) {
        // Streamed, it may still reach the server; otherwise it is gone.
        if (!connected) {
            m_lostChunkCount += 1;
            m_lostDurationMs += chunk.durationMs;
            log(QStringLiteral("⚠ audio lost: chunk seg=%1 chunk=%2 could be neither stored, held nor sent — %3 lost so far")
                    .arg(QString::number(chunk.segmentNumber), QString::number(chunk.chunkNumber),
                         ChunkCountText::plural(m_lostChunkCount, "chunk")));
        }
        return false;
    }
    m_held.append(chunk);
    m_heldDurationMs += chunk.durationMs;
    if (m_held.size() == 1 || m_held.size() % 60 == 0) {
        log(QStringLiteral("⚠ durability degraded: holding %1 (%2 s) in memory until the queue or the server takes them")
                .arg(ChunkCountText::plural(m_held.size(), "chunk"), QString::number(m_heldDurationMs / 1000)));
    }
    // The flag is set only once the total has reached the limit, as the comparison comes first.
    if (m_heldDurationMs >= limitMs && !std::exchange(m_holdFullFired, true)) {
        log(QStringLiteral("⚠ durability degraded: the memory hold is full (%1 s of audio)").arg(m_heldDurationMs / 1000));
        if (m_holdFull)
            m_holdFull();
    }
    return true;
}

void ChunkMemoryHold::release(std::int64_t segmentNumber, std::int64_t chunkNumber)
{
    for (qsizetype i = 0; i < m_held.size(); ++i) {
        if (m_held[i].segmentNumber == segmentNumber && m_held[i].chunkNumber == chunkNumber) {
            m_heldDurationMs -= m_held[i].durationMs;
            m_held.removeAt(i);
            break;
        }
    }
    // Only an empty hold starts a new filling: falling to 599 s and rising to 600 s again is not
    // reported twice.
    if (m_held.isEmpty())
        m_holdFullFired = false;
}

bool ChunkMemoryHold::storeWith(const std::function<bool(const QueuedChunk&)>& store)
{
    const qsizetype before = m_held.size();
    // A chunk is removed only after `store` took it, so a refused one stays at the front and the
    // order holds. `store` gets a reference into the list and must not change the hold itself.
    while (!m_held.isEmpty() && store(m_held.first())) {
        m_heldDurationMs -= m_held.first().durationMs;
        m_held.removeFirst();
    }
    if (m_held.size() < before) {
        log(QStringLiteral("chunk queue: stored %1 held in memory; %2 still held")
                .arg(ChunkCountText::plural(before - m_held.size(), "chunk"), QString::number(m_held.size())));
    }
    if (!m_held.isEmpty())
        return false;
    m_holdFullFired = false;
    return true;
}

void ChunkMemoryHold::loseRest(const QString& recordingID)
{
    if (m_held.isEmpty())
        return;
    m_lostChunkCount += m_held.size();
    m_lostDurationMs += m_heldDurationMs;
    log(QStringLiteral("⚠ audio lost: %1 (%2 s) held in memory were neither stored nor acknowledged when the sender "
                       "for %3 ended")
            .arg(ChunkCountText::plural(m_held.size(), "chunk"), QString::number(m_heldDurationMs / 1000), recordingID));
}

} // namespace orvane
