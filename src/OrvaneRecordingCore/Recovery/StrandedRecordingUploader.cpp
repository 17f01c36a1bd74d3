/*
 * Works through the queued recordings one at a time, asks the back-end for each input's state, and
 * decides whether to replay, stop, settle or leave the row. An open input goes through replay over
 * the run's shared socket, then its owed stop or a pause, then local cleanup; closed and expired
 * ones go straight to cleanup. The run object, the running flag and the replayer's queue are
 * shared by the whole run, so they are set up before the first row and released by endRun. Steps
 * that cannot be confirmed mostly return an empty outcome, which leaves the row for a later
 * launch. Each row's outcome is added to the totals logged at the end.
 */
#include "OrvaneRecordingCore/Recovery/StrandedRecordingUploader.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Wire/InputState.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvaneRecordingCore/Recovery/RecoveryInputStatus.h"
#include "OrvaneRecordingCore/Recovery/RecoverySocket.h"
#include "OrvaneRecordingCore/Recovery/StrandedChunkCounts.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <exception>

namespace orvane {

namespace {
using namespace std::chrono_literals;

// The verdict on an answered lookup. Only open leads on to the socket; processing leaves the row
// untouched, and the other two hand it to cleanup.
enum class StatusDecision { ingestClosed, pastDeadline, processing, open };

// The order of the tests matters. A closed input is reported as closed even after its deadline,
// and a deadline that has passed outranks processing, so a row is not kept waiting for
// transcription beyond it. The deadline itself counts as passed: rowTime equal to deadline gives
// pastDeadline.
StatusDecision decide(const QString& status, const QDateTime& rowTime, const QDateTime& deadline)
{
    if (!RecoveryInputStatus::takesOrProcessesAudio(status))
        return StatusDecision::ingestClosed;
    if (rowTime >= deadline)
        return StatusDecision::pastDeadline;
    if (status == RecoveryInputStatus::processing)
        return StatusDecision::processing;
    return StatusDecision::open;
}

// What asking the back-end for an input's state gave; `gone` is its 404.
struct StateLookup {
    // Meaningful only when answered is true; otherwise it keeps its default value.
    InputState state;
    bool answered = false;
    // Set only together with answered being false, so callers test answered first and then tell a
    // deleted input from a failed request.
    bool gone = false;
    QString failure;
};

// Turns the client's exceptions into plain values, so the caller can branch on the result without
// a try block around its own co_await.
QCoro::Task<StateLookup> lookUpState(DravikClient& client, QString recordingID)
{
    StateLookup lookup;
    try {
        lookup.state = co_await client.fetchInputState(recordingID);
        lookup.answered = true;
    } catch (const DravikClient::APIError& error) {
        lookup.gone = error.kind() == DravikClient::APIError::Kind::http && error.status() == 404;
        lookup.failure = error.description();
    } catch (const std::exception& error) {
        lookup.failure = describeError(error);
    }
    co_return lookup;
}

// Wraps a known outcome in a finished task, which lets recover return early without being a
// coroutine.
QCoro::Task<StrandedRecordingUploader::Outcome> ready(StrandedRecordingUploader::Outcome outcome)
{
    co_return outcome;
}

// Counts one row as deleted or preserved. Any other way of settling gives zeros in both, so the
// row does not show in the totals.
StrandedRecordingUploader::Outcome counted(StrandedRowCleanup::Settled settled)
{
    StrandedRecordingUploader::Outcome outcome;
    outcome.deleted = settled == StrandedRowCleanup::Settled::removed ? 1 : 0;
    outcome.preserved = settled == StrandedRowCleanup::Settled::preserved ? 1 : 0;
    return outcome;
}
} // namespace

// The counters are independent, so one recording can raise several of them: a backlog replayed,
// its stop confirmed and its row removed adds 1 to replayed, finalized and deleted.
StrandedRecordingUploader::Outcome& StrandedRecordingUploader::Outcome::operator+=(const Outcome& other)
{
    replayed += other.replayed;
    finalized += other.finalized;
    preserved += other.preserved;
    deleted += other.deleted;
    return *this;
}

// The finisher and the replayer receive their timeouts by reference, so a value changed later is
// picked up at the next wait or connect. Spans from the replayer go through m_cleanup, which owns
// the report callback.
StrandedRecordingUploader::StrandedRecordingUploader(DravikClient& client, MakeSocket makeSocket, TokenProvider tokenProvider,
                                                     Clock& now, Log log, ReportSpan reportSpan, Clock& sleepClock,
                                                     QObject* parent)
    : QObject(parent),
      m_client(client),
      m_run(now, sleepClock, std::move(log)),
      m_cleanup(client, m_run, std::move(reportSpan)),
      m_finisher(client, m_run, stopConfirmationTimeout),
      m_replayer(
          m_run, std::move(makeSocket), std::move(tokenProvider),
          [this](const QString& recordingID, const OfflineSpanBody& span) { m_cleanup.report(recordingID, span); },
          connectTimeout)
{
}

StrandedRecordingUploader::~StrandedRecordingUploader() = default;

// The run's entry decides outside any coroutine frame; the loop itself gets
// plain values only (g++ 12 has destroyed optionals held across coroutine
// returns twice).
QCoro::Task<StrandedRecordingUploader::Outcome> StrandedRecordingUploader::recover(std::shared_ptr<ChunkQueueDatabase> queue,
                                                                                   std::optional<QString> activeRecordingID,
                                                                                   std::function<bool()> isStillValid)
{
    // Tested before anything is changed, so a second call leaves the state of the run in progress
    // alone and gets an empty outcome.
    if (m_isRunning) {
        log(QStringLiteral("recovery: already running — this call is a no-op"));
        return ready(Outcome{});
    }
    if (!queue)
        return ready(Outcome{});
    // From here on each way out has to go through endRun; otherwise the flag would stay set and
    // later calls would be refused as already running.
    m_isRunning = true;
    m_run.begin(std::move(isStillValid));
    // Passes a copy of the shared pointer, because the original is moved into runLoop below.
    m_replayer.setRunQueue(queue);

    QList<QueuedRecordingRow> rows;
    try {
        rows = queue->recordings();
    } catch (const std::exception& error) {
        log(QStringLiteral("recovery: could not read the queue — nothing recovered this launch: ") + describeError(error));
        endRun();
        return ready(Outcome{});
    }
    if (rows.isEmpty()) {
        endRun();
        return ready(Outcome{});
    }
    // The optional is split into a flag and a string, so having no active recording stays distinct
    // from an active one with an empty id.
    return runLoop(std::move(queue), std::move(rows), activeRecordingID.has_value(), activeRecordingID.value_or(QString()));
}

// Drops the replayer's hold on the queue as well as clearing the flag, so late answers of this run
// have no queue to be applied to.
void StrandedRecordingUploader::endRun()
{
    m_replayer.setRunQueue(nullptr);
    m_isRunning = false;
    m_run.end();
}

QCoro::Task<StrandedRecordingUploader::Outcome> StrandedRecordingUploader::runLoop(std::shared_ptr<ChunkQueueDatabase> queue,
                                                                                   QList<QueuedRecordingRow> rows, bool hasActive,
                                                                                   QString activeID)
{
    const QPointer<StrandedRecordingUploader> self(this);
    log(QStringLiteral("recovery: %1 queued recording(s) to consider").arg(rows.size()));
    Outcome totals;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // A reference is enough across the co_await, since rows is a by-value parameter and lives
        // in this coroutine's frame.
        const QueuedRecordingRow& row = rows.at(i);
        if (hasActive && activeID == row.recordingID) {
            log(QStringLiteral("recovery: rec=") + row.recordingID +
                QStringLiteral(" skipped — the coordinator is recording it"));
        } else {
            const Outcome outcome = co_await recoverRow(row, queue);
            // The uploader is gone, so the teardown and endRun below must be skipped as they use
            // its members; the totals so far are still returned.
            if (!self)
                co_return Outcome(totals);
            totals += outcome;
        }
        // Checked after the row rather than before, since handling a row is what can ask the run
        // to stop. With 5 rows and a stop noted at index 1, 5 - 1 - 1 = 3 recordings are logged as
        // waiting.
        if (m_run.stoppingEarly()) {
            log(QStringLiteral("recovery: run stopped early — %1 recording(s) wait for the next launch")
                    .arg(rows.size() - i - 1));
            break;
        }
    }
    // The replayer is torn down while its queue is still set; endRun releases the queue
    // afterwards. The stop request is cleared only once the loop has read it.
    m_replayer.teardown();
    m_run.clearStop();
    log(QStringLiteral("recovery: done — replayed=%1 finalized=%2 preserved=%3 deleted=%4")
            .arg(QString::number(totals.replayed), QString::number(totals.finalized), QString::number(totals.preserved),
                 QString::number(totals.deleted)));
    endRun();
    co_return Outcome(totals);
}

