#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvaneClient/Realtime/SegmentPump.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/LogText.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvanePlatform/Sleep.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/ThreadContext.h"
#include "OrvaneRecordingCore/Capture/RecordingCaptureProviding.h"
#include "OrvaneRecordingCore/Capture/RecordingCapturing.h"
#include "OrvaneRecordingCore/Coordinator/RecordingJoinGate.h"
#include "OrvaneRecordingCore/Coordinator/RecordingOperationBusy.h"
#include "OrvaneRecordingCore/Coordinator/RecordingProgressLog.h"
#include "OrvaneRecordingCore/Coordinator/RecordingTask.h"
#include "OrvaneRecordingCore/Running/RecordingSocketEvents.h"
#include "OrvaneRecordingCore/Status/PostStopProcessingTracker.h"

#include <QMetaObject>

#include <chrono>
#include <exception>

namespace orvane {

namespace {
using namespace std::chrono_literals;

constexpr auto joinDelay = 500ms;
constexpr auto healthInterval =
    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(CaptureWatchdog::checkInterval));

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Frees the operation slot when a failure unwinds the operation that claimed
// it; the operation frees it itself when it ends normally.
class EndOperationOnFailure {
public:
    explicit EndOperationOnFailure(QPointer<RecordingCoordinator> owner) : m_owner(std::move(owner)) {}
    ~EndOperationOnFailure()
    {
        if (std::uncaught_exceptions() > m_exceptions && m_owner)
            m_owner->endOperation();
    }
    EndOperationOnFailure(const EndOperationOnFailure&) = delete;
    EndOperationOnFailure& operator=(const EndOperationOnFailure&) = delete;

private:
    QPointer<RecordingCoordinator> m_owner;
    int m_exceptions = std::uncaught_exceptions();
};
} // namespace

RecordingCoordinator::RecordingCoordinator(DravikClient* client, std::shared_ptr<RecordingCaptureProviding> captureProvider,
                                           Logger logger, OrvaneEnvironment environment, TokenProvider tokenProvider,
                                           std::function<bool()> verboseSocketLogging, std::function<bool()> echoCancellation,
                                           ChunkQueueProvider chunkQueueProvider, Platform platform, QObject* parent)
    : QObject(parent),
      m_processingTracker(new PostStopProcessingTracker(this)),
      m_client(client),
      m_captureProvider(std::move(captureProvider)),
      m_logger(std::move(logger)),
      m_environment(environment),
      m_tokenProvider(std::move(tokenProvider)),
      m_verboseSocketLogging(std::move(verboseSocketLogging)),
      m_echoCancellation(std::move(echoCancellation)),
      m_chunkQueueProvider(std::move(chunkQueueProvider)),
      m_platform(std::move(platform)),
      m_micActivityGate(activityThreshold, activityActivateAfter, activityDeactivateAfter),
      m_systemActivityGate(activityThreshold, activityActivateAfter, activityDeactivateAfter),
      m_elapsedAccumulator(0, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).addYears(-3000))
{
    if (!m_platform.wallClock)
        m_platform.wallClock = &SystemClock::wall();
    if (!m_platform.monotonicClock)
        m_platform.monotonicClock = &SystemClock::uptime();
    if (!m_platform.configuration)
        m_platform.configuration = &Configuration::forEnvironment;
    if (!m_platform.offlineSimulation)
        m_platform.offlineSimulation = &OfflineSimulation::shared();
    if (!m_platform.scheduleRetry)
        m_platform.scheduleRetry = OrvaneSocket::defaultScheduleRetry();
    if (!m_platform.socketClock)
        m_platform.socketClock = &OrvaneSocket::defaultClock();
    m_activityGateEpoch = m_platform.monotonicClock->now();
    // Both live exactly as long as the coordinator, which they call back.
    m_offlineSpans = new RecordingOfflineSpans(
        *m_platform.wallClock, [this](const QString& line) { log(line); },
        [this](const QString& inputID, const OfflineSpanBody& body) { reportOfflineSpan(inputID, body); },
        [this] { return connectionUp(); }, this);
    m_socketEvents = std::make_unique<RecordingSocketEvents>(*this);
}

