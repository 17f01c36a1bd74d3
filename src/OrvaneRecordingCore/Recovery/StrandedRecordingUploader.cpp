#include "OrvaneRecordingCore/Recovery/StrandedRecordingUploader.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Wire/InputState.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/Channel.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvanePlatform/Sleep.h"
#include "OrvaneRecordingCore/Recovery/RecoverySocket.h"
#include "OrvaneRecordingCore/Running/OfflineSpanLedger.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <exception>

namespace orvane {

namespace {
using namespace std::chrono_literals;

const QString kActive = QStringLiteral("active");
const QString kPaused = QStringLiteral("paused");
const QString kProcessing = QStringLiteral("processing");

Clock::duration secondsDuration(double seconds)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

QString wholeSeconds(double seconds)
{
    return QString::number(qint64(seconds));
}

bool takesOrProcessesAudio(const QString& status)
{
    return status == kActive || status == kPaused || status == kProcessing;
}

// A count read from the queue; `ok` is false when the read failed.
struct Count {
    bool ok = true;
    std::int64_t value = 0;
    QString error;
};

template <typename Read>
Count readCount(Read read)
{
    try {
        return Count{true, read(), {}};
    } catch (const std::exception& error) {
        return Count{false, 0, describeError(error)};
    }
}

Count pendingCount(ChunkQueueDatabase& queue, const QString& id)
{
    return readCount([&] { return queue.pendingChunkCount(id); });
}

Count strandedCount(ChunkQueueDatabase& queue, const QString& id)
{
    return readCount([&] { return queue.strandedChunkCount(id); });
}

QDateTime oldestChunkOr(ChunkQueueDatabase& queue, const QString& id, bool includeStranded, const QDateTime& fallback)
{
    try {
        if (const auto oldest = queue.oldestChunkDate(id, includeStranded))
            return *oldest;
    } catch (const std::exception&) {
    }
    return fallback;
}

qint64 millisecondsBetween(const QDateTime& start, const QDateTime& end)
{
    return std::max<qint64>(0, start.msecsTo(end));
}

enum class StatusDecision { ingestClosed, pastDeadline, processing, open };

StatusDecision decide(const QString& status, const QDateTime& rowTime, const QDateTime& deadline)
{
    if (!takesOrProcessesAudio(status))
        return StatusDecision::ingestClosed;
    if (rowTime >= deadline)
        return StatusDecision::pastDeadline;
    if (status == kProcessing)
        return StatusDecision::processing;
    return StatusDecision::open;
}

// What one poll of a confirmation wait concluded.
enum class Verdict { none, confirmed, refused };

Verdict judgeResumed(const QString& status)
{
    if (status == kPaused)
        return Verdict::none;
    return status == kActive ? Verdict::confirmed : Verdict::refused;
}

Verdict judgeFinalized(const QString& status)
{
    return takesOrProcessesAudio(status) ? Verdict::none : Verdict::confirmed;
}

QCoro::Task<void> postSpan(DravikClient& client, QString recordingID, OfflineSpanBody span)
{
    try {
        co_await client.reportOfflineSpan(std::move(recordingID), std::move(span));
    } catch (...) {
    }
}

// What asking the back-end for an input's state gave; `gone` is its 404.
struct StateLookup {
    InputState state;
    bool answered = false;
    bool gone = false;
    QString failure;
};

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

QCoro::Task<StrandedRecordingUploader::Outcome> ready(StrandedRecordingUploader::Outcome outcome)
{
    co_return outcome;
}

// False once the stream has ended, the owner is gone or the run let go.
bool deliver(std::optional<OrvaneSocketEvent>&& event, const QPointer<StrandedRecordingUploader>& self,
             const CancellationToken& token, const std::function<void(const OrvaneSocketEvent&)>& handle)
{
    if (!event || !self || token.isCancelled())
        return false;
    handle(*event);
    return true;
}

// The event stays a temporary of one full expression: g++ 12 has destroyed
// optionals held as coroutine locals across an early return twice.
QCoro::Task<void> pumpEvents(QPointer<StrandedRecordingUploader> self, Channel<OrvaneSocketEvent> events, CancellationToken token,
                             std::function<void(const OrvaneSocketEvent&)> handle)
{
    bool more = true;
    while (more) {
        try {
            more = deliver(co_await events.next(token), self, token, handle);
        } catch (const CancelledError&) {
            more = false;
        }
    }
}
} // namespace

StrandedRecordingUploader::Outcome& StrandedRecordingUploader::Outcome::operator+=(const Outcome& other)
{
    replayed += other.replayed;
    finalized += other.finalized;
    preserved += other.preserved;
    deleted += other.deleted;
    return *this;
}

StrandedRecordingUploader::StrandedRecordingUploader(DravikClient& client, MakeSocket makeSocket, TokenProvider tokenProvider,
                                                     Clock& now, Log log, ReportSpan reportSpan, Clock& sleepClock,
                                                     QObject* parent)
    : QObject(parent),
      m_client(client),
      m_makeSocket(std::move(makeSocket)),
      m_tokenProvider(std::move(tokenProvider)),
      m_now(now),
      m_log(std::move(log)),
      m_reportSpan(std::move(reportSpan)),
      m_sleepClock(sleepClock),
      m_isStillValid([] { return true; })
{
}

StrandedRecordingUploader::~StrandedRecordingUploader()
{
    if (m_eventPump)
        m_eventPump->cancel();
}

void StrandedRecordingUploader::log(const QString& line) const
{
    if (m_log)
        m_log(line);
}

QDateTime StrandedRecordingUploader::wallNow() const
{
    return SystemClock::toDateTime(m_now.now());
}

QCoro::Task<void> StrandedRecordingUploader::pause(Clock::duration duration)
{
    try {
        co_await sleep(m_sleepClock, duration);
    } catch (const CancelledError&) {
    }
}

// The run's entry decides outside any coroutine frame; the loop itself gets
// plain values only (g++ 12 has destroyed optionals held across coroutine
// returns twice).
QCoro::Task<StrandedRecordingUploader::Outcome> StrandedRecordingUploader::recover(std::shared_ptr<ChunkQueueDatabase> queue,
                                                                                   std::optional<QString> activeRecordingID,
                                                                                   std::function<bool()> isStillValid)
{
    if (m_isRunning) {
        log(QStringLiteral("recovery: already running — this call is a no-op"));
        return ready(Outcome{});
    }
    if (!queue)
        return ready(Outcome{});
    m_isRunning = true;
    m_isStillValid = isStillValid ? std::move(isStillValid) : std::function<bool()>([] { return true; });
    m_currentQueue = queue;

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
    return runLoop(std::move(queue), std::move(rows), activeRecordingID.has_value(), activeRecordingID.value_or(QString()));
}

void StrandedRecordingUploader::endRun()
{
    m_currentQueue.reset();
    m_isRunning = false;
    m_isStillValid = [] { return true; };
}

QCoro::Task<StrandedRecordingUploader::Outcome> StrandedRecordingUploader::runLoop(std::shared_ptr<ChunkQueueDatabase> queue,
                                                                                   QList<QueuedRecordingRow> rows, bool hasActive,
                                                                                   QString activeID)
{
    const QPointer<StrandedRecordingUploader> self(this);
    log(QStringLiteral("recovery: %1 queued recording(s) to consider").arg(rows.size()));
    Outcome totals;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QueuedRecordingRow& row = rows.at(i);
        if (hasActive && activeID == row.recordingID) {
            log(QStringLiteral("recovery: rec=") + row.recordingID +
                QStringLiteral(" skipped — the coordinator is recording it"));
        } else {
            const Outcome outcome = co_await recoverRow(row, queue);
            if (!self)
                co_return Outcome(totals);
            totals += outcome;
        }
        if (m_abortRun) {
            log(QStringLiteral("recovery: run stopped early — %1 recording(s) wait for the next launch")
                    .arg(rows.size() - i - 1));
            break;
        }
    }
    teardown();
    log(QStringLiteral("recovery: done — replayed=%1 finalized=%2 preserved=%3 deleted=%4")
            .arg(QString::number(totals.replayed), QString::number(totals.finalized), QString::number(totals.preserved),
                 QString::number(totals.deleted)));
    endRun();
    co_return Outcome(totals);
}