// Takes the row by value so that it stays valid across the suspensions.
QCoro::Task<StrandedRecordingUploader::Outcome> StrandedRecordingUploader::recoverRow(QueuedRecordingRow row,
                                                                                      std::shared_ptr<ChunkQueueDatabase> queue)
{
    const QPointer<StrandedRecordingUploader> self(this);
    const QString id = row.recordingID;
    // Read once and used for every deadline test of this row, so a slow lookup cannot change the
    // decision halfway.
    const QDateTime rowTime = m_run.wallNow();
    // A stored deadline wins; without one it is counted from the row's creation. This is the local
    // estimate, which a server answer may replace further down.
    QDateTime deadline = row.recoverableUntil.value_or(row.createdAt.addSecs(qint64(recoverableWindowSeconds)));

    // These rows are judged by age alone, before the validity check and without asking the server.
    if (row.status == QueuedRecordingStatus::stoppedPreserved)
        co_return discardIfRetentionEnded(row, *queue, rowTime, deadline);

    if (!m_run.stillValid(id))
        co_return Outcome{};

    const StateLookup lookup = co_await lookUpState(m_client, id);
    if (!self)
        co_return Outcome{};
    if (!lookup.answered)
        co_return settleWithoutState(row, *queue, lookup.gone, lookup.failure, rowTime, deadline);

    const InputState& state = lookup.state;
    // Must come before decide, so that the server's remaining time counts rather than the stored
    // deadline.
    deadline = refreshedDeadline(row, *queue, rowTime, deadline, state);
    switch (decide(state.status, rowTime, deadline)) {
    case StatusDecision::ingestClosed:
        log(QStringLiteral("recovery: rec=") + id + QStringLiteral(" server status=") + state.status +
            QStringLiteral(" — ingest closed, ") + StrandedChunkCounts::summary(*queue, id));
        co_return counted(m_cleanup.settleExpired(row, *queue));
    case StatusDecision::pastDeadline:
        log(QStringLiteral("recovery: rec=") + id + QStringLiteral(" past its recoverable deadline — ") +
            StrandedChunkCounts::summary(*queue, id));
        co_return counted(m_cleanup.settleExpired(row, *queue));
    case StatusDecision::processing:
        log(QStringLiteral("recovery: rec=") + id +
            QStringLiteral(" server status=processing — stop received, transcription in flight; keeping the row until "
                           "the server reaches a verdict"));
        co_return Outcome{};
    case StatusDecision::open:
        break;
    }
    const Outcome outcome = co_await recoverOpen(row, queue, state.status, rowTime);
    co_return Outcome(outcome);
}