RecordingCoordinator::RecordingCoordinator(DravikClient* client, std::shared_ptr<RecordingCaptureProviding> captureProvider,
                                           Logger logger, OrvaneEnvironment environment, TokenProvider tokenProvider,
                                           std::function<bool()> verboseSocketLogging, std::function<bool()> echoCancellation,
                                           ChunkQueueProvider chunkQueueProvider)
    : RecordingCoordinator(client, std::move(captureProvider), std::move(logger), environment, std::move(tokenProvider),
                           std::move(verboseSocketLogging), std::move(echoCancellation), std::move(chunkQueueProvider),
                           Platform())
{
}

RecordingCoordinator::~RecordingCoordinator()
{
    for (auto* task : {&m_segmentPumpTask, &m_socketEventsTask, &m_levelsTask, &m_diagnosticsTask, &m_captureHealthTask})
        cancelTask(*task);
}

QDateTime RecordingCoordinator::now() const
{
    return SystemClock::toDateTime(m_platform.wallClock->now());
}

void RecordingCoordinator::setIsPaused(bool paused)
{
    const bool resumed = m_isPaused && !paused;
    assign(m_isPaused, paused, &RecordingCoordinator::isPausedChanged);
    if (resumed && m_captureHeartbeat)
        m_captureHeartbeat->lastFrameAt = now();
}

bool RecordingCoordinator::isEchoCancellationActive() const
{
    return m_capture && m_capture->echoCancellationActive();
}

void RecordingCoordinator::setCapture(std::shared_ptr<RecordingCapturing> capture)
{
    // An interface value: every write notifies.
    m_capture = std::move(capture);
    Q_EMIT captureChanged();
}

void RecordingCoordinator::setActiveInputID(std::optional<QString> id)
{
    assign(m_activeInputID, id, &RecordingCoordinator::activeInputIDChanged);
}

void RecordingCoordinator::setOperationInFlight(std::optional<QString> name)
{
    assign(m_operationInFlight, name, &RecordingCoordinator::operationInFlightChanged);
}

void RecordingCoordinator::setLocalTerminalInProgress(bool value)
{
    assign(m_localTerminalInProgress, value, &RecordingCoordinator::localTerminalInProgressChanged);
}

void RecordingCoordinator::setMeters(float mic, float system)
{
    assign(m_micLevel, mic, &RecordingCoordinator::micLevelChanged);
    assign(m_systemLevel, system, &RecordingCoordinator::systemLevelChanged);
}

void RecordingCoordinator::clearMeters()
{
    setMeters(0, 0);
    assign(m_micHasFrames, false, &RecordingCoordinator::micHasFramesChanged);
    assign(m_systemHasFrames, false, &RecordingCoordinator::systemHasFramesChanged);
}

void RecordingCoordinator::cancelTask(std::shared_ptr<RecordingTask>& task)
{
    if (task)
        task->cancel();
    task.reset();
}

bool RecordingCoordinator::isSameRecording(std::uint64_t generation, const QString& inputID) const
{
    return m_recordingGeneration == generation && m_activeInputID && *m_activeInputID == inputID;
}

bool RecordingCoordinator::isCaptureAlive(const QDateTime& at) const
{
    return CaptureWatchdog::isCapturing(m_captureHeartbeat, at);
}

void RecordingCoordinator::log(const QString& text) const
{
    if (!m_logger)
        return;
    if (!m_activeInputID) {
        m_logger(text);
        return;
    }
    m_logger(QStringLiteral("[rec ") + m_activeInputID->left(8) + QStringLiteral("] ") + text);
}

std::optional<RecordingActionOutcome> RecordingCoordinator::beginOperation(const QString& name)
{
    if (m_operationInFlight)
        return RecordingActionOutcome::refused(QStringLiteral("busy:") + *m_operationInFlight);
    setOperationInFlight(name);
    return std::nullopt;
}