QCoro::Task<StrandedRecordingUploader::Outcome> StrandedRecordingUploader::recoverRow(QueuedRecordingRow row,
                                                                                      std::shared_ptr<ChunkQueueDatabase> queue)
{
    const QPointer<StrandedRecordingUploader> self(this);
    const QString id = row.recordingID;
    const QDateTime rowTime = wallNow();
    QDateTime deadline = row.recoverableUntil.value_or(row.createdAt.addSecs(qint64(recoverableWindowSeconds)));

    if (row.status == QueuedRecordingStatus::stoppedPreserved)
        co_return discardIfRetentionEnded(row, *queue, rowTime, deadline);

    if (!stillValid(id))
        co_return Outcome{};

    const StateLookup lookup = co_await lookUpState(m_client, id);
    if (!self)
        co_return Outcome{};
    if (!lookup.answered)
        co_return settleWithoutState(row, *queue, lookup.gone, lookup.failure, rowTime, deadline);

    const InputState& state = lookup.state;
    deadline = refreshedDeadline(row, *queue, rowTime, deadline, state);
    switch (decide(state.status, rowTime, deadline)) {
    case StatusDecision::ingestClosed:
        log(QStringLiteral("recovery: rec=") + id + QStringLiteral(" server status=") + state.status +
            QStringLiteral(" — ingest closed, ") + chunkSummary(*queue, id));
        co_return settleExpired(row, *queue);
    case StatusDecision::pastDeadline:
        log(QStringLiteral("recovery: rec=") + id + QStringLiteral(" past its recoverable deadline — ") +
            chunkSummary(*queue, id));
        co_return settleExpired(row, *queue);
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

StrandedRecordingUploader::Outcome StrandedRecordingUploader::settleWithoutState(const QueuedRecordingRow& row,
                                                                                 ChunkQueueDatabase& queue, bool gone,
                                                                                 const QString& failure, const QDateTime& rowTime,
                                                                                 const QDateTime& deadline)
{
    const QString& id = row.recordingID;
    if (gone) {
        log(QStringLiteral("recovery: rec=") + id + QStringLiteral(" deleted server-side — dropping ") +
            chunkSummary(queue, id));
        Outcome outcome;
        outcome.deleted = removeRow(row, queue) ? 1 : 0;
        return outcome;
    }
    log(QStringLiteral("recovery: rec=") + id + QStringLiteral(" state lookup failed: ") + failure);
    if (rowTime >= deadline) {
        log(QStringLiteral("recovery: rec=") + id + QStringLiteral(" past its recoverable deadline — ") +
            chunkSummary(queue, id));
        return settleExpired(row, queue);
    }
    log(QStringLiteral("recovery: rec=") + id +
        QStringLiteral(" left in place — server state unknown, still inside the deadline"));
    return Outcome{};
}

StrandedRecordingUploader::Outcome StrandedRecordingUploader::discardIfRetentionEnded(const QueuedRecordingRow& row,
                                                                                      ChunkQueueDatabase& queue,
                                                                                      const QDateTime& rowTime,
                                                                                      const QDateTime& deadline)
{
    Outcome outcome;
    if (rowTime <= deadline.addSecs(qint64(preservedRetentionSeconds)))
        return outcome;
    log(QStringLiteral("queue discard: rec=") + row.recordingID + QLatin1Char(' ') + chunkSummary(queue, row.recordingID));
    reportPreservedSpan(row, queue);
    outcome.deleted = removeRow(row, queue) ? 1 : 0;
    return outcome;
}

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
        return deadline;
    }
    return refreshed;
}

