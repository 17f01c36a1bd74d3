/*
 * Builds the parts of a recording, joins their signals to the coordinator's own and holds the
 * state they share. The parts reach that state through the coordinator reference they are given,
 * while the meters, capture health and offline spans get callbacks or clocks instead.
 * beginOperation admits one named operation at a time, until endOperation. clearRecordingState
 * takes the live recording apart, and isSameRecording lets a task that waited check that its
 * recording is still the live one.
 */
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvaneClient/Realtime/SegmentPump.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvaneRecordingCore/Capture/RecordingCaptureProviding.h"
#include "OrvaneRecordingCore/Capture/RecordingCapturing.h"
#include "OrvaneRecordingCore/Coordinator/RecordingJoinGate.h"
#include "OrvaneRecordingCore/Running/RecordingSocketEvents.h"
#include "OrvaneRecordingCore/Status/PostStopProcessingTracker.h"

namespace orvane {

namespace {

// The ID and body are taken by value because the caller drops the task and returns at the first
// suspension; references would then dangle.
QCoro::Task<void> reportInBackground(DravikClient* client, QString inputID, OfflineSpanBody body)
{
    try {
        co_await client->reportOfflineSpan(std::move(inputID), std::move(body));
    } catch (const std::exception&) {
        // The client logs its own failures; the report never holds a stop up.
    }
}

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
      m_platform(std::move(platform))
{
    // Fields left empty in Platform get their defaults here, before the parts are built: the
    // meters and the offline spans dereference their clocks in the lines below.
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

    // Every part lives exactly as long as the coordinator, which it calls back.
    m_meters = new RecordingMeters(*m_platform.monotonicClock, this);
    // The coordinator's properties read from the parts but name its own signals in NOTIFY, so each
    // part's signal is passed on. Without the connection a binding would keep showing the old
    // value.
    connect(m_meters, &RecordingMeters::micLevelChanged, this, &RecordingCoordinator::micLevelChanged);
    connect(m_meters, &RecordingMeters::systemLevelChanged, this, &RecordingCoordinator::systemLevelChanged);
    connect(m_meters, &RecordingMeters::micHasFramesChanged, this, &RecordingCoordinator::micHasFramesChanged);
    connect(m_meters, &RecordingMeters::systemHasFramesChanged, this, &RecordingCoordinator::systemHasFramesChanged);
    connect(m_meters, &RecordingMeters::micActiveChanged, this, &RecordingCoordinator::micActiveChanged);
    connect(m_meters, &RecordingMeters::systemActiveChanged, this, &RecordingCoordinator::systemActiveChanged);

    // The capture health gets the meters' reset as a callback and so needs no pointer to them.
    // m_meters is read when the callback runs.
    m_captureHealth = new RecordingCaptureHealth([this](const QString& line) { log(line); },
                                                 [this] {
                                                     m_meters->silence();
                                                     m_meters->resetActivity();
                                                 },
                                                 this);
    connect(m_captureHealth, &RecordingCaptureHealth::capturedElapsedChanged, this,
            &RecordingCoordinator::capturedElapsedChanged);
    connect(m_captureHealth, &RecordingCaptureHealth::captureStalledChanged, this, &RecordingCoordinator::captureStalledChanged);
    connect(m_captureHealth, &RecordingCaptureHealth::captureSourceHealthChanged, this,
            &RecordingCoordinator::captureSourceHealthChanged);

    m_pause = new RecordingPause(*this);
    connect(m_pause, &RecordingPause::isPausedChanged, this, &RecordingCoordinator::isPausedChanged);
    connect(m_pause, &RecordingPause::pauseEmitPendingChanged, this, &RecordingCoordinator::pauseEmitPendingChanged);
    connect(m_pause, &RecordingPause::resumeEmitPendingChanged, this, &RecordingCoordinator::resumeEmitPendingChanged);
    connect(m_pause, &RecordingPause::storageFailingChanged, this, &RecordingCoordinator::storageFailingChanged);

    // The connection is passed as a question, not a value, so each decision sees the state of that
    // moment.
    m_offlineSpans = new RecordingOfflineSpans(
        *m_platform.wallClock, [this](const QString& line) { log(line); },
        [this](const QString& inputID, const OfflineSpanBody& body) { reportOfflineSpan(inputID, body); },
        [this] { return connectionUp(); }, this);
    // These parts are members, not QObject children. Members are destroyed before the QObject base
    // deletes its children, so the meters, pause and capture health outlive them.
    m_socketEvents = std::make_unique<RecordingSocketEvents>(*this);
    m_start = std::make_unique<RecordingStart>(*this);
    m_loops = std::make_unique<RecordingLoops>(*this);
    m_stop = std::make_unique<RecordingStop>(*this);
    m_endings = std::make_unique<RecordingEndings>(*this);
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

// The cancel cannot be left to the destructor of m_loops: the socket, capture, pump and sender are
// declared after it and are therefore destroyed before it.
RecordingCoordinator::~RecordingCoordinator()
{
    // The loops end while everything they feed still exists.
    m_loops->cancelAll();
}

QDateTime RecordingCoordinator::now() const
{
    return SystemClock::toDateTime(m_platform.wallClock->now());
}

bool RecordingCoordinator::isEchoCancellationActive() const
{
    return m_capture && m_capture->echoCancellationActive();
}

void RecordingCoordinator::setCapture(std::shared_ptr<RecordingCapturing> capture)
{
    // An interface value: every write notifies.
    m_capture = std::move(capture);
    // isEchoCancellationActive notifies through this signal, so a new or removed capture also
    // refreshes that property.
    Q_EMIT captureChanged();
}

// Both parts are needed. If recording 3 ends and 4 starts on the same input, a task holding 3 gets
// false by the generation; after clearRecordingState it gets false because no input is active.
bool RecordingCoordinator::isSameRecording(std::uint64_t generation, const QString& inputID) const
{
    return m_recordingGeneration == generation && m_activeInputID && *m_activeInputID == inputID;
}

void RecordingCoordinator::log(const QString& text) const
{
    if (!m_logger)
        return;
    if (!m_activeInputID) {
        m_logger(text);
        return;
    }
    // Only the first eight characters mark the line: input "abcdef123456" gives "[rec abcdef12] ".
    // A shorter ID is used whole.
    m_logger(QStringLiteral("[rec ") + m_activeInputID->left(8) + QStringLiteral("] ") + text);
}

// An empty result means the operation was admitted, and it then blocks others until endOperation.
// If "stop" is in flight, a second request is refused with "busy:stop" and the running name stays.
std::optional<RecordingActionOutcome> RecordingCoordinator::beginOperation(const QString& name)
{
    if (m_operationInFlight)
        return RecordingActionOutcome::refused(QStringLiteral("busy:") + *m_operationInFlight);
    setOperationInFlight(name);
    return std::nullopt;
}

void RecordingCoordinator::setCaptureMode(CaptureSourceMode mode)
{
    if (mode == m_captureMode)
        return;
    // Between recordings the mode is only stored, as the choice for later.
    if (!m_activeInputID) {
        assign(m_captureMode, mode, &RecordingCoordinator::captureModeChanged);
        return;
    }
    // The capture is switched before the mode is published. If it throws, m_captureMode keeps its
    // old value and still matches what is being captured.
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

// Only the coordinator's own fields change; a socket that is already live is not replaced here.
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

// Acts only on a live recording with a capture and a mode that includes the microphone; otherwise
// the provider's selection is not touched either.
void RecordingCoordinator::switchMicrophone(const std::optional<QString>& uid)
{
    if (!m_activeInputID || !m_capture)
        return;
    if (!includesMicrophone(m_captureMode)) {
        log(QStringLiteral("mic switch ignored — mode ") + label(m_captureMode) + QStringLiteral(" has no microphone source"));
        return;
    }
    // The choice goes to the provider first, and the switch below then applies it to the live
    // capture. The fallback name is used when the provider returns none.
    const QString name = m_captureProvider->selectMicrophone(uid).value_or(QStringLiteral("systemets standard"));
    log(QStringLiteral("switching mic device → ") + name + QStringLiteral(" (uid=") + uid.value_or(QStringLiteral("default")) +
        QStringLiteral(", mode=") + label(m_captureMode) + QStringLiteral(")"));
    try {
        m_captureProvider->switchMicrophone(*m_capture);
    } catch (const std::exception& error) {
        log(QStringLiteral("⚠ mic device switch failed: ") + describeError(error) +
            QStringLiteral(" — recording continues; mic may be silent until you pick another device or stop/start"));
        // A failed switch is reported but does not end the recording. The early return also leaves
        // the heartbeat as it was.
        setLastStatus(QStringLiteral("mikrofonbytte feilet — sjekk mikrofon"));
        return;
    }
    m_captureHealth->refreshHeartbeat(now());
    setLastStatus(QStringLiteral("mikrofon byttet til ") + name);
    log(QStringLiteral("mic device switch complete → ") + name);
}

// Takes the live recording down locally, without telling observers why. m_operationInFlight is not
// reset here, so ending the operation stays with whoever began it.
void RecordingCoordinator::clearRecordingState()
{
    if (m_socket)
        m_socket->disconnect();
    // The loops are cancelled before the socket, capture and sender they work with are released.
    m_loops->cancelSocketEvents();
    m_loops->cancelCaptureHealth();
    m_captureHealth->clear();
    m_captureHealth->clearElapsed();
    m_socket.reset();
    m_joinGate.reset();
    setCapture(nullptr);
    m_chunkSender.reset();
    m_processingTracker->reset();
    setActiveSessionID(std::nullopt);
    // Clearing the input ID makes hasActiveRecording false. It comes after the socket and capture
    // are gone, so a slot run by this signal finds neither. Lines logged from here on lose their
    // "[rec …]" prefix.
    setActiveInputID(std::nullopt);
    setLocalTerminalInProgress(false);
    setSocketConnected(false);
    m_pause->setPauseEmitPending(false);
    // The second argument is persist: the flag is dropped in memory without asking for that change
    // to be stored.
    m_pause->setResumeEmitPending(false, false);
    m_pause->setLiveStorage(false, false);
    m_offlineSpans->end();
}

void RecordingCoordinator::reportOfflineSpan(const QString& inputID, const OfflineSpanBody& body)
{
    // The override replaces the client call entirely, so with it set no client is needed.
    if (reportOfflineSpanOverride) {
        reportOfflineSpanOverride(inputID, body);
        return;
    }
    // The returned task is dropped on purpose: a QCoro task runs on without being awaited, and
    // reportInBackground catches std::exception itself. With no client the span goes unreported.
    if (m_client)
        reportInBackground(m_client, inputID, body);
}

} // namespace orvane
