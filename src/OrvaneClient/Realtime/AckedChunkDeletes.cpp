/*
 * Collects the addresses of acknowledged chunks and passes them to the delete callback in batches.
 * After each add(), schedule() flushes at once, starts a timer or posts a call for the end of the
 * event-loop turn. noteStored() measures the time between stores, which lets the deletes wait for
 * the next one. Timers and posted calls hold only a weak reference to m_life, so they do nothing
 * once it is gone.
 */
#include "OrvaneClient/Realtime/AckedChunkDeletes.h"

#include "OrvaneClient/Storage/QueuedChunk.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/Sleep.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace orvane {

AckedChunkDeletes::AckedChunkDeletes(Clock& clock, Delete deleteChunks, std::function<bool()> moreAcksDue)
    : m_clock(clock),
      m_deleteChunks(std::move(deleteChunks)),
      m_moreAcksDue(std::move(moreAcksDue)),
      m_life(std::make_shared<Life>(Life{this}))
{
}

AckedChunkDeletes::~AckedChunkDeletes() = default;

void AckedChunkDeletes::add(std::int64_t segmentNumber, std::int64_t chunkNumber)
{
    m_acked.append({segmentNumber, chunkNumber});
    schedule();
}

void AckedChunkDeletes::schedule()
{
    QCoreApplication* const app = QCoreApplication::instance();
    // Without an application object there is no event loop to post to, so the deletes go at once,
    // as they do for a full batch.
    if (!app || m_acked.size() >= batch) {
        flush();
        return;
    }
    if (const std::optional<Clock::duration> wait = untilNextStore()) {
        waitForMoreAcks(*wait);
        return;
    }
    if (m_moreAcksDue()) {
        waitForMoreAcks(delay);
        return;
    }
    // Nothing more is on its way: the deletes go at the end of this turn,
    // unless a chunk sent meanwhile makes more acks due.
    if (!std::exchange(m_atTurnEnd, true)) {
        const std::weak_ptr<Life> life = m_life;
        QMetaObject::invokeMethod(
            app,
            [life] {
                const auto alive = life.lock();
                if (!alive)
                    return;
                AckedChunkDeletes* const deletes = alive->deletes;
                deletes->m_atTurnEnd = false;
                // A full batch may have been flushed since this call was posted; m_acked can then
                // be empty and no timer is needed.
                if (deletes->m_moreAcksDue() && !deletes->m_acked.isEmpty())
                    deletes->waitForMoreAcks(delay);
                else
                    deletes->flush();
            },
            Qt::QueuedConnection);
    }
}

void AckedChunkDeletes::waitForMoreAcks(Clock::duration wait)
{
    // A running timer keeps its deadline, so a steady stream of acks cannot keep pushing the
    // deletes back.
    if (m_timer)
        return;
    CancellationToken token;
    m_timer = token;
    due(m_life, m_clock, wait, token);
}

QCoro::Task<void> AckedChunkDeletes::due(std::weak_ptr<Life> life, Clock& clock, Clock::duration wait, CancellationToken token)
{
    try {
        co_await sleep(clock, wait, token);
    } catch (const CancelledError&) {
    }
    // Another flush has already taken the list this timer was for; addresses added since belong to
    // a later one.
    if (token.isCancelled())
        co_return;
    if (const auto alive = life.lock())
        alive->deletes->flush();
}

QList<AckedChunkDeletes::ChunkAddress> AckedChunkDeletes::take()
{
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
    return std::exchange(m_acked, {});
}

void AckedChunkDeletes::flush()
{
    // The list is emptied before the callback runs, so an add() made from inside it starts a new
    // batch.
    const QList<ChunkAddress> acked = take();
    if (!acked.isEmpty())
        m_deleteChunks(acked);
}

bool AckedChunkDeletes::awaits(const QueuedChunk& chunk) const
{
    return std::any_of(m_acked.cbegin(), m_acked.cend(), [&](const ChunkAddress& acked) {
        return acked.segmentNumber == chunk.segmentNumber && acked.chunkNumber == chunk.chunkNumber;
    });
}

void AckedChunkDeletes::noteStored()
{
    const Clock::duration now = m_clock.now();
    if (m_lastStoreAt)
        m_storeInterval = now - *m_lastStoreAt;
    m_lastStoreAt = now;
}

std::optional<Clock::duration> AckedChunkDeletes::untilNextStore() const
{
    // Two stores are needed before there is an interval. If 4 s is within foldedStoreInterval,
    // stores at 0 s and 4 s give a due time of 4 + 4 + 2 = 10 s: at 7 s the wait is 3 s, and from
    // 10 s on there is none.
    if (!m_lastStoreAt || !m_storeInterval || *m_storeInterval > foldedStoreInterval)
        return std::nullopt;
    // Half an interval more allows for a segment that closes late.
    const Clock::duration dueAt = *m_lastStoreAt + *m_storeInterval + *m_storeInterval / 2;
    const Clock::duration now = m_clock.now();
    if (now >= dueAt)
        return std::nullopt;
    return dueAt - now;
}

} // namespace orvane