void StrandedRecordingUploader::logUnreadable(const QString& recordingID, const QString& error)
{
    log(QStringLiteral("recovery: rec=") + recordingID +
        QStringLiteral(" could not count its chunks — left in place for the next launch: ") + error);
}

StrandedRecordingUploader::Outcome StrandedRecordingUploader::settleExpired(const QueuedRecordingRow& row,
                                                                            ChunkQueueDatabase& queue)
{
    Outcome outcome;
    const Count pending = pendingCount(queue, row.recordingID);
    const Count stranded = strandedCount(queue, row.recordingID);
    // Removal deletes the audio for good: only counts that were really read
    // may lead to it.
    if (!pending.ok || !stranded.ok) {
        logUnreadable(row.recordingID, pending.ok ? stranded.error : pending.error);
        return outcome;
    }
    if (pending.value == 0 && stranded.value == 0)
        outcome.deleted = removeRow(row, queue) ? 1 : 0;
    else
        outcome.preserved = preserveRow(row, queue) ? 1 : 0;
    return outcome;
}

StrandedRecordingUploader::Outcome StrandedRecordingUploader::settleRemainder(const QueuedRecordingRow& row,
                                                                              ChunkQueueDatabase& queue)
{
    Outcome outcome;
    const Count stranded = strandedCount(queue, row.recordingID);
    if (!stranded.ok) {
        logUnreadable(row.recordingID, stranded.error);
        return outcome;
    }
    if (stranded.value > 0) {
        log(QStringLiteral("recovery: rec=%1 keeping %2 stranded chunk(s) for salvage")
                .arg(row.recordingID, QString::number(stranded.value)));
        outcome.preserved = preserveRow(row, queue) ? 1 : 0;
    } else {
        outcome.deleted = removeRow(row, queue) ? 1 : 0;
    }
    return outcome;
}

