/*
 * Ends a stranded row in one of three ways: removed, preserved with its offline span reported, or
 * kept as it is. The settle methods choose by reading chunk counts from the queue, then go through
 * removedOrKept() or preservedOrKept(), which turn a write that did not happen into `kept`. Both
 * writes ask the run whether it is still valid just before touching the queue, so a choice made in
 * a run that has since become invalid changes nothing.
 */
#include "OrvaneRecordingCore/Recovery/StrandedRowCleanup.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvaneRecordingCore/Recovery/RecoveryRun.h"
#include "OrvaneRecordingCore/Recovery/StrandedChunkCounts.h"
#include "OrvaneRecordingCore/Running/OfflineSpanLedger.h"

#include <QCoro/QCoroTask>

#include <exception>

namespace orvane {

namespace {
// Takes the ID and the span by value because the coroutine outlives the call: report() drops the
// task without awaiting it. `client` stays a reference and must live until the post is done.
QCoro::Task<void> postSpan(DravikClient& client, QString recordingID, OfflineSpanBody span)
{
    // With no one awaiting the task, an exception would reach nobody. A failed post is dropped
    // without a retry, and the row's settled state stands.
    try {
        co_await client.reportOfflineSpan(std::move(recordingID), std::move(span));
    } catch (...) {
    }
}
} // namespace

StrandedRowCleanup::StrandedRowCleanup(DravikClient& client, RecoveryRun& run, ReportSpan reportSpan)
    : m_client(client),
      m_run(run),
      m_reportSpan(std::move(reportSpan))
{
}

StrandedRowCleanup::Settled StrandedRowCleanup::removedOrKept(const QueuedRecordingRow& row, ChunkQueueDatabase& queue)
{
    return removeRow(row, queue) ? Settled::removed : Settled::kept;
}

StrandedRowCleanup::Settled StrandedRowCleanup::preservedOrKept(const QueuedRecordingRow& row, ChunkQueueDatabase& queue)
{
    return preserveRow(row, queue) ? Settled::preserved : Settled::kept;
}

StrandedRowCleanup::Settled StrandedRowCleanup::settleExpired(const QueuedRecordingRow& row, ChunkQueueDatabase& queue)
{
    // Either kind of chunk alone is enough to preserve: 0 pending and 2 stranded gives
    // `preserved`, 0 and 0 gives `removed`.
    const StrandedChunkCounts::Count pending = StrandedChunkCounts::pending(queue, row.recordingID);
    const StrandedChunkCounts::Count stranded = StrandedChunkCounts::stranded(queue, row.recordingID);
    // Removal deletes the audio for good: only counts that were really read
    // may lead to it.
    if (!pending.ok || !stranded.ok) {
        // When both reads failed, the pending error is the one logged.
        logUnreadable(row.recordingID, pending.ok ? stranded.error : pending.error);
        return Settled::kept;
    }
    if (pending.value == 0 && stranded.value == 0)
        return removedOrKept(row, queue);
    return preservedOrKept(row, queue);
}

StrandedRowCleanup::Settled StrandedRowCleanup::settleRemainder(const QueuedRecordingRow& row, ChunkQueueDatabase& queue)
{
    // Pending chunks are not looked at, so the caller must have sent them all: one still pending,
    // with no stranded chunk beside it, would be deleted with the row.
    const StrandedChunkCounts::Count stranded = StrandedChunkCounts::stranded(queue, row.recordingID);
    if (!stranded.ok) {
        logUnreadable(row.recordingID, stranded.error);
        return Settled::kept;
    }
    if (stranded.value > 0) {
        m_run.log(QStringLiteral("recovery: rec=%1 keeping %2 stranded chunk(s) for salvage")
                      .arg(row.recordingID, QString::number(stranded.value)));
        return preservedOrKept(row, queue);
    }
    return removedOrKept(row, queue);
}

StrandedRowCleanup::Settled StrandedRowCleanup::settleAfterStopWithoutTail(const QueuedRecordingRow& row,
                                                                           ChunkQueueDatabase& queue)
{
    const StrandedChunkCounts::Count pending = StrandedChunkCounts::pending(queue, row.recordingID);
    const StrandedChunkCounts::Count stranded = StrandedChunkCounts::stranded(queue, row.recordingID);
    if (!pending.ok || !stranded.ok) {
        logUnreadable(row.recordingID, pending.ok ? stranded.error : pending.error);
        return Settled::kept;
    }
    // The same rule as in settleExpired(): a tail of 4 pending chunks is enough to keep the audio,
    // even with nothing stranded.
    if (pending.value > 0 || stranded.value > 0)
        return preservedOrKept(row, queue);
    return removedOrKept(row, queue);
}

StrandedRowCleanup::Settled StrandedRowCleanup::discard(const QueuedRecordingRow& row, ChunkQueueDatabase& queue)
{
    // The summary and the span are both built from the row's chunks, so they must come before the
    // removal. No count decides anything here: the row goes even if it still holds audio.
    m_run.log(QStringLiteral("queue discard: rec=") + row.recordingID + QLatin1Char(' ') +
              StrandedChunkCounts::summary(queue, row.recordingID));
    reportPreservedSpan(row, queue);
    return removedOrKept(row, queue);
}

bool StrandedRowCleanup::removeRow(const QueuedRecordingRow& row, ChunkQueueDatabase& queue)
{
    // False stands for an invalid run as well as for a failed delete; removedOrKept() turns both
    // into `kept`.
    if (!m_run.stillValid(row.recordingID))
        return false;
    try {
        queue.deleteRecording(row.recordingID);
    } catch (const std::exception& error) {
        m_run.log(QStringLiteral("recovery: rec=") + row.recordingID + QStringLiteral(" could not be removed from the queue: ") +
                  describeError(error));
        return false;
    }
    return true;
}

bool StrandedRowCleanup::preserveRow(const QueuedRecordingRow& row, ChunkQueueDatabase& queue)
{
    if (!m_run.stillValid(row.recordingID))
        return false;
    try {
        queue.setStatus(row.recordingID, QueuedRecordingStatus::stoppedPreserved, row.userNotes, m_run.wallNow());
    } catch (const std::exception& error) {
        m_run.log(QStringLiteral("recovery: rec=") + row.recordingID + QStringLiteral(" could not mark stopped_preserved: ") +
                  describeError(error));
        return false;
    }
    // Reported only after the status is written, so a failed write never announces the recording
    // as preserved.
    reportPreservedSpan(row, queue);
    return true;
}

void StrandedRowCleanup::reportPreservedSpan(const QueuedRecordingRow& row, ChunkQueueDatabase& queue)
{
    const QDateTime end = m_run.wallNow();
    // Both kinds of chunk count as buffered: 3 pending and 2 stranded are reported as 5.
    report(row.recordingID,
           OfflineSpanLedger::preservedBody(StrandedChunkCounts::oldestChunkOr(queue, row.recordingID, true, end), end,
                                            StrandedChunkCounts::pending(queue, row.recordingID).value +
                                                StrandedChunkCounts::stranded(queue, row.recordingID).value));
}

void StrandedRowCleanup::report(const QString& recordingID, const OfflineSpanBody& span)
{
    if (m_reportSpan) {
        m_reportSpan(recordingID, span);
        return;
    }
    postSpan(m_client, recordingID, span);
}

void StrandedRowCleanup::logUnreadable(const QString& recordingID, const QString& error)
{
    m_run.log(QStringLiteral("recovery: rec=") + recordingID +
              QStringLiteral(" could not count its chunks — left in place for the next launch: ") + error);
}

} // namespace orvane
