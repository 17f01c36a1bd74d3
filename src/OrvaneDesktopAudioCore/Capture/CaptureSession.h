#pragma once

#include "OrvaneAudioCore/CaptureDiagnosticEvent.h"
#include "OrvaneAudioCore/CaptureLevelReading.h"
#include "OrvaneAudioCore/CaptureSourceHealth.h"
#include "OrvaneAudioCore/CaptureSourceMode.h"
#include "OrvaneAudioCore/FMP4AACEncoder.h"
#include "OrvaneAudioCore/PCMFormat.h"
#include "OrvaneAudioCore/SilenceWatchdog.h"
#include "OrvaneDesktopAudioCore/Capture/MicrophoneCapture.h"
#include "OrvaneDesktopAudioCore/Capture/SystemAudioTap.h"
#include "OrvaneDesktopAudioCore/Devices/AudioRouteMonitor.h"
#include "OrvaneDesktopAudioCore/Mixer/AudioMixer.h"
#include "OrvanePlatform/Channel.h"
#include "OrvanePlatform/Clock.h"
#include "OrvanePlatform/OrvaneError.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace orvane {

// The capture pipeline of one recording: the microphone and the system-audio
// tap feed the mixer, the mixer feeds the encoder, and everything that
// happens is published as diagnostic events. Lives on one thread (the
// recording coordinator's), which runs the pumps as coroutines; the sources
// deliver on the sound server's threads. One session serves one recording.
//
// Its work is spread over the CaptureSession*.cpp files by job: the start,
// the source mode and the stop here, the frames and their pumps in
// CaptureSessionFrames, the route changes in CaptureSessionRoutes.
class CaptureSession : public QObject {
    Q_OBJECT

public:
    class SessionError : public OrvaneError {
    public:
        enum class Kind { alreadyStarted, notStarted };

        explicit SessionError(Kind kind) : m_kind(kind) {}
        Kind kind() const { return m_kind; }
        QString description() const override;

    private:
        Kind m_kind;
    };

    struct Dependencies {
        // The first-frames check sleeps on it (continuous by default).
        Clock* firstFramesClock = nullptr;
        // The mixer's stall clock and the route-restart debounce (uptime by
        // default).
        Clock* uptimeClock = nullptr;
        Clock* routeRestartClock = nullptr;
        // Seconds on a monotonic clock, for the silence watchdog.
        std::function<double()> monotonicSeconds;
    };

    static constexpr std::uint32_t mixerChunkFrames = 960;
    static constexpr std::uint64_t sourceStallThresholdNs = 250'000'000;
    static constexpr double routeRestartDebounce = 0.75;

    CaptureSession(int bitrate, CaptureSourceMode sourceMode, std::unique_ptr<AudioRouteMonitor> routeMonitor,
                   std::optional<std::uint32_t> microphoneDeviceID, bool echoCancellation, double sampleRate,
                   double silenceAfterSeconds, float silenceThreshold);
    CaptureSession(int bitrate, CaptureSourceMode sourceMode, std::unique_ptr<AudioRouteMonitor> routeMonitor,
                   std::optional<std::uint32_t> microphoneDeviceID, bool echoCancellation, double sampleRate,
                   double silenceAfterSeconds, float silenceThreshold, Dependencies dependencies);
    ~CaptureSession() override;

    Channel<FMP4AACEncoder::Segment> segments() const;
    Channel<CaptureLevelReading> levels() const { return m_levelStream; }
    Channel<CaptureDiagnosticEvent> diagnostics() const { return m_diagStream; }
    bool echoCancellationActive() const;
    // Of the sources the session has started; the microphone counts only
    // while the active mode includes it.
    CaptureSourceHealth sourceHealth() const;

    void start();
    // Stops the sources, lets the pumps hand over every frame captured up to
    // now, flushes the mixer and finishes the encoder.
    QCoro::Task<void> stop();
    void setSourceMode(CaptureSourceMode mode);
    void switchMicrophone(std::optional<std::uint32_t> deviceID);
    std::vector<CaptureDiagnosticEvent> drainBufferedDiagnostics();

    std::int64_t micSamplesFed() const;
    std::int64_t systemSamplesFed() const;

    static QString formatDescription(const PCMFormat& format);

private:
    void emitDiagnostic(CaptureDiagnosticEvent::Kind kind, const QString& message);
    CaptureSourceMode activeSourceMode() const;

    // --- route changes
    void startRouteMonitor();
    void stopRouteMonitor();
    void handleRouteChange(AudioRouteChange change);
    void scheduleMicrophoneRestart();
    void restartMicrophoneOnDefaultDevice();

    void startMicrophoneCapture();
    void startSystemAudioCapture();

    // --- frames and their pumps
    void handleMicrophoneFrame(const MicrophoneCapture::PCMFrame& frame);
    void handleSystemFrame(const SystemAudioTap::PCMFrame& frame);
    void evaluateSilence(float micRMS, float systemRMS);
    void checkFirstFrames();

    static QCoro::Task<void> microphonePump(QPointer<CaptureSession> self, Channel<MicrophoneCapture::PCMFrame> frames);
    static QCoro::Task<void> systemPump(QPointer<CaptureSession> self, Channel<SystemAudioTap::PCMFrame> frames);
    static QCoro::Task<void> mixerToEncoder(QPointer<CaptureSession> self, Channel<PCMBuffer> mixed);
    static QCoro::Task<void> firstFramesTask(QPointer<CaptureSession> self, Clock* clock);

    const double m_sampleRate;
    const CaptureSourceMode m_sourceMode;
    Dependencies m_dependencies;
    std::unique_ptr<SystemAudioTap> m_systemTap;
    std::unique_ptr<MicrophoneCapture> m_mic;
    std::unique_ptr<AudioMixer> m_mixer;
    std::unique_ptr<FMP4AACEncoder> m_encoder;

    Channel<CaptureLevelReading> m_levelStream{ChannelPolicy::keepNewest(1)};
    mutable std::mutex m_levelLock;
    float m_lastMicRMS = 0;
    float m_lastSystemRMS = 0;

    Channel<CaptureDiagnosticEvent> m_diagStream{ChannelPolicy::keepNewest(64)};
    std::mutex m_diagBufferLock;
    std::vector<CaptureDiagnosticEvent> m_bufferedDiagnostics;

    mutable std::mutex m_counterLock;
    std::int64_t m_micSamplesFed = 0;
    std::int64_t m_systemSamplesFed = 0;
    std::int64_t m_systemDropped = 0;
    bool m_micSawFrames = false;
    bool m_systemSawFrames = false;

    mutable std::mutex m_modeLock;
    CaptureSourceMode m_activeSourceMode;

    bool m_systemCaptureStarted = false;
    bool m_systemStartFailed = false;
    bool m_microphoneCaptureStarted = false;
    std::optional<QCoro::Task<void>> m_micPump;
    std::optional<QCoro::Task<void>> m_systemPump;
    std::vector<QCoro::Task<void>> m_tasks;
    bool m_started = false;

    SilenceWatchdog m_silenceWatchdog;
    double m_captureStart = 0;

    std::unique_ptr<AudioRouteMonitor> m_routeMonitor;
    bool m_routeMonitorStarted = false;
    std::unique_ptr<Clock::Alarm> m_pendingRouteRestart;
};

} // namespace orvane