StrandedRecordingUploader::Outcome StrandedRecordingUploader::settleAfterStopWithoutTail(const QueuedRecordingRow& row,
                                                                                         ChunkQueueDatabase& queue)
{
    Outcome outcome;
    outcome.finalized = 1;
    const Count pending = pendingCount(queue, row.recordingID);
    const Count stranded = strandedCount(queue, row.recordingID);
    if (!pending.ok || !stranded.ok) {
        logUnreadable(row.recordingID, pending.ok ? stranded.error : pending.error);
        return outcome;
    }
    if (pending.value > 0 || stranded.value > 0)
        outcome.preserved = preserveRow(row, queue) ? 1 : 0;
    else
        outcome.deleted = removeRow(row, queue) ? 1 : 0;
    return outcome;
}

QCoro::Task<StrandedRecordingUploader::Outcome> StrandedRecordingUploader::recoverOpen(QueuedRecordingRow row,
                                                                                       std::shared_ptr<ChunkQueueDatabase> queue,
                                                                                       QString serverStatus, QDateTime rowTime)
{
    const QPointer<StrandedRecordingUploader> self(this);
    const QString id = row.recordingID;
    const Count pendingRead = pendingCount(*queue, id);
    if (!pendingRead.ok) {
        logUnreadable(id, pendingRead.error);
        co_return Outcome{};
    }
    const std::int64_t pending = pendingRead.value;
    const bool owesStop = row.status == QueuedRecordingStatus::pendingFinalize;
    if (pending == 0 && !owesStop)
        co_return co_await settleAbandoned(row, queue, serverStatus);

    const std::shared_ptr<RecoverySocket> socket = co_await ensureSocket();
    if (!self)
        co_return Outcome{};
    if (!socket) {
        log(QStringLiteral("recovery: rec=") + id + QStringLiteral(" left in place — no recovery socket this launch"));
        co_return Outcome{};
    }

    // A paused input still takes audio and keeps one copy per chunk
    // address, so the backlog goes in whether or not the resume came through.
    if (serverStatus == kPaused) {
        const bool resumed = co_await pushResumeIfOwed(row, queue, socket);
        if (!self)
            co_return Outcome{};
        if (resumed)
            serverStatus = kActive;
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
        co_await pause(50ms);
        if (!self)
            co_return Outcome{};
        m_currentSender = std::make_unique<DurableChunkSender>(id, queue, socket, replayByteLimit, std::function<void()>(), m_log,
                                                               replayProbeTimeout, m_now, m_sleepClock);
        const QDateTime spanStart = oldestChunkOr(*queue, id, false, rowTime);
        const Clock::duration replayStart = m_now.now();
        socket->join(id);
        log(QStringLiteral("recovery: rec=%1 replaying %2 pending chunk(s)").arg(id, QString::number(pending)));
        m_currentSender->replayAfterConnect();
        const double timeout = drainTimeoutOverride.value_or(std::max(30.0, double(pending) / 10.0));
        const DrainReport drained = co_await m_currentSender->drain(timeout);
        if (!self)
            co_return Outcome{};
        const std::int64_t queued = m_currentSender ? m_currentSender->queuedChunkCount() : 0;
        if (!drained.drained || queued >= 1)
            co_return co_await abandonReplay(row, queue, socket, drained, timeout, queued);
        report(id, replayedSpan(spanStart, pending, replayStart));
        m_currentSender.reset();
        result.replayed = 1;
    }

    if (owesStop) {
        socket->stop(id, row.userNotes);
        const bool confirmed = co_await awaitFinalizeConfirmation(id);
        if (!self || !confirmed)
            co_return Outcome(result);
        result.finalized = 1;
        result += settleRemainder(row, *queue);
        co_return Outcome(result);
    }
    const Outcome settled = co_await settleAbandoned(row, queue, serverStatus);
    if (!self)
        co_return Outcome{};
    result += settled;
    co_return Outcome(result);
}

