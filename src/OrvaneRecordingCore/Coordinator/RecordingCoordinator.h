#pragma once

#include "OrvaneAudioCore/CaptureHeartbeat.h"
#include "OrvaneAudioCore/CaptureSourceHealth.h"
#include "OrvaneAudioCore/CaptureSourceMode.h"
#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Config/OrvaneEnvironment.h"
#include "OrvaneClient/Realtime/OrvaneSocket.h"
#include "OrvaneClient/Wire/InputStatus.h"
#include "OrvaneClient/Wire/OfflineSpanBody.h"
#include "OrvanePlatform/Clock.h"
#include "OrvanePlatform/NotifyingAssign.h"
#include "OrvaneRecordingCore/Capture/RecordingCaptureStarting.h"
#include "OrvaneRecordingCore/Coordinator/RecordingActionOutcome.h"
#include "OrvaneRecordingCore/Coordinator/RecordingEndings.h"
#include "OrvaneRecordingCore/Coordinator/RecordingLoops.h"
#include "OrvaneRecordingCore/Coordinator/RecordingPause.h"
#include "OrvaneRecordingCore/Coordinator/RecordingStart.h"
#include "OrvaneRecordingCore/Coordinator/RecordingStop.h"
#include "OrvaneRecordingCore/Coordinator/StopTailDecision.h"
#include "OrvaneRecordingCore/Running/RecordingCaptureHealth.h"
#include "OrvaneRecordingCore/Running/RecordingMeters.h"
#include "OrvaneRecordingCore/Running/RecordingOfflineSpans.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

class ChunkQueueDatabase;
class DravikClient;
class DurableChunkSender;
class OfflineSimulation;
class PostStopProcessingTracker;
class RecordingCaptureProviding;
class RecordingCapturing;
class RecordingJoinGate;
class RecordingSocketEvents;
class SegmentPump;

