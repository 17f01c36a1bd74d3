#pragma once

#include "OrvaneAudioCore/CaptureActivityGate.h"
#include "OrvaneAudioCore/CaptureDiagnosticEvent.h"
#include "OrvaneAudioCore/CaptureHeartbeat.h"
#include "OrvaneAudioCore/CaptureLevelReading.h"
#include "OrvaneAudioCore/CaptureSourceHealth.h"
#include "OrvaneAudioCore/CaptureSourceMode.h"
#include "OrvaneAudioCore/ElapsedAccumulator.h"
#include "OrvaneAudioCore/FMP4AACEncoder.h"
#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Config/OrvaneEnvironment.h"
#include "OrvaneClient/Realtime/OrvaneSocket.h"
#include "OrvaneClient/Wire/InputStatus.h"
#include "OrvaneClient/Wire/OfflineSpanBody.h"
#include "OrvanePlatform/Clock.h"
#include "OrvaneRecordingCore/Capture/RecordingCaptureStarting.h"
#include "OrvaneRecordingCore/Coordinator/RecordingActionOutcome.h"
#include "OrvaneRecordingCore/Coordinator/StopTailDecision.h"
#include "OrvaneRecordingCore/Running/CaptureWatchdog.h"
#include "OrvaneRecordingCore/Running/RecordingOfflineSpans.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

class ChunkQueueDatabase;
class DravikClient;
class DurableChunkSender;
class OfflineSimulation;
class PostStopProcessingTracker;
struct PreparedCapture;
class RecordingCaptureProviding;
class RecordingCapturing;
class RecordingJoinGate;
class RecordingSocketEvents;
class RecordingTask;
class SegmentPump;