void RecordingCoordinator::endOperation()
{
    setOperationInFlight(std::nullopt);
}

void RecordingCoordinator::resetActivityGates()
{
    m_micActivityGate = CaptureActivityGate(activityThreshold, activityActivateAfter, activityDeactivateAfter);
    m_systemActivityGate = CaptureActivityGate(activityThreshold, activityActivateAfter, activityDeactivateAfter);
    m_activityGateEpoch = m_platform.monotonicClock->now();
    assign(m_micActive, false, &RecordingCoordinator::micActiveChanged);
    assign(m_systemActive, false, &RecordingCoordinator::systemActiveChanged);
}

void RecordingCoordinator::setCaptureMode(CaptureSourceMode mode)
{
    if (mode == m_captureMode)
        return;
    if (!m_activeInputID) {
        assign(m_captureMode, mode, &RecordingCoordinator::captureModeChanged);
        return;
    }
    if (m_capture) {
        try {
            m_capture->setSourceMode(mode);
        } catch (const std::exception& error) {
            log(QStringLiteral("setCaptureMode failed: ") + describeError(error));
            return;
        }
    }
    assign(m_captureMode, mode, &RecordingCoordinator::captureModeChanged);
}

void RecordingCoordinator::rebind(OrvaneEnvironment environment, DravikClient* client, TokenProvider tokenProvider)
{
    if (environment != m_environment)
        m_environment = environment;
    m_client = client;
    m_tokenProvider = std::move(tokenProvider);
}

void RecordingCoordinator::setChunkQueueProvider(ChunkQueueProvider provider)
{
    m_chunkQueueProvider = std::move(provider);
}

// ---- start -----------------------------------------------------------------

QCoro::Task<void> RecordingCoordinator::startCapture(QString sessionID, QString inputID, double elapsedOffset)
{
    // No conditional expressions of class type in this coroutine: g++ 12
    // destroys such a temporary twice.
    throwIfOperationInFlight();
    setOperationInFlight(QStringLiteral("start"));
    const QPointer<RecordingCoordinator> self(this);
    const EndOperationOnFailure endOnFailure(self);
    beginRecordingState(sessionID, inputID, elapsedOffset);

    const Configuration configuration = m_platform.configuration(m_environment);
    const std::shared_ptr<OrvaneSocket> socket = makeRecordingSocket(configuration);
    m_socket = socket;
    m_joinGate = std::make_shared<RecordingJoinGate>(inputID, socket);
    openChunkSender(inputID);

    const QString token = co_await m_tokenProvider();
    if (!self)
        co_return;
    connectRecordingSocket(configuration, socket, token);

    co_await sleep(*m_platform.monotonicClock, joinDelay);
    if (!self)
        co_return;

    log(QStringLiteral("socket join recording=") + inputID);
    // The socket-event loop emits "join" the moment the connection is up
    // (and again after every reconnect), before anything is sent or
    // replayed; a join emitted earlier would be dropped by the socket.
    if (m_joinGate && m_socket == socket && m_socketConnected)
        m_joinGate->joinIfConnected();

    const bool echo = m_echoCancellation ? m_echoCancellation() : true;
    const PreparedCapture prepared = m_captureProvider->makeCapture(m_captureMode, echo);
    setCapture(prepared.capture);
    const QString micName = prepared.micName.value_or(QStringLiteral("systemets standard"));

    const std::exception_ptr failure = tryStartCapture(prepared, micName);
    if (failure) {
        co_await teardownSteps();
        std::rethrow_exception(failure);
    }

    log(QStringLiteral("capture started (48 kHz mono, mode=") + label(m_captureMode) + QStringLiteral(", mic=") + micName +
        QStringLiteral(")"));
    runCaptureLoops(inputID, socket, prepared.capture);
    if (onStarted)
        onStarted(sessionID, inputID);
    endOperation();
}