// Runs one live recording at a time: its realtime socket, its durable chunk
// sender, its segment pump, its capture and the loops between them, from the
// start through pause and resume to the ending paths. It holds the live
// recording and publishes its state; each job is a part it owns: the start
// (RecordingStart), the loops (RecordingLoops), the pause (RecordingPause),
// the stop (RecordingStop), the other endings (RecordingEndings), what the
// socket reports (RecordingSocketEvents), the offline stretches
// (RecordingOfflineSpans), the meters (RecordingMeters) and the capture's
// health and captured time (RecordingCaptureHealth). Main thread only; every
// loop holds the coordinator through a QPointer.
class RecordingCoordinator final : public QObject, public RecordingCaptureStarting {
    Q_OBJECT
    Q_PROPERTY(qint64 chunkCount READ chunkCount NOTIFY chunkCountChanged)
    Q_PROPERTY(qint64 totalBytesSent READ totalBytesSent NOTIFY totalBytesSentChanged)
    Q_PROPERTY(qint64 ackCount READ ackCount NOTIFY ackCountChanged)
    Q_PROPERTY(float micLevel READ micLevel NOTIFY micLevelChanged)
    Q_PROPERTY(float systemLevel READ systemLevel NOTIFY systemLevelChanged)
    Q_PROPERTY(bool micHasFrames READ micHasFrames NOTIFY micHasFramesChanged)
    Q_PROPERTY(bool systemHasFrames READ systemHasFrames NOTIFY systemHasFramesChanged)
    Q_PROPERTY(bool micActive READ micActive NOTIFY micActiveChanged)
    Q_PROPERTY(bool systemActive READ systemActive NOTIFY systemActiveChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(QString lastStatus READ lastStatus NOTIFY lastStatusChanged)
    // The chunks (one second each) of the last recording that were neither
    // stored nor delivered; 0 until a stop finds some.
    Q_PROPERTY(qint64 lastLostAudioChunks READ lastLostAudioChunks NOTIFY lastLostAudioChunksChanged)
    Q_PROPERTY(bool socketConnected READ socketConnected NOTIFY socketConnectedChanged)
    Q_PROPERTY(QString captureModeLabel READ captureModeLabel NOTIFY captureModeChanged)
    Q_PROPERTY(double capturedElapsed READ capturedElapsed NOTIFY capturedElapsedChanged)
    Q_PROPERTY(QString activeSessionID READ activeSessionIDText NOTIFY activeSessionIDChanged)
    Q_PROPERTY(QString activeInputID READ activeInputIDText NOTIFY activeInputIDChanged)
    Q_PROPERTY(bool hasActiveRecording READ hasActiveRecording NOTIFY activeInputIDChanged)
    Q_PROPERTY(QString operationInFlight READ operationInFlightText NOTIFY operationInFlightChanged)
    Q_PROPERTY(bool pauseEmitPending READ pauseEmitPending NOTIFY pauseEmitPendingChanged)
    Q_PROPERTY(bool resumeEmitPending READ resumeEmitPending NOTIFY resumeEmitPendingChanged)
    Q_PROPERTY(bool captureStalled READ captureStalled NOTIFY captureStalledChanged)
    // The live capture's sound server is gone: nothing is captured until it
    // returns and the capture connects again.
    Q_PROPERTY(bool soundServerLost READ soundServerLost NOTIFY captureSourceHealthChanged)
    // The live capture has no microphone left (only monitors); it takes one
    // again when one comes.
    Q_PROPERTY(bool microphoneMissing READ microphoneMissing NOTIFY captureSourceHealthChanged)
    Q_PROPERTY(bool storageFailing READ storageFailing NOTIFY storageFailingChanged)
    Q_PROPERTY(bool localTerminalInProgress READ localTerminalInProgress NOTIFY localTerminalInProgressChanged)
    Q_PROPERTY(bool isEchoCancellationActive READ isEchoCancellationActive NOTIFY captureChanged)

public:
    using Logger = std::function<void(const QString&)>;
    using TokenProvider = std::function<QCoro::Task<QString>()>;
    using SocketTokenSource = OrvaneSocket::TokenSource;
    using ChunkQueueProvider = std::function<std::shared_ptr<ChunkQueueDatabase>()>;
    using ReportOfflineSpan = std::function<void(const QString& inputID, const OfflineSpanBody& body)>;

    static constexpr double activityThreshold = RecordingMeters::activityThreshold;
    static constexpr double activityActivateAfter = RecordingMeters::activityActivateAfter;
    static constexpr double activityDeactivateAfter = RecordingMeters::activityDeactivateAfter;
    static constexpr std::int64_t byteBackstopBytes = 524'288'000;
    static constexpr double replayProbeTimeout = 2.0;
    static constexpr double verdictWait = 2.0;

    // What the platform supplies; tests put manual clocks and the peers'
    // endpoints here.
    struct Platform {
        // Dates (time since 1970).
        Clock* wallClock = nullptr;
        // The waits between steps and the sender's polls.
        Clock* monotonicClock = nullptr;
        std::function<Configuration(OrvaneEnvironment)> configuration;
        OfflineSimulation* offlineSimulation = nullptr;
        OrvaneSocket::ScheduleRetry scheduleRetry;
        // The recording socket's own reconnection and heartbeat clock.
        Clock* socketClock = nullptr;
    };

    RecordingCoordinator(DravikClient* client, std::shared_ptr<RecordingCaptureProviding> captureProvider, Logger logger,
                         OrvaneEnvironment environment, TokenProvider tokenProvider, std::function<bool()> verboseSocketLogging,
                         std::function<bool()> echoCancellation, ChunkQueueProvider chunkQueueProvider, Platform platform,
                         QObject* parent = nullptr);
    // On the system clocks, the environment's endpoints and the shared
    // offline switch.
    RecordingCoordinator(DravikClient* client, std::shared_ptr<RecordingCaptureProviding> captureProvider, Logger logger,
                         OrvaneEnvironment environment, TokenProvider tokenProvider, std::function<bool()> verboseSocketLogging,
                         std::function<bool()> echoCancellation, ChunkQueueProvider chunkQueueProvider);
    ~RecordingCoordinator() override;

    // Observable state.
    qint64 chunkCount() const { return m_chunkCount; }
    qint64 totalBytesSent() const { return m_totalBytesSent; }
    qint64 ackCount() const { return m_ackCount; }
    float micLevel() const { return m_meters->micLevel(); }
    float systemLevel() const { return m_meters->systemLevel(); }
    bool micHasFrames() const { return m_meters->micHasFrames(); }
    bool systemHasFrames() const { return m_meters->systemHasFrames(); }
    bool micActive() const { return m_meters->micActive(); }
    bool systemActive() const { return m_meters->systemActive(); }
    bool isPaused() const { return m_pause->isPaused(); }
    const QString& lastStatus() const { return m_lastStatus; }
    qint64 lastLostAudioChunks() const { return m_lastLostAudioChunks; }
    bool socketConnected() const { return m_socketConnected; }
    CaptureSourceMode captureMode() const { return m_captureMode; }
    QString captureModeLabel() const { return label(m_captureMode); }
    double capturedElapsed() const { return m_captureHealth->capturedElapsed(); }
    const std::optional<QString>& activeSessionID() const { return m_activeSessionID; }
    const std::optional<QString>& activeInputID() const { return m_activeInputID; }
    QString activeSessionIDText() const { return m_activeSessionID.value_or(QString()); }
    QString activeInputIDText() const { return m_activeInputID.value_or(QString()); }
    bool hasActiveRecording() const { return m_activeInputID.has_value(); }
    const std::optional<QString>& operationInFlight() const { return m_operationInFlight; }
    QString operationInFlightText() const { return m_operationInFlight.value_or(QString()); }
    bool pauseEmitPending() const { return m_pause->pauseEmitPending(); }
    bool resumeEmitPending() const { return m_pause->resumeEmitPending(); }
    bool captureStalled() const { return m_captureHealth->captureStalled(); }
    const CaptureSourceHealth& captureSourceHealth() const { return m_captureHealth->sourceHealth(); }
    bool soundServerLost() const { return captureSourceHealth().soundServerLost; }
    bool microphoneMissing() const { return captureSourceHealth().microphoneMissing; }
    // The live recording's chunks cannot be stored: they wait in memory.
    bool storageFailing() const { return m_pause->storageFailing(); }
    // The recording paused because the memory hold filled; ends with a
    // resume or with the stores working again.
    bool storagePausedFull() const { return m_pause->storagePausedFull(); }
    bool localTerminalInProgress() const { return m_localTerminalInProgress; }
    bool isEchoCancellationActive() const;
    const std::optional<InputStatus>& latestServerStatus() const { return m_latestServerStatus; }
    const std::optional<CaptureHeartbeat>& captureHeartbeat() const { return m_captureHealth->heartbeat(); }
    const std::optional<QDateTime>& lastLocalPauseChangeAt() const { return m_pause->lastLocalChangeAt(); }
    const std::optional<QDateTime>& offlineSpanStartedAt() const { return m_offlineSpans->startedAt(); }
    bool offlineSpanReplayInFlight() const { return m_offlineSpans->replayInFlight(); }
    const std::optional<QDateTime>& blockedSpanEndedAt() const { return m_offlineSpans->blockedSpanEndedAt(); }
    PostStopProcessingTracker& processingTracker() const { return *m_processingTracker; }
    OrvaneEnvironment environment() const { return m_environment; }

    // What the live recording holds; none between recordings.
    const std::shared_ptr<OrvaneSocket>& socket() const { return m_socket; }
    const std::shared_ptr<RecordingCapturing>& capture() const { return m_capture; }

    // Settable timing and hooks.
    double stopDrainTimeout = 10;
    double pauseDrainTimeout = 5;
    double offlineSpanDrainTimeout = 120;
    ReportOfflineSpan reportOfflineSpanOverride;
    // Asked for a token before every connection attempt of the recording's
    // socket, with the token the server refused last; without it the token
    // provider is asked (a token it still deems valid is then not replaced
    // after a refusal).
    SocketTokenSource socketTokenSource;
    std::function<void(const QString&)> ensureStreamWorkerOverride;

    // Callbacks the application sets.
    std::function<void(const QString& sessionID, const QString& inputID)> onStarted;
    std::function<void()> onFinishing;
    std::function<QCoro::Task<void>()> onCompleted;
    std::function<void(const QString& sessionID, const QString& noteID)> onNoteCompleted;

    // State operations.
    bool isCaptureAlive(const QDateTime& now) const { return m_captureHealth->isCaptureAlive(now); }
    void log(const QString& text) const;
    std::optional<RecordingActionOutcome> beginOperation(const QString& name);
    void endOperation() { setOperationInFlight(std::nullopt); }
    void resetActivityGates() { m_meters->resetActivity(); }
    void setCaptureMode(CaptureSourceMode mode);
    void rebind(OrvaneEnvironment environment, DravikClient* client, TokenProvider tokenProvider);
    void setChunkQueueProvider(ChunkQueueProvider provider);

    // Start.
    using RecordingCaptureStarting::startCapture;
    QCoro::Task<void> startCapture(QString sessionID, QString inputID, double elapsedOffset) override
    {
        return m_start->run(std::move(sessionID), std::move(inputID), elapsedOffset);
    }

    // Pause, resume and microphone switch.
    RecordingActionOutcome setPaused(bool paused) { return m_pause->setPaused(paused); }
    void togglePause() { m_pause->toggle(); }
    void switchMicrophone(const std::optional<QString>& uid);
    void setResumeEmitPending(bool pending, bool persist) { m_pause->setResumeEmitPending(pending, persist); }

    // Stop.
    QCoro::Task<void> stop() { return m_stop->stop(); }
    QCoro::Task<void> stopCapture() { return m_loops->stopCapture(); }
    void reportOfflineSpan(const QString& inputID, const OfflineSpanBody& body);

    // The other endings.
    QCoro::Task<void> cancel() { return m_endings->cancel(); }
    QCoro::Task<void> releaseForLater() { return m_endings->releaseForLater(); }
    QCoro::Task<void> pauseForTermination() { return m_endings->pauseForTermination(); }
    QCoro::Task<void> teardown() { return m_endings->teardown(); }
    QCoro::Task<void> handleStorageBackstop() { return m_endings->handleStorageBackstop(); }
    // Neither the queue nor the server takes the audio and the memory hold
    // is full: the recording pauses instead of recording into nothing.
    void handleMemoryHoldFull() { m_pause->handleMemoryHoldFull(); }
    QCoro::Task<void> teardownLocally(QString status) { return m_endings->teardownLocally(std::move(status)); }
    void startSegmentPump(const QString& recordingID, std::shared_ptr<OrvaneSocket> socket,
                          std::shared_ptr<RecordingCapturing> capture)
    {
        m_loops->startSegmentPump(recordingID, std::move(socket), std::move(capture));
    }

Q_SIGNALS:
    void chunkCountChanged();
    void totalBytesSentChanged();
    void ackCountChanged();
    void micLevelChanged();
    void systemLevelChanged();
    void micHasFramesChanged();
    void systemHasFramesChanged();
    void micActiveChanged();
    void systemActiveChanged();
    void isPausedChanged();
    void lastStatusChanged();
    void lastLostAudioChunksChanged();
    void socketConnectedChanged();
    void captureModeChanged();
    void capturedElapsedChanged();
    void activeSessionIDChanged();
    void activeInputIDChanged();
    void operationInFlightChanged();
    void pauseEmitPendingChanged();
    void resumeEmitPendingChanged();
    void captureStalledChanged();
    void captureSourceHealthChanged();
    void storageFailingChanged();
    void localTerminalInProgressChanged();
    void captureChanged();

private:
    friend class RecordingCoordinatorTestPeer;
    friend class RecordingEndings;
    friend class RecordingLoops;
    friend class RecordingPause;
    friend class RecordingSocketEvents;
    friend class RecordingStart;
    friend class RecordingStop;

    const std::shared_ptr<DurableChunkSender>& chunkSender() const { return m_chunkSender; }
    const std::shared_ptr<SegmentPump>& segmentPump() const { return m_segmentPump; }
    void clearRecordingState();

    template <typename T>
    void assign(T& field, const T& value, void (RecordingCoordinator::*signal)())
    {
        assignNotifying(*this, field, value, signal);
    }

    QDateTime now() const;
    void setCapture(std::shared_ptr<RecordingCapturing> capture);
    void setActiveSessionID(std::optional<QString> id)
    {
        assign(m_activeSessionID, id, &RecordingCoordinator::activeSessionIDChanged);
    }
    void setActiveInputID(std::optional<QString> id) { assign(m_activeInputID, id, &RecordingCoordinator::activeInputIDChanged); }
    void setOperationInFlight(std::optional<QString> name)
    {
        assign(m_operationInFlight, name, &RecordingCoordinator::operationInFlightChanged);
    }
    void setLastStatus(const QString& status) { assign(m_lastStatus, status, &RecordingCoordinator::lastStatusChanged); }
    void setLocalTerminalInProgress(bool value)
    {
        assign(m_localTerminalInProgress, value, &RecordingCoordinator::localTerminalInProgressChanged);
    }
    void setSocketConnected(bool value) { assign(m_socketConnected, value, &RecordingCoordinator::socketConnectedChanged); }
    // Whether the connection is up at the moment of a decision: the socket's
    // disconnect event may still wait in the event loop's queue.
    bool connectionUp() const { return m_socketConnected && m_socket && m_socket->isConnected(); }
    // Whether the recording that was live as `generation` for `inputID` still is.
    bool isSameRecording(std::uint64_t generation, const QString& inputID) const;

    // Observable.
    qint64 m_chunkCount = 0;
    qint64 m_totalBytesSent = 0;
    qint64 m_ackCount = 0;
    QString m_lastStatus;
    qint64 m_lastLostAudioChunks = 0;
    bool m_socketConnected = false;
    CaptureSourceMode m_captureMode = CaptureSourceMode::both;
    PostStopProcessingTracker* m_processingTracker;

    // Given.
    DravikClient* m_client;
    const std::shared_ptr<RecordingCaptureProviding> m_captureProvider;
    const Logger m_logger;
    OrvaneEnvironment m_environment;
    TokenProvider m_tokenProvider;
    const std::function<bool()> m_verboseSocketLogging;
    const std::function<bool()> m_echoCancellation;
    ChunkQueueProvider m_chunkQueueProvider;
    Platform m_platform;

    // The parts; the QObject ones are children.
    RecordingMeters* m_meters = nullptr;
    RecordingCaptureHealth* m_captureHealth = nullptr;
    RecordingPause* m_pause = nullptr;
    RecordingOfflineSpans* m_offlineSpans = nullptr;
    std::unique_ptr<RecordingSocketEvents> m_socketEvents;
    std::unique_ptr<RecordingStart> m_start;
    std::unique_ptr<RecordingLoops> m_loops;
    std::unique_ptr<RecordingStop> m_stop;
    std::unique_ptr<RecordingEndings> m_endings;

    // The live recording.
    std::shared_ptr<OrvaneSocket> m_socket;
    std::shared_ptr<RecordingJoinGate> m_joinGate;
    std::shared_ptr<RecordingCapturing> m_capture;
    std::shared_ptr<SegmentPump> m_segmentPump;
    std::shared_ptr<DurableChunkSender> m_chunkSender;
    // Counts the recordings started, so a task that waited can tell the
    // recording it belongs to from a later one on the same input.
    std::uint64_t m_recordingGeneration = 0;
    std::optional<InputStatus> m_latestServerStatus;
    std::optional<QString> m_activeSessionID;
    std::optional<QString> m_operationInFlight;
    std::optional<QString> m_activeInputID;
    bool m_localTerminalInProgress = false;
};

} // namespace orvane