// Handles a lookup that gave no state. A 404 is conclusive, so the row is removed whatever its
// deadline. Any other failure says nothing about the input, and only the locally known deadline
// can settle the row.
StrandedRecordingUploader::Outcome StrandedRecordingUploader::settleWithoutState(const QueuedRecordingRow& row,
                                                                                 ChunkQueueDatabase& queue, bool gone,
                                                                                 const QString& failure, const QDateTime& rowTime,
                                                                                 const QDateTime& deadline)
{
    const QString& id = row.recordingID;
    if (gone) {
        log(QStringLiteral("recovery: rec=") + id + QStringLiteral(" deleted server-side — dropping ") +
            StrandedChunkCounts::summary(queue, id));
        Outcome outcome;
        // Counted as deleted only if the removal succeeded.
        outcome.deleted = m_cleanup.removeRow(row, queue) ? 1 : 0;
        return outcome;
    }
    log(QStringLiteral("recovery: rec=") + id + QStringLiteral(" state lookup failed: ") + failure);
    if (rowTime >= deadline) {
        log(QStringLiteral("recovery: rec=") + id + QStringLiteral(" past its recoverable deadline — ") +
            StrandedChunkCounts::summary(queue, id));
        return counted(m_cleanup.settleExpired(row, queue));
    }
    log(QStringLiteral("recovery: rec=") + id +
        QStringLiteral(" left in place — server state unknown, still inside the deadline"));
    return Outcome{};
}

// Keeps a preserved recording for an extra period after its deadline. With a retention of 86400 s
// it is discarded once more than a full day has passed since the deadline; at exactly 86400 s it
// still stays.
StrandedRecordingUploader::Outcome StrandedRecordingUploader::discardIfRetentionEnded(const QueuedRecordingRow& row,
                                                                                      ChunkQueueDatabase& queue,
                                                                                      const QDateTime& rowTime,
                                                                                      const QDateTime& deadline)
{
    if (rowTime <= deadline.addSecs(qint64(preservedRetentionSeconds)))
        return Outcome{};
    return counted(m_cleanup.discard(row, queue));
}