OfflineSpanBody StrandedRecordingUploader::replayedSpan(const QDateTime& spanStart, std::int64_t pending,
                                                        Clock::duration replayStart) const
{
    OfflineSpanBody span;
    span.offlineStartedAt = spanStart;
    span.offlineEndedAt = wallNow();
    span.offlineDurationMs = millisecondsBetween(span.offlineStartedAt, span.offlineEndedAt);
    span.outcome = QStringLiteral("replayed");
    span.trigger = QStringLiteral("socket_disconnect");
    span.chunksBuffered = pending;
    span.chunksReplayed = m_currentSender ? m_currentSender->replayedChunkTotal() : 0;
    span.replayDurationMs =
        std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(m_now.now() - replayStart).count());
    return span;
}

// The backlog did not all go in. A stop the row owes goes out without the
// tail only when the connected server took none of it; the rest stays queued.
QCoro::Task<StrandedRecordingUploader::Outcome> StrandedRecordingUploader::abandonReplay(
    QueuedRecordingRow row, std::shared_ptr<ChunkQueueDatabase> queue, std::shared_ptr<RecoverySocket> socket, DrainReport drained,
    double timeout, std::int64_t queued)
{
    const QPointer<StrandedRecordingUploader> self(this);
    const QString id = row.recordingID;
    const bool owesStop = row.status == QueuedRecordingStatus::pendingFinalize;
    // Chunks the replay could not read were never sent: the drain did
    // not wait for them, and no late ack can come for them.
    const bool unreadable = m_currentSender && m_currentSender->backlogUnreadable();
    m_currentSender.reset();
    Outcome stopped;
    if (owesStop && m_socketConnected && !drained.drained && drained.delivered <= 0) {
        const QString reason =
            unreadable ? QStringLiteral("%1 chunk(s) could not be read from the queue").arg(QString::number(queued))
                       : QStringLiteral("%1 chunk(s) unacked and none delivered in %2 s")
                             .arg(QString::number(queued), wholeSeconds(timeout));
        stopped = co_await stopWithoutTail(row, queue, socket, reason);
        if (!self)
            co_return Outcome{};
    }
    if (unreadable) {
        log(QStringLiteral("recovery: rec=%1 %2 chunk(s) could not be read from the queue — not waiting for "
                           "them; they stay on disk")
                .arg(id, QString::number(queued)));
    } else {
        logDrainTimeout(id, timeout, queued);
    }
    co_return Outcome(stopped);
}

// An `active` row that no live recording owns belongs to a recording that
// ended without a stop or a pause reaching the server: a crash, a kill, a
// quit whose pause got no answer. Left as it is, the server would show it
// recording for ever; paused, the user is offered to finish or resume it.
// The row stays when the pause fails, so that the next run tries again.
QCoro::Task<StrandedRecordingUploader::Outcome>
StrandedRecordingUploader::settleAbandoned(QueuedRecordingRow row, std::shared_ptr<ChunkQueueDatabase> queue, QString serverStatus)
{
    const QPointer<StrandedRecordingUploader> self(this);
    const QString id = row.recordingID;
    if (row.status == QueuedRecordingStatus::active && serverStatus == kActive) {
        if (!stillValid(id))
            co_return Outcome{};
        log(QStringLiteral("recovery: rec=") + id +
            QStringLiteral(" is still recording on the server but nothing records it here — pausing it so that it can "
                           "be finished or resumed"));
        bool failed = false;
        QString failure;
        try {
            co_await m_client.pauseInput(id);
        } catch (const DravikClient::APIError& error) {
            // An input the server no longer has needs no pause.
            failed = error.kind() != DravikClient::APIError::Kind::http || error.status() != 404;
            failure = error.description();
        } catch (const std::exception& error) {
            failed = true;
            failure = describeError(error);
        }
        if (!self)
            co_return Outcome{};
        if (failed) {
            log(QStringLiteral("recovery: rec=") + id + QStringLiteral(" could not be paused — left in place for the next run: ") +
                failure);
            co_return Outcome{};
        }
    }
    co_return settleRemainder(row, *queue);
}

void StrandedRecordingUploader::logDrainTimeout(const QString& recordingID, double timeout, std::int64_t queued)
{
    QString line = QStringLiteral("recovery: rec=%1 drain timed out after %2 s with %3 chunk(s) unacked — tail kept on disk; ")
                       .arg(recordingID, wholeSeconds(timeout), QString::number(queued));
    if (m_sawRecordingIDAck) {
        line += QStringLiteral("continuing (acks carry recording_id)");
    } else {
        line += QStringLiteral("run ends (acks carry no recording_id, late acks are unattributable)");
        m_abortRun = true;
    }
    log(line);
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
        QStringLiteral(" — delivering the pending stop without the tail and keeping ") + chunkSummary(*queue, id));
    socket->stop(id, row.userNotes);
    const bool confirmed = co_await awaitFinalizeConfirmation(id);
    if (!self || !confirmed)
        co_return Outcome{};
    co_return settleAfterStopWithoutTail(row, *queue);
}