void RecordingCoordinator::throwIfOperationInFlight() const
{
    if (!m_operationInFlight)
        return;
    QString name = *m_operationInFlight;
    if (name.isEmpty())
        name = QStringLiteral("unknown");
    throw RecordingOperationBusy(name);
}

void RecordingCoordinator::beginRecordingState(const QString& sessionID, const QString& inputID, double elapsedOffset)
{
    ++m_recordingGeneration;
    assign(m_activeSessionID, std::optional<QString>(sessionID), &RecordingCoordinator::activeSessionIDChanged);
    setActiveInputID(inputID);
    log(QStringLiteral("recording correlation — session=") + sessionID + QStringLiteral(" input=") + inputID);

    assign(m_chunkCount, qint64(0), &RecordingCoordinator::chunkCountChanged);
    assign(m_lastLostAudioChunks, qint64(0), &RecordingCoordinator::lastLostAudioChunksChanged);
    assign(m_totalBytesSent, qint64(0), &RecordingCoordinator::totalBytesSentChanged);
    assign(m_ackCount, qint64(0), &RecordingCoordinator::ackCountChanged);
    clearMeters();
    resetActivityGates();
    setIsPaused(false);
    m_lastLocalPauseChangeAt.reset();
    m_latestServerStatus.reset();
    m_offlineSpans->begin(inputID);

    const QDateTime startedAt = now();
    m_captureHeartbeat = CaptureHeartbeat(CaptureWatchdog::staleAfter, startedAt);
    m_elapsedAccumulator = ElapsedAccumulator(elapsedOffset, startedAt);
    setCapturedElapsed(elapsedOffset);
}

template <typename Call>
void RecordingCoordinator::callOnHome(QObject* home, QPointer<RecordingCoordinator> self, Qt::ConnectionType type, Call call)
{
    QMetaObject::invokeMethod(
        home,
        [self = std::move(self), call = std::move(call)] {
            if (self)
                call(*self);
        },
        type);
}