// Converts the server's remaining seconds into a point in time, counted from the start of this
// row's handling. An answer of 600 puts the deadline ten minutes after rowTime; 0 puts it at
// rowTime, which decide then treats as passed.
QDateTime StrandedRecordingUploader::refreshedDeadline(const QueuedRecordingRow& row, ChunkQueueDatabase& queue,
                                                       const QDateTime& rowTime, const QDateTime& deadline,
                                                       const InputState& state)
{
    if (!state.recoverableInSeconds)
        return deadline;
    const QDateTime refreshed = rowTime.addSecs(*state.recoverableInSeconds);
    try {
        queue.setRecoverableUntil(row.recordingID, refreshed);
    } catch (const std::exception& error) {
        log(QStringLiteral("recovery: rec=") + row.recordingID + QStringLiteral(" could not store the refreshed deadline: ") +
            describeError(error));
        // If the new deadline cannot be stored, the old one is used, so this run decides by the
        // same value the queue still holds.
        return deadline;
    }
    return refreshed;
}

QCoro::Task<StrandedRecordingUploader::Outcome> StrandedRecordingUploader::recoverOpen(QueuedRecordingRow row,
                                                                                       std::shared_ptr<ChunkQueueDatabase> queue,
                                                                                       QString serverStatus, QDateTime rowTime)
{
    const QPointer<StrandedRecordingUploader> self(this);
    const QString id = row.recordingID;
    const StrandedChunkCounts::Count pendingRead = StrandedChunkCounts::pending(*queue, id);
    // A failed count must not be taken for zero pending chunks, which would send the row on to be
    // settled as abandoned. It is left alone instead.
    if (!pendingRead.ok) {
        m_cleanup.logUnreadable(id, pendingRead.error);
        co_return Outcome{};
    }
    const std::int64_t pending = pendingRead.value;
    const bool owesStop = row.status == QueuedRecordingStatus::pendingFinalize;
    // With nothing to send and no stop owed the socket is not needed, so this row can be settled
    // even when no connection is possible. A row that owes its stop goes on even with 0 chunks,
    // because the stop travels over the socket.
    if (pending == 0 && !owesStop)
        co_return co_await settleAbandoned(row, queue, serverStatus);

    const std::shared_ptr<RecoverySocket> socket = co_await m_replayer.ensureSocket();
    if (!self)
        co_return Outcome{};
    if (!socket) {
        log(QStringLiteral("recovery: rec=") + id + QStringLiteral(" left in place — no recovery socket this launch"));
        co_return Outcome{};
    }

    // A paused input still takes audio and keeps one copy per chunk
    // address, so the backlog goes in whether or not the resume came through.
    if (serverStatus == RecoveryInputStatus::paused) {
        const bool resumed = co_await m_finisher.pushResumeIfOwed(row, queue, socket);
        if (!self)
            co_return Outcome{};
        if (resumed)
            serverStatus = RecoveryInputStatus::active;
    }

    const Outcome outcome = co_await replayThenSettle(row, queue, socket, serverStatus, pending, rowTime);
    co_return Outcome(outcome);
}

// The backlog goes in first; a row that owes its stop then sends it and
// waits for the verdict, any other is settled as abandoned.
QCoro::Task<StrandedRecordingUploader::Outcome>
StrandedRecordingUploader::replayThenSettle(QueuedRecordingRow row, std::shared_ptr<ChunkQueueDatabase> queue,
                                            std::shared_ptr<RecoverySocket> socket, QString serverStatus, std::int64_t pending,
                                            QDateTime rowTime)
{
    const QPointer<StrandedRecordingUploader> self(this);
    const QString id = row.recordingID;
    const bool owesStop = row.status == QueuedRecordingStatus::pendingFinalize;
    Outcome result;
    if (pending > 0) {
        co_await m_run.pause(50ms);
        if (!self)
            co_return Outcome{};
        // The allowance grows by a second for every 10 chunks, with a floor of 30 s: 120 chunks
        // get 30 s, 600 chunks get 60 s. An override replaces the whole formula, floor included.
        const double timeout = drainTimeoutOverride.value_or(std::max(30.0, double(pending) / 10.0));
        const StrandedChunkReplayer::Result replay =
            co_await m_replayer.replay(id, queue, socket, pending, rowTime, timeout, replayByteLimit, replayProbeTimeout);
        if (!self)
            co_return Outcome{};
        if (!replay.complete)
            co_return co_await abandonReplay(row, queue, socket, replay, timeout);
        // Counts recordings, not chunks: a backlog of 600 also adds 1.
        result.replayed = 1;
    }

    if (owesStop) {
        const bool confirmed = co_await m_finisher.deliverStop(row, socket);
        // Without a confirmation the row is not settled, so the stop it owes can be sent again by
        // a later run.
        if (!self || !confirmed)
            co_return Outcome(result);
        result.finalized = 1;
        result += counted(m_cleanup.settleRemainder(row, *queue));
        co_return Outcome(result);
    }
    // The status passed on is the one known before the replay, with a confirmed resume taken into
    // account.
    const Outcome settled = co_await settleAbandoned(row, queue, serverStatus);
    if (!self)
        co_return Outcome{};
    result += settled;
    co_return Outcome(result);
}