bool StrandedRecordingUploader::stillValid(const QString& recordingID)
{
    if (m_isStillValid())
        return true;
    m_abortRun = true;
    log(QStringLiteral("recovery aborted: active org changed mid-run (rec=") + recordingID + QStringLiteral(" left in place)"));
    return false;
}

bool StrandedRecordingUploader::removeRow(const QueuedRecordingRow& row, ChunkQueueDatabase& queue)
{
    if (!stillValid(row.recordingID))
        return false;
    try {
        queue.deleteRecording(row.recordingID);
    } catch (const std::exception& error) {
        log(QStringLiteral("recovery: rec=") + row.recordingID + QStringLiteral(" could not be removed from the queue: ") +
            describeError(error));
        return false;
    }
    return true;
}

bool StrandedRecordingUploader::preserveRow(const QueuedRecordingRow& row, ChunkQueueDatabase& queue)
{
    if (!stillValid(row.recordingID))
        return false;
    try {
        queue.setStatus(row.recordingID, QueuedRecordingStatus::stoppedPreserved, row.userNotes, wallNow());
    } catch (const std::exception& error) {
        log(QStringLiteral("recovery: rec=") + row.recordingID + QStringLiteral(" could not mark stopped_preserved: ") +
            describeError(error));
        return false;
    }
    reportPreservedSpan(row, queue);
    return true;
}

QString StrandedRecordingUploader::chunkSummary(ChunkQueueDatabase& queue, const QString& recordingID)
{
    const std::int64_t pending = pendingCount(queue, recordingID).value;
    const std::int64_t stranded = strandedCount(queue, recordingID).value;
    const std::int64_t pendingBytes = readCount([&] { return queue.pendingByteCount(recordingID); }).value;
    const std::int64_t strandedBytes = readCount([&] { return queue.strandedByteCount(recordingID); }).value;
    return QStringLiteral("chunks=%1 bytes=%2 stranded=%3")
        .arg(QString::number(pending + stranded), QString::number(pendingBytes + strandedBytes), QString::number(stranded));
}

void StrandedRecordingUploader::reportPreservedSpan(const QueuedRecordingRow& row, ChunkQueueDatabase& queue)
{
    const QDateTime end = wallNow();
    report(row.recordingID, OfflineSpanLedger::preservedBody(oldestChunkOr(queue, row.recordingID, true, end), end,
                                                             pendingCount(queue, row.recordingID).value +
                                                                 strandedCount(queue, row.recordingID).value));
}

void StrandedRecordingUploader::report(const QString& recordingID, const OfflineSpanBody& span)
{
    if (m_reportSpan) {
        m_reportSpan(recordingID, span);
        return;
    }
    postSpan(m_client, recordingID, span);
}

void StrandedRecordingUploader::teardown()
{
    m_currentSender.reset();
    m_currentQueue.reset();
    if (m_eventPump) {
        m_eventPump->cancel();
        m_eventPump.reset();
    }
    if (m_socket) {
        m_socket->disconnect();
        m_socket.reset();
    }
    m_socketConnected = false;
    m_connectFailed = false;
    m_abortRun = false;
    m_sawRecordingIDAck = false;
}