std::shared_ptr<OrvaneSocket> RecordingCoordinator::makeRecordingSocket(const Configuration& configuration)
{
    const bool verbose = m_verboseSocketLogging ? m_verboseSocketLogging() : false;
    log(QStringLiteral("creating socket (verbose=") + boolText(verbose) + QStringLiteral(")"));
    auto socket =
        std::make_shared<OrvaneSocket>(configuration, verbose, true, std::nullopt, std::nullopt, *m_platform.offlineSimulation,
                                       m_platform.scheduleRetry, *m_platform.socketClock);
    // The socket's retry scheduler and the sender may call back from another
    // thread; every callback hops to this one first.
    const QPointer<RecordingCoordinator> self(this);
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

QCoro::Task<QString> RecordingCoordinator::socketToken(QPointer<RecordingCoordinator> self, std::optional<QString> refused)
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

void RecordingCoordinator::openChunkSender(const QString& inputID)
{
    std::shared_ptr<ChunkQueueDatabase> queue;
    if (m_chunkQueueProvider)
        queue = m_chunkQueueProvider();
    if (!queue) {
        m_chunkSender.reset();
        log(QStringLiteral("⚠ durability off — no chunk queue for this recording; chunks are streamed only, and "
                           "anything unacked when the network or the app dies is lost"));
        return;
    }
    const QPointer<RecordingCoordinator> self(this);
    QObject* const home = threadContext();
    m_chunkSender = std::make_shared<DurableChunkSender>(
        inputID, queue, m_joinGate, byteBackstopBytes,
        [self, home] {
            callOnHome(home, self, Qt::QueuedConnection, [](RecordingCoordinator& owner) { owner.handleStorageBackstop(); });
        },
        [self, home](const QString& line) {
            callOnHome(home, self, Qt::AutoConnection,
                       [line](RecordingCoordinator& owner) { owner.log(QStringLiteral("chunk queue: ") + line); });
        },
        replayProbeTimeout, *m_platform.wallClock, *m_platform.monotonicClock);
    m_chunkSender->setStoreWatch(
        [self, home](bool failing) {
            callOnHome(home, self, Qt::AutoConnection, [failing](RecordingCoordinator& owner) {
                // A recording paused for a full store stays paused when the
                // store works again: continuing is the user's word.
                owner.setLiveStorage(failing, owner.m_storagePausedFull);
            });
        },
        [self, home] {
            callOnHome(home, self, Qt::QueuedConnection, [](RecordingCoordinator& owner) { owner.handleMemoryHoldFull(); });
        });
}

void RecordingCoordinator::connectRecordingSocket(const Configuration& configuration, const std::shared_ptr<OrvaneSocket>& socket,
                                                  const QString& token)
{
    QString host = configuration.socketURL.host();
    if (host.isEmpty())
        host = QStringLiteral("?");
    log(QStringLiteral("socket connecting to ") + host);
    socket->connect(token);
    const QPointer<RecordingCoordinator> self(this);
    m_socketEventsTask =
        RecordingTask::start([self, socket](CancellationToken t) { return socketEventsLoop(self, socket, std::move(t)); });
}

std::exception_ptr RecordingCoordinator::tryStartCapture(const PreparedCapture& prepared, const QString& micName)
{
    std::exception_ptr failure;
    try {
        prepared.capture->start();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        return failure;
    QString description;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        description = describeError(error);
    } catch (...) {
        description = QStringLiteral("unknown error");
    }
    log(QStringLiteral("capture start failed for mic=") + micName + QStringLiteral(" (deviceID=") +
        prepared.micDeviceDescription.value_or(QStringLiteral("default")) + QStringLiteral("): ") + description);
    for (const CaptureDiagnosticEvent& event : prepared.capture->drainBufferedDiagnostics())
        log(QStringLiteral("capture(start-failure): ") + event.message);
    return failure;
}

void RecordingCoordinator::runCaptureLoops(const QString& inputID, const std::shared_ptr<OrvaneSocket>& socket,
                                           const std::shared_ptr<RecordingCapturing>& capture)
{
    startSegmentPump(inputID, socket, capture);
    const QPointer<RecordingCoordinator> self(this);
    m_levelsTask = RecordingTask::start([self, capture](CancellationToken t) { return levelsLoop(self, capture, std::move(t)); });
    m_diagnosticsTask =
        RecordingTask::start([self, capture](CancellationToken t) { return diagnosticsLoop(self, capture, std::move(t)); });
    startCaptureHealthMonitor();
}

void RecordingCoordinator::startSegmentPump(const QString& recordingID, std::shared_ptr<OrvaneSocket> socket,
                                            std::shared_ptr<RecordingCapturing> capture)
{
    std::shared_ptr<AudioChunkEmitting> emitter;
    if (m_chunkSender)
        emitter = m_chunkSender;
    else if (m_joinGate && m_socket == socket)
        emitter = m_joinGate;
    else
        emitter = std::make_shared<RecordingJoinGate>(recordingID, socket);
    auto pump = std::make_shared<SegmentPump>(recordingID, emitter);
    m_segmentPump = pump;
    const QPointer<RecordingCoordinator> self(this);
    m_segmentPumpTask = RecordingTask::start(
        [self, capture, pump](CancellationToken t) { return segmentPumpLoop(self, capture, pump, std::move(t)); });
}

void RecordingCoordinator::startCaptureHealthMonitor()
{
    if (m_captureHealthTask)
        m_captureHealthTask->cancel();
    setCaptureStalled(false);
    m_lastStallLogAt.reset();
    const QPointer<RecordingCoordinator> self(this);
    Clock* clock = m_platform.monotonicClock;
    m_captureHealthTask =
        RecordingTask::start([self, clock](CancellationToken t) { return captureHealthLoop(self, clock, std::move(t)); });
}

// ---- the loops -------------------------------------------------------------

QCoro::Task<void> RecordingCoordinator::segmentPumpLoop(QPointer<RecordingCoordinator> self,
                                                        std::shared_ptr<RecordingCapturing> capture,
                                                        std::shared_ptr<SegmentPump> pump, CancellationToken token)
{
    const auto stream = capture->segments();
    for (;;) {
        const auto segment = co_await stream.next(token);
        if (!segment || !self)
            co_return;
        self->handleSegment(*segment, *pump);
    }
}

void RecordingCoordinator::handleSegment(const FMP4AACEncoder::Segment& segment, SegmentPump& pump)
{
    const std::int64_t byteCount = segment.data.size();
    if (segment.kind == FMP4AACEncoder::Segment::Kind::initialization) {
        pump.handle(SegmentPump::Input::initialization(segment.data));
        log(RecordingProgressLog::initSegmentLine(byteCount));
        return;
    }
    const std::optional<std::int64_t> chunkNumber = pump.handle(SegmentPump::Input::media(segment.data));
    // A paused pump emitted nothing: no progress, and the heartbeat keeps
    // counting from the last chunk that really left.
    if (!chunkNumber)
        return;
    assign(m_chunkCount, qint64(pump.chunkCount()), &RecordingCoordinator::chunkCountChanged);
    assign(m_totalBytesSent, qint64(pump.totalBytesSent()), &RecordingCoordinator::totalBytesSentChanged);
    if (m_captureHeartbeat)
        m_captureHeartbeat->recordFrame(now());
    if (const auto line = RecordingProgressLog::chunkLine(*chunkNumber, byteCount, pump.chunkCount(), pump.totalBytesSent(),
                                                          pump.currentSegment()))
        log(*line);
}

QCoro::Task<void> RecordingCoordinator::socketEventsLoop(QPointer<RecordingCoordinator> self,
                                                         std::shared_ptr<OrvaneSocket> socket, CancellationToken token)
{
    const auto events = socket->events();
    for (;;) {
        const auto event = co_await events.next(token);
        if (!event || !self)
            co_return;
        self->m_socketEvents->handle(*event, socket);
    }
}

QCoro::Task<void> RecordingCoordinator::levelsLoop(QPointer<RecordingCoordinator> self,
                                                   std::shared_ptr<RecordingCapturing> capture, CancellationToken token)
{
    const auto stream = capture->levels();
    for (;;) {
        const auto reading = co_await stream.next(token);
        if (!reading || !self)
            co_return;
        self->handleLevels(*reading);
    }
}

void RecordingCoordinator::handleLevels(const CaptureLevelReading& reading)
{
    // A source that is gone keeps its last level in the readings the other
    // one brings: it shows silence instead, and its activity gate closes.
    const float mic = m_captureSourceHealth.microphoneMissing ? 0.0f : reading.mic;
    setMeters(mic, reading.system);
    if (RecordingProgressLog::levelShowsFrames(reading.mic))
        assign(m_micHasFrames, true, &RecordingCoordinator::micHasFramesChanged);
    if (RecordingProgressLog::levelShowsFrames(reading.system))
        assign(m_systemHasFrames, true, &RecordingCoordinator::systemHasFramesChanged);
    const double at = seconds(m_platform.monotonicClock->now() - m_activityGateEpoch);
    assign(m_micActive, m_micActivityGate.update(at, mic), &RecordingCoordinator::micActiveChanged);
    assign(m_systemActive, m_systemActivityGate.update(at, reading.system), &RecordingCoordinator::systemActiveChanged);
}

QCoro::Task<void> RecordingCoordinator::diagnosticsLoop(QPointer<RecordingCoordinator> self,
                                                        std::shared_ptr<RecordingCapturing> capture, CancellationToken token)
{
    const auto stream = capture->diagnostics();
    for (;;) {
        const auto event = co_await stream.next(token);
        if (!event || !self)
            co_return;
        self->handleDiagnostic(*event);
    }
}

void RecordingCoordinator::handleDiagnostic(const CaptureDiagnosticEvent& event)
{
    switch (RecordingProgressLog::firstFrame(event.message)) {
    case RecordingProgressLog::FirstFrame::microphone:
        assign(m_micHasFrames, true, &RecordingCoordinator::micHasFramesChanged);
        break;
    case RecordingProgressLog::FirstFrame::systemAudio:
        assign(m_systemHasFrames, true, &RecordingCoordinator::systemHasFramesChanged);
        break;
    case RecordingProgressLog::FirstFrame::none:
        break;
    }
    log(RecordingProgressLog::diagnosticLine(event));
}

QCoro::Task<void> RecordingCoordinator::captureHealthLoop(QPointer<RecordingCoordinator> self, Clock* clock,
                                                          CancellationToken token)
{
    for (;;) {
        try {
            co_await sleep(*clock, healthInterval, token);
        } catch (const std::exception&) {
            // An interrupted sleep is no reason to skip the check below.
        }
        if (!self || token.isCancelled())
            co_return;
        const QDateTime at = self->now();
        self->setCaptureSourceHealth(self->m_capture && self->m_activeInputID ? self->m_capture->sourceHealth()
                                                                                : CaptureSourceHealth{});
        self->tickElapsed(at);
        self->checkCaptureHealth(at);
        self->retryHeldChunks();
    }
}

// While paused no chunk arrives to try the store again, so freed space would
// go unnoticed and what is held in memory would stay at risk.
void RecordingCoordinator::retryHeldChunks()
{
    if (m_isPaused && m_chunkSender && m_chunkSender->heldChunkCount() > 0)
        m_chunkSender->storeHeld();
}

void RecordingCoordinator::tickElapsed(const QDateTime& at)
{
    // Nothing reaches the recording while the sound server is gone (or the
    // only source, the microphone, is): the time stands still from the
    // moment that is known, not only once the chunks have stopped a while.
    const bool nothingCaptured =
        m_captureSourceHealth.soundServerLost || (m_captureSourceHealth.microphoneMissing && !includesSystemAudio(m_captureMode));
    CaptureWatchdog::tickElapsed(m_elapsedAccumulator, m_activeInputID.has_value(), m_isPaused || nothingCaptured,
                                 m_captureHeartbeat, at);
    setCapturedElapsed(m_elapsedAccumulator.elapsed);
}

void RecordingCoordinator::setCaptureSourceHealth(const CaptureSourceHealth& health)
{
    const CaptureSourceHealth was = m_captureSourceHealth;
    if (health == was)
        return;
    m_captureSourceHealth = health;
    // No reading comes while the server is gone: the meters and the gates
    // would keep the last sound.
    if (health.soundServerLost) {
        setMeters(0, 0);
        resetActivityGates();
    }
    if (health.soundServerLost && !was.soundServerLost)
        log(QStringLiteral("⚠ sound server gone — nothing is captured until it returns"));
    else if (!health.soundServerLost && was.soundServerLost)
        log(QStringLiteral("sound server back — capture reconnected"));
    if (health.microphoneMissing && !was.microphoneMissing)
        log(QStringLiteral("⚠ microphone gone — no input left but monitors; waiting for one"));
    else if (!health.microphoneMissing && was.microphoneMissing)
        log(QStringLiteral("microphone back — recording from it again"));
    Q_EMIT captureSourceHealthChanged();
}

void RecordingCoordinator::checkCaptureHealth(const QDateTime& at)
{
    const CaptureWatchdog::Check check =
        CaptureWatchdog::checkCaptureHealth(CaptureWatchdog::State{m_captureStalled, m_lastStallLogAt}, m_captureHeartbeat,
                                            m_activeInputID.has_value(), m_isPaused, m_captureMode, m_chunkCount, at);
    m_lastStallLogAt = check.state.lastStallLogAt;
    setCaptureStalled(check.state.captureStalled);
    if (check.line)
        log(*check.line);
}

} // namespace orvane
