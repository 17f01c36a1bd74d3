/*
 * Replays the queued chunks of recordings, one after another, over a socket shared by the run.
 * ensureSocket() connects it and waits on a flag that the event pump sets through handle();
 * replay() then creates a sender, drains it and reports the outcome. Acks and rejections go to the
 * current sender, or straight to the run's queue when they name another recording. Coroutines here
 * hold a QPointer to the replayer and test it after each wait, before touching members.
 */
#include "OrvaneRecordingCore/Recovery/StrandedChunkReplayer.h"

#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/Channel.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvaneRecordingCore/Recovery/RecoveryRun.h"
#include "OrvaneRecordingCore/Recovery/RecoverySocket.h"
#include "OrvaneRecordingCore/Recovery/StrandedChunkCounts.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <exception>

namespace orvane {

namespace {
using namespace std::chrono_literals;

// False once the stream has ended, the owner is gone or the run let go.
bool deliver(std::optional<OrvaneSocketEvent>&& event, const QPointer<StrandedChunkReplayer>& self,
             const CancellationToken& token, const std::function<void(const OrvaneSocketEvent&)>& handle)
{
    // Tested after the wait, because the owner can vanish or the token be cancelled while an event
    // is on its way.
    if (!event || !self || token.isCancelled())
        return false;
    handle(*event);
    return true;
}

// The event stays a temporary of one full expression: g++ 12 has destroyed
// optionals held as coroutine locals across an early return twice.
QCoro::Task<void> pumpEvents(QPointer<StrandedChunkReplayer> self, Channel<OrvaneSocketEvent> events, CancellationToken token,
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

qint64 millisecondsBetween(const QDateTime& start, const QDateTime& end)
{
    // A wall clock set back between the two readings would give a negative length: from 12:00:05
    // to 12:00:02 is -3000 ms, reported as 0.
    return std::max<qint64>(0, start.msecsTo(end));
}
} // namespace

StrandedChunkReplayer::StrandedChunkReplayer(RecoveryRun& run, MakeSocket makeSocket, TokenProvider tokenProvider,
                                             ReportSpan reportSpan, const double& connectTimeout)
    : m_run(run),
      m_makeSocket(std::move(makeSocket)),
      m_tokenProvider(std::move(tokenProvider)),
      m_reportSpan(std::move(reportSpan)),
      m_connectTimeout(connectTimeout)
{
}

StrandedChunkReplayer::~StrandedChunkReplayer()
{
    // The pump is detached and can outlive this object, so it has to be told to end.
    if (m_eventPump)
        m_eventPump->cancel();
}

void StrandedChunkReplayer::teardown()
{
    m_currentSender.reset();
    m_runQueue.reset();
    // The pump is cancelled before the disconnect, so events that the disconnect raises no longer
    // reach handle().
    if (m_eventPump) {
        m_eventPump->cancel();
        m_eventPump.reset();
    }
    if (m_socket) {
        m_socket->disconnect();
        m_socket.reset();
    }
    m_socketConnected = false;
    // Clearing these lets the next socket try to connect again and learn afresh whether its
    // answers carry a recording id.
    m_connectFailed = false;
    m_sawRecordingIDAck = false;
}

QCoro::Task<std::shared_ptr<RecoverySocket>> StrandedChunkReplayer::ensureSocket()
{
    const QPointer<StrandedChunkReplayer> self(this);
    // A socket that exists but has dropped falls through: it is kept and connected again with a
    // newly fetched token.
    if (m_socket && m_socketConnected)
        co_return std::shared_ptr<RecoverySocket>(m_socket);
    // One failure holds until teardown(), so later recordings do not each sit through the same
    // timeout.
    if (m_connectFailed)
        co_return std::shared_ptr<RecoverySocket>();

    QString token;
    bool haveToken = false;
    QString failure;
    try {
        token = co_await m_tokenProvider();
        haveToken = true;
    } catch (const std::exception& error) {
        // Only the text is kept here; members may be touched no sooner than the check below, as
        // the owner may have gone during the fetch.
        failure = describeError(error);
    }
    if (!self)
        co_return std::shared_ptr<RecoverySocket>();
    if (!haveToken) {
        m_connectFailed = true;
        m_run.log(QStringLiteral("recovery: no access token — every replay is deferred to the next launch: ") + failure);
        co_return std::shared_ptr<RecoverySocket>();
    }
    if (!m_socket && m_makeSocket)
        m_socket = m_makeSocket();
    if (!m_socket) {
        m_connectFailed = true;
        co_return std::shared_ptr<RecoverySocket>();
    }
    // The pump must be reading before connect(), since only the Connected event sets the flag
    // polled below. A reconnect reuses the running pump, as events() has a single reader.
    if (!m_eventPump)
        startEventPump(m_socket);
    const std::shared_ptr<RecoverySocket> socket = m_socket;
    socket->connect(token);
    Clock& now = m_run.now();
    const Clock::duration deadline = now.now() + RecoveryRun::seconds(m_connectTimeout);
    for (;;) {
        // Tested ahead of the deadline, so a connection that arrives during the last pause still
        // counts. With a timeout of 10 s the loop makes at most about 500 pauses of 20 ms.
        if (m_socketConnected)
            co_return std::shared_ptr<RecoverySocket>(socket);
        if (now.now() >= deadline) {
            m_connectFailed = true;
            m_run.log(QStringLiteral("recovery: socket did not connect within ") + RecoveryRun::wholeSeconds(m_connectTimeout) +
                      QStringLiteral(" s — replays deferred to the next launch"));
            co_return std::shared_ptr<RecoverySocket>();
        }
        co_await m_run.pause(20ms);
        if (!self)
            co_return std::shared_ptr<RecoverySocket>();
    }
}

// Sends one recording's pending chunks and waits for the drain. The arguments are taken by value
// because they must outlive the suspension. The socket is expected to be connected already, as
// replayAfterConnect() is called here without waiting for an event.
QCoro::Task<StrandedChunkReplayer::Result>
StrandedChunkReplayer::replay(QString recordingID, std::shared_ptr<ChunkQueueDatabase> queue,
                              std::shared_ptr<RecoverySocket> socket, std::int64_t pending, QDateTime spanFallbackStart,
                              double drainTimeout, std::int64_t byteLimit, double probeTimeout)
{
    const QPointer<StrandedChunkReplayer> self(this);
    Clock& now = m_run.now();
    m_currentSender = std::make_unique<DurableChunkSender>(recordingID, queue, socket, byteLimit, std::function<void()>(),
                                                           m_run.logger(), probeTimeout, now, m_run.sleepClock());
    // Read before anything is sent, so the span starts at the oldest chunk as it stood before the
    // drain.
    const QDateTime spanStart = StrandedChunkCounts::oldestChunkOr(*queue, recordingID, false, spanFallbackStart);
    const Clock::duration replayStart = now.now();
    socket->join(recordingID);
    m_run.log(QStringLiteral("recovery: rec=%1 replaying %2 pending chunk(s)").arg(recordingID, QString::number(pending)));
    m_currentSender->replayAfterConnect();
    Result result;
    result.drained = co_await m_currentSender->drain(drainTimeout);
    if (!self)
        co_return Result(result);
    // teardown() can drop the sender while the drain is suspended, hence the null check here and
    // below.
    result.queued = m_currentSender ? m_currentSender->queuedChunkCount() : 0;
    // Both conditions are needed: a drain can succeed while unreadable chunks remain, so drained
    // with 2 still queued is not complete.
    result.complete = result.drained.drained && result.queued < 1;
    if (result.complete) {
        if (m_reportSpan)
            m_reportSpan(recordingID, replayedSpan(spanStart, pending, replayStart));
    } else {
        // Chunks the replay could not read were never sent: the drain did
        // not wait for them, and no late ack can come for them.
        result.unreadable = m_currentSender && m_currentSender->backlogUnreadable();
    }
    // From here on, an ack that names this recording takes the late route through m_runQueue.
    m_currentSender.reset();
    co_return Result(result);
}

// The offline span runs from the oldest chunk to now and so includes the replay itself. With the
// oldest chunk at 10:00:00 and a replay from 10:05:00 to 10:05:04, offlineDurationMs is 304000 and
// replayDurationMs 4000. It must be called before the sender is reset, or chunksReplayed reads 0.
OfflineSpanBody StrandedChunkReplayer::replayedSpan(const QDateTime& spanStart, std::int64_t pending,
                                                    Clock::duration replayStart) const
{
    OfflineSpanBody span;
    span.offlineStartedAt = spanStart;
    span.offlineEndedAt = m_run.wallNow();
    span.offlineDurationMs = millisecondsBetween(span.offlineStartedAt, span.offlineEndedAt);
    span.outcome = QStringLiteral("replayed");
    span.trigger = QStringLiteral("socket_disconnect");
    span.chunksBuffered = pending;
    span.chunksReplayed = m_currentSender ? m_currentSender->replayedChunkTotal() : 0;
    span.replayDurationMs =
        std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(m_run.now().now() - replayStart).count());
    return span;
}

void StrandedChunkReplayer::noteDrainTimeout(const QString& recordingID, double timeout, std::int64_t queued)
{
    QString line = QStringLiteral("recovery: rec=%1 drain timed out after %2 s with %3 chunk(s) unacked — tail kept on disk; ")
                       .arg(recordingID, RecoveryRun::wholeSeconds(timeout), QString::number(queued));
    if (m_sawRecordingIDAck) {
        line += QStringLiteral("continuing (acks carry recording_id)");
    } else {
        line += QStringLiteral("run ends (acks carry no recording_id, late acks are unattributable)");
        // Without ids, a late ack for this recording would be credited to the next recording's
        // sender, so no further one may start.
        m_run.stopEarly();
    }
    m_run.log(line);
}

void StrandedChunkReplayer::startEventPump(const std::shared_ptr<RecoverySocket>& socket)
{
    const CancellationToken token;
    // Both copies share one cancellation state, so cancelling m_eventPump stops the loop that
    // holds the other.
    m_eventPump = token;
    const QPointer<StrandedChunkReplayer> self(this);
    pumpEvents(self, socket->events(), token, [self](const OrvaneSocketEvent& event) {
        if (self)
            self->handle(event);
    });
}

void StrandedChunkReplayer::handle(const OrvaneSocketEvent& event)
{
    if (event.as<OrvaneSocketEvent::Connected>()) {
        m_socketConnected = true;
        // Covers a connection that returns in the middle of a replay; for a socket already
        // connected, replay() makes this call itself.
        if (m_currentSender)
            m_currentSender->replayAfterConnect();
    } else if (const auto* disconnected = event.as<OrvaneSocketEvent::Disconnected>()) {
        m_socketConnected = false;
        m_run.log(QStringLiteral("recovery: socket disconnected (") + disconnected->reason + QLatin1Char(')'));
    } else if (const auto* ack = event.as<OrvaneSocketEvent::Ack>()) {
        attributeAck(ack->delivery);
    } else if (const auto* mismatch = event.as<OrvaneSocketEvent::SegmentMismatch>()) {
        attributeRejection(mismatch->rejection);
    } else if (const auto* clientError = event.as<OrvaneSocketEvent::ClientError>()) {
        m_run.log(QStringLiteral("recovery: socket error: ") + clientError->message);
    } else if (const auto* serverError = event.as<OrvaneSocketEvent::ServerError>()) {
        m_run.log(QStringLiteral("recovery: server error: ") + serverError->message);
        // The error is not matched to a recording; whichever sender is current is told of the
        // refusal.
        if (m_currentSender)
            m_currentSender->noteReplayRefused();
    }
}

// Returns true when nothing is left to do, because the current sender took the answer or it was
// dropped. False means it names a recording other than the current one, so callers may then
// dereference recordingID.
template <typename Answer>
bool StrandedChunkReplayer::answerCurrent(const Answer& answer, const char* kind,
                                          void (DurableChunkSender::*handle)(const Answer&))
{
    if (!answer.recordingID) {
        // Once one answer has carried an id, one without it could belong to an earlier recording
        // and is not credited to the current sender.
        if (m_sawRecordingIDAck) {
            m_run.log(QStringLiteral("recovery: dropping an unattributed %1 — this run relies on recording_id attribution")
                          .arg(QLatin1String(kind)));
            return true;
        }
        if (m_currentSender)
            (*m_currentSender.*handle)(answer);
        return true;
    }
    // Set even when the id matches no current sender: a single such answer proves that late ones
    // can be told apart.
    m_sawRecordingIDAck = true;
    if (m_currentSender && m_currentSender->recordingID() == *answer.recordingID) {
        (*m_currentSender.*handle)(answer);
        return true;
    }
    return false;
}

void StrandedChunkReplayer::attributeAck(const AckDelivery& ack)
{
    if (answerCurrent(ack, "ack", &DurableChunkSender::handleAck))
        return;
    // A late ack without a whole chunk address would name chunk 0 of
    // segment 0; it deletes nothing.
    if (!m_runQueue || !ack.hasChunkAddress || !ack.stored.value_or(true))
        return;
    // A missing stored flag counted as stored above; only an explicit false keeps the chunk. A
    // failed delete is swallowed, since an exception from here would end the event pump, which
    // catches only CancelledError.
    try {
        m_runQueue->deleteChunk(*ack.recordingID, ack.segmentNumber, ack.chunkNumber);
    } catch (const std::exception&) {
    }
}

void StrandedChunkReplayer::attributeRejection(const SegmentRejection& rejection)
{
    // The dereference is valid because false is returned only for an answer with an id.
    if (!answerCurrent(rejection, "rejection", &DurableChunkSender::handleRejection))
        applyLateRejection(rejection, *rejection.recordingID);
}

// Applies the remedy directly to the queue, because the sender that would have done so is no
// longer current.
void StrandedChunkReplayer::applyLateRejection(const SegmentRejection& rejection, const QString& recordingID)
{
    using Remedy = SegmentRejection::Remedy;
    const Remedy remedy = rejection.remedy();
    if (!m_runQueue || remedy == Remedy::keepQueue)
        return;
    ChunkQueueDatabase& queue = *m_runQueue;
    const std::int64_t server = rejection.serverCurrentSegment;
    try {
        if (remedy == Remedy::readdressPending) {
            // Returns how many chunks moved; with 3 moved to segment 2 the log says "3 chunks onto
            // segment 2", and with none it stays silent.
            const std::int64_t moved = queue.readdressPending(recordingID, server);
            if (moved > 0) {
                m_run.log(QStringLiteral("recovery: rec=%1 was ahead of the server — re-addressed %2 chunk%3 onto segment %4")
                              .arg(recordingID, QString::number(moved), moved == 1 ? QString() : QStringLiteral("s"),
                                   QString::number(server)));
            }
        } else if (remedy == Remedy::deleteChunk) {
            // Removes the chunk from the queue, whereas stranding keeps it there, counted apart
            // from the pending ones.
            queue.deleteChunk(recordingID, rejection.segmentNumber, rejection.chunkNumber);
        } else if (remedy == Remedy::strandChunk) {
            queue.strandChunk(recordingID, rejection.segmentNumber, rejection.chunkNumber);
        } else {
            queue.strandChunks(recordingID, rejection.chunkNumber, server);
        }
    } catch (const std::exception& error) {
        // Logged and not rethrown, so one failed queue write does not stop the handling of later
        // events.
        m_run.log(QStringLiteral("recovery: rec=") + recordingID + QStringLiteral(" could not apply a late rejection: ") +
                  describeError(error));
    }
}

} // namespace orvane