QCoro::Task<std::shared_ptr<RecoverySocket>> StrandedRecordingUploader::ensureSocket()
{
    const QPointer<StrandedRecordingUploader> self(this);
    if (m_socket && m_socketConnected)
        co_return std::shared_ptr<RecoverySocket>(m_socket);
    if (m_connectFailed)
        co_return std::shared_ptr<RecoverySocket>();

    QString token;
    bool haveToken = false;
    QString failure;
    try {
        token = co_await m_tokenProvider();
        haveToken = true;
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    if (!self)
        co_return std::shared_ptr<RecoverySocket>();
    if (!haveToken) {
        m_connectFailed = true;
        log(QStringLiteral("recovery: no access token — every replay is deferred to the next launch: ") + failure);
        co_return std::shared_ptr<RecoverySocket>();
    }
    if (!m_socket && m_makeSocket)
        m_socket = m_makeSocket();
    if (!m_socket) {
        m_connectFailed = true;
        co_return std::shared_ptr<RecoverySocket>();
    }
    if (!m_eventPump)
        startEventPump(m_socket);
    const std::shared_ptr<RecoverySocket> socket = m_socket;
    socket->connect(token);
    const Clock::duration deadline = m_now.now() + secondsDuration(connectTimeout);
    for (;;) {
        if (m_socketConnected)
            co_return std::shared_ptr<RecoverySocket>(socket);
        if (m_now.now() >= deadline) {
            m_connectFailed = true;
            log(QStringLiteral("recovery: socket did not connect within ") + wholeSeconds(connectTimeout) +
                QStringLiteral(" s — replays deferred to the next launch"));
            co_return std::shared_ptr<RecoverySocket>();
        }
        co_await pause(20ms);
        if (!self)
            co_return std::shared_ptr<RecoverySocket>();
    }
}

void StrandedRecordingUploader::startEventPump(const std::shared_ptr<RecoverySocket>& socket)
{
    const CancellationToken token;
    m_eventPump = token;
    const QPointer<StrandedRecordingUploader> self(this);
    pumpEvents(self, socket->events(), token, [self](const OrvaneSocketEvent& event) {
        if (self)
            self->handle(event);
    });
}

void StrandedRecordingUploader::handle(const OrvaneSocketEvent& event)
{
    if (event.as<OrvaneSocketEvent::Connected>()) {
        m_socketConnected = true;
        if (m_currentSender)
            m_currentSender->replayAfterConnect();
    } else if (const auto* disconnected = event.as<OrvaneSocketEvent::Disconnected>()) {
        m_socketConnected = false;
        log(QStringLiteral("recovery: socket disconnected (") + disconnected->reason + QLatin1Char(')'));
    } else if (const auto* ack = event.as<OrvaneSocketEvent::Ack>()) {
        attributeAck(ack->delivery);
    } else if (const auto* mismatch = event.as<OrvaneSocketEvent::SegmentMismatch>()) {
        attributeRejection(mismatch->rejection);
    } else if (const auto* clientError = event.as<OrvaneSocketEvent::ClientError>()) {
        log(QStringLiteral("recovery: socket error: ") + clientError->message);
    } else if (const auto* serverError = event.as<OrvaneSocketEvent::ServerError>()) {
        log(QStringLiteral("recovery: server error: ") + serverError->message);
        if (m_currentSender)
            m_currentSender->noteReplayRefused();
    }
}

void StrandedRecordingUploader::attributeAck(const AckDelivery& ack)
{
    if (!ack.recordingID) {
        if (m_sawRecordingIDAck) {
            log(QStringLiteral("recovery: dropping an unattributed ack — this run relies on recording_id attribution"));
            return;
        }
        if (m_currentSender)
            m_currentSender->handleAck(ack);
        return;
    }
    m_sawRecordingIDAck = true;
    if (m_currentSender && m_currentSender->recordingID() == *ack.recordingID) {
        m_currentSender->handleAck(ack);
        return;
    }
    // A late ack without a whole chunk address would name chunk 0 of
    // segment 0; it deletes nothing.
    if (!m_currentQueue || !ack.hasChunkAddress || !ack.stored.value_or(true))
        return;
    try {
        m_currentQueue->deleteChunk(*ack.recordingID, ack.segmentNumber, ack.chunkNumber);
    } catch (const std::exception&) {
    }
}

void StrandedRecordingUploader::attributeRejection(const SegmentRejection& rejection)
{
    if (!rejection.recordingID) {
        if (m_sawRecordingIDAck) {
            log(QStringLiteral("recovery: dropping an unattributed rejection — this run relies on recording_id attribution"));
            return;
        }
        if (m_currentSender)
            m_currentSender->handleRejection(rejection);
        return;
    }
    m_sawRecordingIDAck = true;
    if (m_currentSender && m_currentSender->recordingID() == *rejection.recordingID) {
        m_currentSender->handleRejection(rejection);
        return;
    }
    applyLateRejection(rejection, *rejection.recordingID);
}

void StrandedRecordingUploader::applyLateRejection(const SegmentRejection& rejection, const QString& recordingID)
{
    using Remedy = SegmentRejection::Remedy;
    const Remedy remedy = rejection.remedy();
    if (!m_currentQueue || remedy == Remedy::keepQueue)
        return;
    ChunkQueueDatabase& queue = *m_currentQueue;
    const std::int64_t server = rejection.serverCurrentSegment;
    try {
        if (remedy == Remedy::readdressPending) {
            const std::int64_t moved = queue.readdressPending(recordingID, server);
            if (moved > 0) {
                log(QStringLiteral("recovery: rec=%1 was ahead of the server — re-addressed %2 chunk%3 onto segment %4")
                        .arg(recordingID, QString::number(moved), moved == 1 ? QString() : QStringLiteral("s"),
                             QString::number(server)));
            }
        } else if (remedy == Remedy::deleteChunk) {
            queue.deleteChunk(recordingID, rejection.segmentNumber, rejection.chunkNumber);
        } else if (remedy == Remedy::strandChunk) {
            queue.strandChunk(recordingID, rejection.segmentNumber, rejection.chunkNumber);
        } else {
            queue.strandChunks(recordingID, rejection.chunkNumber, server);
        }
    } catch (const std::exception& error) {
        log(QStringLiteral("recovery: rec=") + recordingID + QStringLiteral(" could not apply a late rejection: ") +
            describeError(error));
    }
}

QCoro::Task<bool> StrandedRecordingUploader::pushResumeIfOwed(QueuedRecordingRow row, std::shared_ptr<ChunkQueueDatabase> queue,
                                                              std::shared_ptr<RecoverySocket> socket)
{
    const QPointer<StrandedRecordingUploader> self(this);
    const QString id = row.recordingID;
    if (!row.resumePending) {
        log(QStringLiteral("recovery: rec=") + id +
            QStringLiteral(" server holds it paused and no resume is owed — replaying ") + chunkSummary(*queue, id) +
            QStringLiteral(" into the paused input"));
        co_return false;
    }
    log(QStringLiteral("recovery: rec=") + id + QStringLiteral(" pushing the undelivered resume before replaying"));
    socket->resume(id);
    const bool resumed = co_await awaitResumed(id);
    if (!self)
        co_return false;
    if (!resumed) {
        log(QStringLiteral("recovery: rec=") + id +
            QStringLiteral(" still paused after the resume — replaying into the paused input; the marker stays set for "
                           "the next launch"));
        co_return false;
    }
    try {
        queue->setResumePending(id, false);
    } catch (const std::exception& error) {
        log(QStringLiteral("recovery: rec=") + id + QStringLiteral(" could not clear the resume marker: ") +
            describeError(error));
    }
    co_return true;
}

QCoro::Task<bool> StrandedRecordingUploader::awaitResumed(QString recordingID)
{
    return awaitConfirmation(std::move(recordingID), false);
}

QCoro::Task<bool> StrandedRecordingUploader::awaitFinalizeConfirmation(QString recordingID)
{
    return awaitConfirmation(std::move(recordingID), true);
}

QCoro::Task<bool> StrandedRecordingUploader::awaitConfirmation(QString recordingID, bool finalize)
{
    const QPointer<StrandedRecordingUploader> self(this);
    const Clock::duration deadline = m_now.now() + secondsDuration(stopConfirmationTimeout);
    for (;;) {
        if (!stillValid(recordingID))
            co_return false;
        Verdict verdict = Verdict::none;
        try {
            const InputState state = co_await m_client.fetchInputState(recordingID);
            verdict = finalize ? judgeFinalized(state.status) : judgeResumed(state.status);
            if (finalize && verdict == Verdict::confirmed && self) {
                log(QStringLiteral("recovery: rec=") + recordingID + QStringLiteral(" finalize confirmed (server status=") +
                    state.status + QLatin1Char(')'));
            }
        } catch (const DravikClient::APIError& error) {
            if (finalize && error.kind() == DravikClient::APIError::Kind::http && error.status() == 404) {
                verdict = Verdict::confirmed;
                if (self) {
                    log(QStringLiteral("recovery: rec=") + recordingID +
                        QStringLiteral(" disappeared while finalizing — treating it as done"));
                }
            }
        } catch (const std::exception&) {
        }
        if (!self)
            co_return false;
        if (verdict != Verdict::none)
            co_return verdict == Verdict::confirmed;
        if (m_now.now() >= deadline) {
            if (finalize) {
                log(QStringLiteral("recovery: rec=") + recordingID + QStringLiteral(" finalize not confirmed within ") +
                    wholeSeconds(stopConfirmationTimeout) +
                    QStringLiteral(" s — keeping the row so the next launch retries the stop"));
            }
            co_return false;
        }
        co_await pause(200ms);
        if (!self)
            co_return false;
    }
}

} // namespace orvane