// The backlog did not all go in. A stop the row owes goes out without the
// tail only when the connected server took none of it; the rest stays queued.
QCoro::Task<StrandedRecordingUploader::Outcome>
StrandedRecordingUploader::abandonReplay(QueuedRecordingRow row, std::shared_ptr<ChunkQueueDatabase> queue,
                                         std::shared_ptr<RecoverySocket> socket, StrandedChunkReplayer::Result replay,
                                         double timeout)
{
    const QPointer<StrandedRecordingUploader> self(this);
    const QString id = row.recordingID;
    const bool owesStop = row.status == QueuedRecordingStatus::pendingFinalize;
    const QString queued = QString::number(replay.queued);
    Outcome stopped;
    // If even one chunk was delivered, the server is taking the backlog and the rest may follow on
    // a later run, so the stop is held back. With 40 chunks queued and 0 delivered over a live
    // connection it goes out; with 1 delivered, or the connection lost, it does not.
    if (owesStop && m_replayer.isConnected() && !replay.drained.drained && replay.drained.delivered <= 0) {
        const QString reason = replay.unreadable ? QStringLiteral("%1 chunk(s) could not be read from the queue").arg(queued)
                                                 : QStringLiteral("%1 chunk(s) unacked and none delivered in %2 s")
                                                       .arg(queued, RecoveryRun::wholeSeconds(timeout));
        stopped = co_await stopWithoutTail(row, queue, socket, reason);
        if (!self)
            co_return Outcome{};
    }
    if (replay.unreadable) {
        log(QStringLiteral("recovery: rec=%1 %2 chunk(s) could not be read from the queue — not waiting for "
                           "them; they stay on disk")
                .arg(id, queued));
    } else {
        // Comes after the stop attempt, because noting a time-out may end the run.
        m_replayer.noteDrainTimeout(id, timeout, replay.queued);
    }
    // Empty unless the stop was delivered, so a replay that did not complete is not counted as
    // replayed.
    co_return Outcome(stopped);
}

QCoro::Task<StrandedRecordingUploader::Outcome>
StrandedRecordingUploader::stopWithoutTail(QueuedRecordingRow row, std::shared_ptr<ChunkQueueDatabase> queue,
                                           std::shared_ptr<RecoverySocket> socket, QString reason)
{
    const QPointer<StrandedRecordingUploader> self(this);
    const QString id = row.recordingID;
    if (row.status != QueuedRecordingStatus::pendingFinalize) {
        log(QStringLiteral("recovery: rec=") + id + QLatin1Char(' ') + reason +
            QStringLiteral(" — left in place for the next launch"));
        co_return Outcome{};
    }
    log(QStringLiteral("recovery: rec=") + id + QLatin1Char(' ') + reason +
        QStringLiteral(" — delivering the pending stop without the tail and keeping ") +
        StrandedChunkCounts::summary(*queue, id));
    const bool confirmed = co_await m_finisher.deliverStop(row, socket);
    // The chunks and the row are left as they are unless the server has confirmed the stop.
    if (!self || !confirmed)
        co_return Outcome{};
    // The cleanup result is assigned first and finalized set on top, so the row can count as both
    // finalized and preserved.
    Outcome outcome = counted(m_cleanup.settleAfterStopWithoutTail(row, *queue));
    outcome.finalized = 1;
    co_return Outcome(outcome);
}

// Settles a row that owes no stop. The input is paused first if both sides still show it
// recording, and a pause that fails leaves the row for the next run, since cleaning up here would
// lose the record of an input that is still open.
QCoro::Task<StrandedRecordingUploader::Outcome>
StrandedRecordingUploader::settleAbandoned(QueuedRecordingRow row, std::shared_ptr<ChunkQueueDatabase> queue,
                                           QString serverStatus)
{
    const QPointer<StrandedRecordingUploader> self(this);
    const bool settle = co_await m_finisher.pauseIfLeftRecording(row, serverStatus);
    if (!self || !settle)
        co_return Outcome{};
    co_return counted(m_cleanup.settleRemainder(row, *queue));
}

} // namespace orvane
