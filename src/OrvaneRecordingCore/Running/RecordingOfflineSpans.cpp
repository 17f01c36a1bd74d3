/*
 * Dates the offline spans of a recording and reports each one, leaving the decisions about a span
 * to the ledger. A disconnect opens a span and the next connect closes it, which ends in nothing,
 * an immediate report, or a coroutine that drains the sender first. After the drain, the input ID
 * and generation taken at the close decide whether the result still concerns the live recording.
 */
#include "OrvaneRecordingCore/Running/RecordingOfflineSpans.h"

#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvanePlatform/SystemClock.h"

#include <utility>

namespace orvane {

RecordingOfflineSpans::RecordingOfflineSpans(Clock& wallClock, Log log, Report report, ConnectionUp connectionUp, QObject* parent)
    : QObject(parent),
      m_wallClock(wallClock),
      m_log(std::move(log)),
      m_report(std::move(report)),
      m_connectionUp(std::move(connectionUp))
{
}

QDateTime RecordingOfflineSpans::now() const
{
    return SystemClock::toDateTime(m_wallClock.now());
}

// The generation rises even when the same input begins again, so a replay still draining from
// before fails the comparison in replayEnded().
void RecordingOfflineSpans::begin(const QString& inputID)
{
    ++m_generation;
    m_inputID = inputID;
    m_ledger.clear();
    m_lostReported = 0;
}

// The generation stays, but the emptied input ID is enough to make a waiting replay count as an
// earlier recording's.
void RecordingOfflineSpans::end()
{
    m_inputID.reset();
    m_ledger.clear();
}

void RecordingOfflineSpans::disconnected()
{
    m_ledger.disconnected(now(), m_inputID.has_value());
}

void RecordingOfflineSpans::connected(std::shared_ptr<DurableChunkSender> sender, std::int64_t replayedBaseline,
                                      double drainTimeout)
{
    close(sender, replayedBaseline, drainTimeout);
}

void RecordingOfflineSpans::close(const std::shared_ptr<DurableChunkSender>& sender, std::int64_t replayedBaseline,
                                  double drainTimeout)
{
    // Stays empty without a sender, which the ledger can tell apart from a queue of zero chunks.
    std::optional<std::int64_t> queued;
    // Chunks held in memory because the queue could not store them are
    // buffered all the same.
    if (sender)
        queued = sender->queuedChunkCount() + sender->heldChunkCount();
    OfflineSpanLedger::Closing closing = m_ledger.close(now(), m_inputID.has_value(), queued, replayedBaseline);
    switch (closing.kind) {
    case OfflineSpanLedger::Closing::Kind::nothing:
    case OfflineSpanLedger::Closing::Kind::heldForReplay:
    case OfflineSpanLedger::Closing::Kind::noInput:
        return;
    case OfflineSpanLedger::Closing::Kind::reportNow:
        m_log(OfflineSpanLedger::durabilityOffLine());
        m_report(*m_inputID, *closing.body);
        return;
    case OfflineSpanLedger::Closing::Kind::replay:
        // The task may outlive this call and this object, so it gets its own copies of the replay,
        // input ID and generation, and a share in the sender.
        drainAndReport(QPointer<RecordingOfflineSpans>(this), sender, drainTimeout, *closing.replay, *m_inputID, m_generation);
        return;
    }
}

QCoro::Task<void> RecordingOfflineSpans::drainAndReport(QPointer<RecordingOfflineSpans> self,
                                                        std::shared_ptr<DurableChunkSender> sender, double drainTimeout,
                                                        OfflineSpanLedger::Replay replay, QString inputID,
                                                        std::uint64_t generation)
{
    if (!self)
        co_return;
    const QDateTime replayStartedAt = self->now();
    const DrainReport report = co_await sender->drain(drainTimeout);
    // The object may have been destroyed during the drain; the guarded pointer is then null and
    // the span goes unreported.
    if (!self)
        co_return;
    self->replayEnded(sender, drainTimeout, replay, inputID, generation, replayStartedAt, report.drained);
}

void RecordingOfflineSpans::replayEnded(const std::shared_ptr<DurableChunkSender>& sender, double drainTimeout,
                                        const OfflineSpanLedger::Replay& replay, const QString& inputID, std::uint64_t generation,
                                        const QDateTime& replayStartedAt, bool drained)
{
    const QDateTime replayEndedAt = now();
    // The span belongs to its own input whatever happened meanwhile, so it
    // is still reported; the ledger and the queue notice are the live
    // recording's, and a teardown or a new recording has replaced them.
    if (m_generation != generation || m_inputID != inputID) {
        m_report(inputID, OfflineSpanLedger::replayedBody(replay, sender->replayedChunkTotal(), replayStartedAt, replayEndedAt));
        return;
    }
    const OfflineSpanLedger::ReplayEnd end =
        m_ledger.replayEnded(replay, sender->replayedChunkTotal(), replayStartedAt, replayEndedAt, m_connectionUp());
    // Takes just the loss not yet told of and moves the mark: with 5 lost in all and 3 reported,
    // this gives 2 and stores 5.
    const std::int64_t lost = sender->lostChunkCount() - std::exchange(m_lostReported, sender->lostChunkCount());
    if (lost > 0)
        m_log(QStringLiteral("⚠ offline span lost ") + QString::number(lost) +
              QStringLiteral(" chunk(s) that could be neither stored nor sent"));
    m_report(inputID, OfflineSpanLedger::withLoss(end.body, lost));
    if (!drained)
        m_log(OfflineSpanLedger::stillDrainingLine(sender->queuedChunkCount()));
    // The current total becomes the new baseline, so chunks replayed up to now lie before the next
    // span's count.
    if (end.closeAgain)
        close(sender, sender->replayedChunkTotal(), drainTimeout);
}

} // namespace orvane