// Runs one live recording at a time: its realtime socket, its durable chunk
// sender, its segment pump, its capture and the loops between them, from the
// start through pause and resume to the ending paths. What the socket
// reports is applied by its RecordingSocketEvents, the offline stretches are
// kept and reported by its RecordingOfflineSpans. Main thread only; every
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

    static constexpr double activityThreshold = 0.015;
    static constexpr double activityActivateAfter = 0.3;
    static constexpr double activityDeactivateAfter = 2.0;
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
    float micLevel() const { return m_micLevel; }
    float systemLevel() const { return m_systemLevel; }
    bool micHasFrames() const { return m_micHasFrames; }
    bool systemHasFrames() const { return m_systemHasFrames; }
    bool micActive() const { return m_micActive; }
    bool systemActive() const { return m_systemActive; }
    bool isPaused() const { return m_isPaused; }
    const QString& lastStatus() const { return m_lastStatus; }
    qint64 lastLostAudioChunks() const { return m_lastLostAudioChunks; }
    bool socketConnected() const { return m_socketConnected; }
    CaptureSourceMode captureMode() const { return m_captureMode; }
    QString captureModeLabel() const { return label(m_captureMode); }
    double capturedElapsed() const { return m_capturedElapsed; }
    const std::optional<QString>& activeSessionID() const { return m_activeSessionID; }
    const std::optional<QString>& activeInputID() const { return m_activeInputID; }
    QString activeSessionIDText() const { return m_activeSessionID.value_or(QString()); }
    QString activeInputIDText() const { return m_activeInputID.value_or(QString()); }
    bool hasActiveRecording() const { return m_activeInputID.has_value(); }
    const std::optional<QString>& operationInFlight() const { return m_operationInFlight; }
    QString operationInFlightText() const { return m_operationInFlight.value_or(QString()); }
    bool pauseEmitPending() const { return m_pauseEmitPending; }
    bool resumeEmitPending() const { return m_resumeEmitPending; }
    bool captureStalled() const { return m_captureStalled; }
    const CaptureSourceHealth& captureSourceHealth() const { return m_captureSourceHealth; }
    bool soundServerLost() const { return m_captureSourceHealth.soundServerLost; }
    bool microphoneMissing() const { return m_captureSourceHealth.microphoneMissing; }
    // The live recording's chunks cannot be stored: they wait in memory.
    bool storageFailing() const { return m_storageFailing; }
    // The recording paused because the memory hold filled; ends with a
    // resume or with the stores working again.
    bool storagePausedFull() const { return m_storagePausedFull; }
    bool localTerminalInProgress() const { return m_localTerminalInProgress; }
    bool isEchoCancellationActive() const;
    const std::optional<InputStatus>& latestServerStatus() const { return m_latestServerStatus; }
    const std::optional<CaptureHeartbeat>& captureHeartbeat() const { return m_captureHeartbeat; }
    const std::optional<QDateTime>& lastLocalPauseChangeAt() const { return m_lastLocalPauseChangeAt; }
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
    bool isCaptureAlive(const QDateTime& now) const;
    void log(const QString& text) const;
    std::optional<RecordingActionOutcome> beginOperation(const QString& name);
    void endOperation();
    void resetActivityGates();
    void setCaptureMode(CaptureSourceMode mode);
    void rebind(OrvaneEnvironment environment, DravikClient* client, TokenProvider tokenProvider);
    void setChunkQueueProvider(ChunkQueueProvider provider);

    // Start.
    using RecordingCaptureStarting::startCapture;
    QCoro::Task<void> startCapture(QString sessionID, QString inputID, double elapsedOffset) override;

    // Pause, resume and microphone switch.
    RecordingActionOutcome setPaused(bool paused);
    void togglePause();
    void switchMicrophone(const std::optional<QString>& uid);
    void setResumeEmitPending(bool pending, bool persist);

    // Stop.
    QCoro::Task<void> stop();
    QCoro::Task<void> stopCapture();
    void reportOfflineSpan(const QString& inputID, const OfflineSpanBody& body);

    // The other endings.
    QCoro::Task<void> cancel();
    QCoro::Task<void> releaseForLater();
    QCoro::Task<void> pauseForTermination();
    QCoro::Task<void> teardown();
    QCoro::Task<void> handleStorageBackstop();
    // Neither the queue nor the server takes the audio and the memory hold
    // is full: the recording pauses instead of recording into nothing.
    void handleMemoryHoldFull();
    QCoro::Task<void> teardownLocally(QString status);
    void startSegmentPump(const QString& recordingID, std::shared_ptr<OrvaneSocket> socket,
                          std::shared_ptr<RecordingCapturing> capture);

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
    friend class RecordingSocketEvents;
    friend class RecordingCoordinatorTestPeer;

    const std::shared_ptr<DurableChunkSender>& chunkSender() const { return m_chunkSender; }
    const std::shared_ptr<SegmentPump>& segmentPump() const { return m_segmentPump; }
    void clearRecordingState();
    void startCaptureHealthMonitor();

    // The steps of a start, in order.
    void throwIfOperationInFlight() const;
    void beginRecordingState(const QString& sessionID, const QString& inputID, double elapsedOffset);
    std::shared_ptr<OrvaneSocket> makeRecordingSocket(const Configuration& configuration);
    static QCoro::Task<QString> socketToken(QPointer<RecordingCoordinator> self, std::optional<QString> refused);
    void openChunkSender(const QString& inputID);
    void connectRecordingSocket(const Configuration& configuration, const std::shared_ptr<OrvaneSocket>& socket,
                                const QString& token);
    // Logs why the capture did not start and hands the failure back, so the
    // caller can tear down before rethrowing it.
    std::exception_ptr tryStartCapture(const PreparedCapture& prepared, const QString& micName);
    void runCaptureLoops(const QString& inputID, const std::shared_ptr<OrvaneSocket>& socket,
                         const std::shared_ptr<RecordingCapturing>& capture);
    // Runs `call` on the coordinator's thread if the coordinator still exists then.
    template <typename Call>
    static void callOnHome(QObject* home, QPointer<RecordingCoordinator> self, Qt::ConnectionType type, Call call);

    template <typename T>
    void assign(T& field, const T& value, void (RecordingCoordinator::*signal)())
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT(this->*signal)();
    }

    QDateTime now() const;
    void setCapture(std::shared_ptr<RecordingCapturing> capture);
    void setActiveInputID(std::optional<QString> id);
    void setOperationInFlight(std::optional<QString> name);
    void setLastStatus(const QString& status) { assign(m_lastStatus, status, &RecordingCoordinator::lastStatusChanged); }
    // Every way out of a pause (local, mirrored, reconciled) refreshes the
    // heartbeat, so the watchdog never counts the paused span as a stall.
    void setIsPaused(bool paused);
    void setLocalTerminalInProgress(bool value);
    void setSocketConnected(bool value) { assign(m_socketConnected, value, &RecordingCoordinator::socketConnectedChanged); }
    // Whether the connection is up at the moment of a decision: the socket's
    // disconnect event may still wait in the event loop's queue.
    bool connectionUp() const { return m_socketConnected && m_socket && m_socket->isConnected(); }
    void setCapturedElapsed(double value) { assign(m_capturedElapsed, value, &RecordingCoordinator::capturedElapsedChanged); }
    void setCaptureStalled(bool value) { assign(m_captureStalled, value, &RecordingCoordinator::captureStalledChanged); }
    // Logs each change of what of the capture's sources is gone.
    void setCaptureSourceHealth(const CaptureSourceHealth& health);
    void setLiveStorage(bool failing, bool pausedFull);
    // Logs and adds to the stop's status what of the recording was lost.
    void reportLostAudio(DurableChunkSender& sender);
    void setPauseEmitPending(bool value) { assign(m_pauseEmitPending, value, &RecordingCoordinator::pauseEmitPendingChanged); }
    void setMeters(float mic, float system);
    void clearMeters();
    void cancelTask(std::shared_ptr<RecordingTask>& task);
    QCoro::Task<void> teardownSteps();
    QCoro::Task<void> waitForVerdict();
    // The steps of a stop; the tail's three endings are one each.
    void logStopCounts(const DurableChunkSender* sender);
    QCoro::Task<void> finalizeStop(QString inputID, std::shared_ptr<DurableChunkSender> sender);
    void deferStopFinalize(DurableChunkSender* sender);
    void preserveStopTail(const QString& inputID, DurableChunkSender* sender);
    void preservedTailOfflineSpan(const QString& inputID, std::int64_t buffered);
    // One watchdog cycle at the wall clock's now.
    void tickElapsed(const QDateTime& now);
    void retryHeldChunks();
    void checkCaptureHealth(const QDateTime& now);
    void handleSegment(const FMP4AACEncoder::Segment& segment, SegmentPump& pump);
    void handleLevels(const CaptureLevelReading& reading);
    void handleDiagnostic(const CaptureDiagnosticEvent& event);
    // Whether the recording that was live as `generation` for `inputID` still is.
    bool isSameRecording(std::uint64_t generation, const QString& inputID) const;
    // True once per recording: the caller is the one that runs onCompleted.
    bool claimCompletion();
    QCoro::Task<void> completeRecording();

    static QCoro::Task<void> emitPendingPauseTask(QPointer<RecordingCoordinator> self, QString inputID);
    static QCoro::Task<void> socketEventsLoop(QPointer<RecordingCoordinator> self, std::shared_ptr<OrvaneSocket> socket,
                                              CancellationToken token);
    static QCoro::Task<void> segmentPumpLoop(QPointer<RecordingCoordinator> self, std::shared_ptr<RecordingCapturing> capture,
                                             std::shared_ptr<SegmentPump> pump, CancellationToken token);
    static QCoro::Task<void> levelsLoop(QPointer<RecordingCoordinator> self, std::shared_ptr<RecordingCapturing> capture,
                                        CancellationToken token);
    static QCoro::Task<void> diagnosticsLoop(QPointer<RecordingCoordinator> self, std::shared_ptr<RecordingCapturing> capture,
                                             CancellationToken token);
    static QCoro::Task<void> captureHealthLoop(QPointer<RecordingCoordinator> self, Clock* clock, CancellationToken token);

    // Observable.
    qint64 m_chunkCount = 0;
    qint64 m_totalBytesSent = 0;
    qint64 m_ackCount = 0;
    float m_micLevel = 0;
    float m_systemLevel = 0;
    bool m_micHasFrames = false;
    bool m_systemHasFrames = false;
    bool m_micActive = false;
    bool m_systemActive = false;
    bool m_isPaused = false;
    QString m_lastStatus;
    qint64 m_lastLostAudioChunks = 0;
    std::optional<CaptureHeartbeat> m_captureHeartbeat;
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

    // The live recording.
    std::shared_ptr<OrvaneSocket> m_socket;
    std::shared_ptr<RecordingJoinGate> m_joinGate;
    std::shared_ptr<RecordingCapturing> m_capture;
    CaptureActivityGate m_micActivityGate;
    CaptureActivityGate m_systemActivityGate;
    Clock::duration m_activityGateEpoch{};
    std::shared_ptr<SegmentPump> m_segmentPump;
    std::shared_ptr<DurableChunkSender> m_chunkSender;
    RecordingOfflineSpans* m_offlineSpans = nullptr;
    std::unique_ptr<RecordingSocketEvents> m_socketEvents;
    // Counts the recordings started, so a task that waited can tell the
    // recording it belongs to from a later one on the same input.
    std::uint64_t m_recordingGeneration = 0;
    std::uint64_t m_completedGeneration = 0;
    std::uint64_t m_remoteStopGeneration = 0;
    bool m_pauseEmitPending = false;
    bool m_resumeEmitPending = false;
    std::shared_ptr<RecordingTask> m_segmentPumpTask;
    std::shared_ptr<RecordingTask> m_socketEventsTask;
    std::shared_ptr<RecordingTask> m_levelsTask;
    std::shared_ptr<RecordingTask> m_diagnosticsTask;
    std::shared_ptr<RecordingTask> m_captureHealthTask;
    bool m_captureStalled = false;
    CaptureSourceHealth m_captureSourceHealth;
    bool m_storageFailing = false;
    bool m_storagePausedFull = false;
    std::optional<QDateTime> m_lastStallLogAt;
    double m_capturedElapsed = 0;
    ElapsedAccumulator m_elapsedAccumulator;
    std::optional<InputStatus> m_latestServerStatus;
    std::optional<QString> m_activeSessionID;
    std::optional<QString> m_operationInFlight;
    std::optional<QString> m_activeInputID;
    bool m_localTerminalInProgress = false;
    std::optional<QDateTime> m_lastLocalPauseChangeAt;
};

} // namespace orvane
