/*
 * Brings up a live recording in one coroutine, run, which claims the coordinator's single
 * operation slot and gives it back at the end or on failure. It resets the state of the previous
 * recording, builds the socket, join gate and chunk sender, fetches a token, connects, and only
 * then starts the capture and its loops. The coordinator can be destroyed while run is suspended,
 * so it is held through a QPointer that is tested after the waits for the token and the join.
 * Callbacks from the socket and the sender go through callOnHome, which brings them to the
 * coordinator's thread.
 */
#include "OrvaneRecordingCore/Coordinator/RecordingStart.h"

#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/LogText.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvanePlatform/Sleep.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/ThreadContext.h"
#include "OrvaneRecordingCore/Capture/PreparedCapture.h"
#include "OrvaneRecordingCore/Capture/RecordingCaptureProviding.h"
#include "OrvaneRecordingCore/Capture/RecordingCapturing.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneRecordingCore/Coordinator/RecordingJoinGate.h"
#include "OrvaneRecordingCore/Coordinator/RecordingOperationBusy.h"

#include <QMetaObject>

#include <chrono>

namespace orvane {

namespace {
using namespace std::chrono_literals;

// The time between connecting and run's own attempt to join. A connection that takes longer is
// joined by the socket-event loop instead.
constexpr auto joinDelay = 500ms;

// Frees the operation slot when a failure unwinds the operation that claimed
// it; the operation frees it itself when it ends normally.
class EndOperationOnFailure {
public:
    explicit EndOperationOnFailure(QPointer<RecordingCoordinator> owner) : m_owner(std::move(owner)) {}
    ~EndOperationOnFailure()
    {
        // A count above the one taken at construction means an exception thrown since then is
        // unwinding this scope. On a normal end or an early co_return the counts are equal and the
        // slot is left alone.
        if (std::uncaught_exceptions() > m_exceptions && m_owner)
            m_owner->endOperation();
    }
    EndOperationOnFailure(const EndOperationOnFailure&) = delete;
    EndOperationOnFailure& operator=(const EndOperationOnFailure&) = delete;

private:
    QPointer<RecordingCoordinator> m_owner;
    // The baseline is stored rather than compared with zero, so an exception already in flight
    // when the guard is built is not taken for a failure of this operation.
    int m_exceptions = std::uncaught_exceptions();
};
} // namespace

// The IDs are taken by value because the coroutine still needs them after its suspensions, when a
// caller's strings may be gone. A failure leaves as an exception: RecordingOperationBusy when
// another operation holds the slot, otherwise whatever the failing step threw.
QCoro::Task<void> RecordingStart::run(QString sessionID, QString inputID, double elapsedOffset)
{
    // No conditional expressions of class type in this coroutine: g++ 12
    // destroys such a temporary twice.
    RecordingCoordinator& r = m_recording;
    // This must come before the guard below: a refused start that already had the guard would free
    // the slot of the operation that is still running.
    throwIfOperationInFlight();
    r.setOperationInFlight(QStringLiteral("start"));
    const QPointer<RecordingCoordinator> self(&r);
    const EndOperationOnFailure endOnFailure(self);
    beginRecordingState(sessionID, inputID, elapsedOffset);

    const Configuration configuration = r.m_platform.configuration(r.m_environment);
    const std::shared_ptr<OrvaneSocket> socket = makeRecordingSocket(configuration);
    // The local copy keeps this socket alive across the waits and lets the join step below check
    // that it is still the coordinator's current one.
    r.m_socket = socket;
    // The gate has to exist before openChunkSender, which hands it to the sender.
    r.m_joinGate = std::make_shared<RecordingJoinGate>(inputID, socket);
    const std::int64_t firstSegment = openChunkSender(inputID);

    const QString token = co_await r.m_tokenProvider();
    // If the coordinator went away during the wait, r refers to a dead object, so nothing may be
    // touched through it.
    if (!self)
        co_return;
    connectRecordingSocket(configuration, socket, token);

    co_await sleep(*r.m_platform.monotonicClock, joinDelay);
    if (!self)
        co_return;

    r.log(QStringLiteral("socket join recording=") + inputID);
    // The socket-event loop emits "join" the moment the connection is up
    // (and again after every reconnect), before anything is sent or
    // replayed; a join emitted earlier would be dropped by the socket.
    if (r.m_joinGate && r.m_socket == socket && r.m_socketConnected)
        r.m_joinGate->joinIfConnected();

    // Without a setting to ask, echo cancellation is on.
    const bool echo = r.m_echoCancellation ? r.m_echoCancellation() : true;
    const PreparedCapture prepared = r.m_captureProvider->makeCapture(r.m_captureMode, echo);
    // Handed over before it is started, so the coordinator already holds the capture if the start
    // fails and teardown runs.
    r.setCapture(prepared.capture);
    const QString micName = prepared.micName.value_or(QStringLiteral("systemets standard"));

    // The failure comes back as a value because C++ does not allow co_await inside a catch
    // handler, and the teardown has to be awaited before the exception goes on.
    const std::exception_ptr failure = tryStartCapture(prepared, micName);
    if (failure) {
        co_await r.m_endings->teardown();
        // Rethrowing unwinds run, and with it endOnFailure frees the operation slot.
        std::rethrow_exception(failure);
    }

    r.log(QStringLiteral("capture started (48 kHz mono, mode=") + label(r.m_captureMode) + QStringLiteral(", mic=") + micName +
          QStringLiteral(")"));
    r.m_loops->startCaptureLoops(inputID, socket, prepared.capture, firstSegment);
    // The slot is still claimed while this callback runs, so a second start made from inside it is
    // refused as busy.
    if (r.onStarted)
        r.onStarted(sessionID, inputID);
    r.endOperation();
}

void RecordingStart::throwIfOperationInFlight() const
{
    if (!m_recording.m_operationInFlight)
        return;
    // The slot counts as taken even when its name is empty; the error then carries a placeholder
    // name.
    QString name = *m_recording.m_operationInFlight;
    if (name.isEmpty())
        name = QStringLiteral("unknown");
    throw RecordingOperationBusy(name);
}

void RecordingStart::beginRecordingState(const QString& sessionID, const QString& inputID, double elapsedOffset)
{
    RecordingCoordinator& r = m_recording;
    ++r.m_recordingGeneration;
    r.setActiveSessionID(sessionID);
    r.setActiveInputID(inputID);
    r.log(QStringLiteral("recording correlation — session=") + sessionID + QStringLiteral(" input=") + inputID);

    r.assign(r.m_chunkCount, qint64(0), &RecordingCoordinator::chunkCountChanged);
    r.assign(r.m_lastLostAudioChunks, qint64(0), &RecordingCoordinator::lastLostAudioChunksChanged);
    r.assign(r.m_totalBytesSent, qint64(0), &RecordingCoordinator::totalBytesSentChanged);
    r.assign(r.m_ackCount, qint64(0), &RecordingCoordinator::ackCountChanged);
    r.m_meters->clear();
    r.m_meters->resetActivity();
    r.m_pause->setIsPaused(false);
    r.m_pause->setLastLocalChangeAt(std::nullopt);
    // RecordingStop::waitForVerdict polls this value, so a verdict left from an earlier recording
    // would end the next stop's wait at once.
    r.m_latestServerStatus.reset();
    r.m_offlineSpans->begin(inputID);

    r.m_captureHealth->begin(r.now(), elapsedOffset);
}

// With Qt::AutoConnection the call runs at once when made on home's thread and is posted
// otherwise; with Qt::QueuedConnection it is posted even from that thread, so the code that made
// it finishes first. self is tested when the call runs, not when it is posted, which covers a
// coordinator destroyed in between.
template <typename Call>
void RecordingStart::callOnHome(QObject* home, QPointer<RecordingCoordinator> self, Qt::ConnectionType type, Call call)
{
    QMetaObject::invokeMethod(
        home,
        [self = std::move(self), call = std::move(call)] {
            if (self)
                call(*self);
        },
        type);
}

std::shared_ptr<OrvaneSocket> RecordingStart::makeRecordingSocket(const Configuration& configuration)
{
    RecordingCoordinator& r = m_recording;
    const bool verbose = r.m_verboseSocketLogging ? r.m_verboseSocketLogging() : false;
    r.log(QStringLiteral("creating socket (verbose=") + boolText(verbose) + QStringLiteral(")"));
    auto socket =
        std::make_shared<OrvaneSocket>(configuration, verbose, true, std::nullopt, std::nullopt, *r.m_platform.offlineSimulation,
                                       r.m_platform.scheduleRetry, *r.m_platform.socketClock);
    // The socket's retry scheduler and the sender may call back from another
    // thread; every callback hops to this one first.
    const QPointer<RecordingCoordinator> self(&r);
    // Taken here, on the coordinator's thread, and carried into the callbacks, which may run on
    // another one.
    QObject* const home = threadContext();
    socket->setLogger([self, home](const QString& line) {
        callOnHome(home, self, Qt::AutoConnection, [line](RecordingCoordinator& owner) { owner.log(line); });
    });
    // Every connection attempt of a live recording asks for a valid token
    // first: a reconnection after a network cut must not bring back a token
    // that expired meanwhile.
    socket->setTokenSource([self](std::optional<QString> refused) { return socketToken(self, std::move(refused)); });
    return socket;
}

// Static, with a QPointer instead of a member reference, because the socket may ask for a token
// after the coordinator is gone; that ends in CancelledError. socketTokenSource goes first, as it
// is told which token was refused. The fallback provider takes no argument, so that information is
// dropped there.
QCoro::Task<QString> RecordingStart::socketToken(QPointer<RecordingCoordinator> self, std::optional<QString> refused)
{
    if (!self)
        throw CancelledError();
    if (self->socketTokenSource) {
        const QString token = co_await self->socketTokenSource(std::move(refused));
        co_return token;
    }
    if (!self->m_tokenProvider)
        throw CancelledError();
    const QString token = co_await self->m_tokenProvider();
    co_return token;
}

std::int64_t RecordingStart::openChunkSender(const QString& inputID)
{
    RecordingCoordinator& r = m_recording;
    std::shared_ptr<ChunkQueueDatabase> queue;
    if (r.m_chunkQueueProvider)
        queue = r.m_chunkQueueProvider();
    // Without a queue the recording still runs, with no sender at all. The reset drops a sender
    // left from before, and RecordingStop checks for the null pointer.
    if (!queue) {
        r.m_chunkSender.reset();
        r.log(QStringLiteral("⚠ durability off — no chunk queue for this recording; chunks are streamed only, and "
                             "anything unacked when the network or the app dies is lost"));
        return 0;
    }
    // A recording continued after a crash numbers its chunks from 0 again;
    // in a segment after every one its queued chunks hold, none of them
    // shares an address with audio the queue still has to deliver.
    std::int64_t firstSegment = 0;
    // A failed read does not stop the recording from starting; it is logged and the numbering
    // begins at segment 0.
    try {
        // The result is one past the last queued segment: with audio queued up to segment 2 it is
        // 3, and the new chunks go into segment 3. With nothing queued it is expected to stay 0.
        firstSegment = queue->segmentsEnd(inputID);
    } catch (const std::exception& error) {
        r.log(QStringLiteral("chunk queue: could not read the segments queued for input=") + inputID + QStringLiteral(": ") +
              describeError(error));
    }
    if (firstSegment > 0)
        r.log(QStringLiteral("chunk queue: input=%1 has queued audio up to segment %2 — continuing in segment %3")
                  .arg(inputID, QString::number(firstSegment - 1), QString::number(firstSegment)));
    const QPointer<RecordingCoordinator> self(&r);
    QObject* const home = threadContext();
    // The storage backstop is always posted, so its handler runs after the sender has returned
    // from the call that raised it and not in the middle of the sender's work. Log lines may run
    // directly.
    r.m_chunkSender = std::make_shared<DurableChunkSender>(
        inputID, queue, r.m_joinGate, RecordingCoordinator::byteBackstopBytes,
        [self, home] {
            callOnHome(home, self, Qt::QueuedConnection, [](RecordingCoordinator& owner) { owner.handleStorageBackstop(); });
        },
        [self, home](const QString& line) {
            callOnHome(home, self, Qt::AutoConnection,
                       [line](RecordingCoordinator& owner) { owner.log(QStringLiteral("chunk queue: ") + line); });
        },
        RecordingCoordinator::replayProbeTimeout, *r.m_platform.wallClock, *r.m_platform.monotonicClock);
    // The failing flag may be applied directly, while a full memory hold is posted, for the same
    // reason as the backstop above.
    r.m_chunkSender->setStoreWatch(
        [self, home](bool failing) {
            callOnHome(home, self, Qt::AutoConnection, [failing](RecordingCoordinator& owner) {
                // A recording paused for a full store stays paused when the
                // store works again: continuing is the user's word.
                owner.m_pause->setLiveStorage(failing, owner.m_pause->storagePausedFull());
            });
        },
        [self, home] {
            callOnHome(home, self, Qt::QueuedConnection, [](RecordingCoordinator& owner) { owner.handleMemoryHoldFull(); });
        });
    return firstSegment;
}

void RecordingStart::connectRecordingSocket(const Configuration& configuration, const std::shared_ptr<OrvaneSocket>& socket,
                                            const QString& token)
{
    // The host is read for the log line only; an empty one does not stop the connection.
    QString host = configuration.socketURL.host();
    if (host.isEmpty())
        host = QStringLiteral("?");
    m_recording.log(QStringLiteral("socket connecting to ") + host);
    socket->connect(token);
    m_recording.m_loops->startSocketEvents(socket);
}

std::exception_ptr RecordingStart::tryStartCapture(const PreparedCapture& prepared, const QString& micName)
{
    std::exception_ptr failure;
    // Catching everything keeps exceptions that do not derive from std::exception too, so the
    // caller can rethrow the original whatever its type.
    try {
        prepared.capture->start();
    } catch (...) {
        failure = std::current_exception();
    }
    // A null pointer tells run that the capture is running.
    if (!failure)
        return failure;
    QString description;
    try {
        // An exception_ptr gives no access to what it holds, so it is rethrown and caught here
        // just to read its text.
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        description = describeError(error);
    } catch (...) {
        description = QStringLiteral("unknown error");
    }
    m_recording.log(QStringLiteral("capture start failed for mic=") + micName + QStringLiteral(" (deviceID=") +
                    prepared.micDeviceDescription.value_or(QStringLiteral("default")) + QStringLiteral("): ") + description);
    // The capture loops start only after a successful start, so what the capture buffered before
    // failing is drained and logged here.
    for (const CaptureDiagnosticEvent& event : prepared.capture->drainBufferedDiagnostics())
        m_recording.log(QStringLiteral("capture(start-failure): ") + event.message);
    return failure;
}

} // namespace orvane
