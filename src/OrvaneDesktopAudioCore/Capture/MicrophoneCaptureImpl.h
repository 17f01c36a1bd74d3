#pragma once

#include "OrvaneDesktopAudioCore/Capture/MicrophoneCapture.h"

#include "OrvaneAudioCore/MicrophoneStartPolicy.h"
#include "OrvaneDesktopAudioCore/Capture/CaptureLogger.h"
#include "OrvaneDesktopAudioCore/Capture/EchoCanceller.h"
#include "OrvaneDesktopAudioCore/Capture/MicrophoneTapStats.h"
#include "OrvaneDesktopAudioCore/Devices/EngineConfigurationCenter.h"
#include "OrvaneDesktopAudioCore/SoundServer/CaptureStreamSupport.h"
#include "OrvaneDesktopAudioCore/SoundServer/CoreAudioError.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerConnection.h"
#include "OrvanePlatform/CancellationToken.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace orvane {

// The microphone's shared state. Its work is spread over the
// MicrophoneCapture*.cpp files by job: the streams and their callbacks,
// the frames they bring, the start, the choice of source, the recovery and
// the diagnostics; the tap's counts keep their own lock in MicrophoneTapStats.
// Internal to this module.
struct MicrophoneCapture::Impl : std::enable_shared_from_this<Impl> {
    Impl(std::optional<std::uint32_t> device, double rate, bool echo, Dependencies deps);

    const PCMFormat target;
    std::optional<std::uint32_t> lockedDeviceID;
    const bool echoCancellation;
    Dependencies dependencies;
    // Every frame waits for the consumer: what the server holds back while
    // it stalls comes at once afterwards, faster than the pump takes it, and
    // a frame dropped here is recorded audio lost.
    Channel<PCMFrame> channel{ChannelPolicy::unbounded()};
    std::atomic<bool> aec{false};

    CaptureLogger logger;

    std::unique_ptr<SoundServerConnection> connection;
    // Loop-thread state (or owner thread with the loop lock held).
    pa_stream* mic = nullptr;
    pa_stream* far = nullptr;
    std::unique_ptr<EchoCanceller> canceller;
    // Microphone samples not yet published (with echo cancellation, the
    // part of a 10 ms block), and far-end samples not yet analysed.
    std::vector<float> nearPending;
    std::vector<float> farPending;
    QString micDevice; // empty = the default source
    bool live = false;
    // The source the stream records from now; empty while none.
    QString currentSourceName;

    // The chosen source's name (written on the owner's thread with the loop
    // lock held): taken again when it returns, after the server numbered its
    // sources anew. Empty: the default input.
    QString preferredName;
    // Owner thread.
    bool waitingLogged = false;
    bool recoveryFailureLogged = false;
    CancellationToken recoveryToken = CancellationToken::none();
    // Set on the loop thread, acted on by recover() on the owner thread.
    std::atomic<bool> started{false};
    std::atomic<bool> serverLost{false};
    std::atomic<bool> reopenWanted{false};
    std::atomic<bool> sourceCheckWanted{false};
    std::atomic<bool> missing{false};

    MicrophoneTapStats stats;

    EngineConfigurationCenter::Token configChangeObserver = 0;
    CancellationToken healthToken = CancellationToken::none();

    void log(const QString& line) { logger.log(line); }

    static constexpr std::uint32_t defaultInputSelector = fourCharCode("dIn ");
    static QString idText(std::optional<std::uint32_t> id, const QString& none);
    static QString formatDescription(const PCMFormat& format);

    bool engineRunning() const { return mic && pa_stream_get_state(mic) == PA_STREAM_READY; }

    // --- streams and their callbacks (loop thread, or the owner with the loop lock held)
    QString openStreams(const QString& device, std::unique_ptr<EchoCanceller> newCanceller);
    pa_stream* connectRecord(const QString& device, const char* name, bool nearEnd);
    static void release(pa_stream*& stream) { CaptureStreamSupport::release(stream); }
    bool waitReady(pa_stream* stream);
    void closeStreams();
    static void stateChanged(pa_stream* stream, void* userdata);
    static void streamMoved(pa_stream* stream, void* userdata);
    static void configurationChanged(pa_stream*, void* userdata);

    // --- frames (loop thread)
    static void drain(pa_stream* stream, const std::function<void(const float*, std::size_t)>& accept);
    static void farReadable(pa_stream* stream, std::size_t, void* userdata);
    static void nearReadable(pa_stream* stream, std::size_t, void* userdata);
    std::uint32_t fragmentFrames() const { return CaptureStreamSupport::fragmentFrames(target.sampleRate); }
    void readNear(pa_stream* stream);
    void publish(std::span<const float> samples);

    // --- start and teardown (owner thread)
    void start();
    void ensureConnection();
    std::unique_ptr<EchoCanceller> makeCanceller(const MicrophoneStartPolicy::Decision& decision);
    void teardown();
    void startLoops();

    // --- the choice of source: never a monitor
    MicrophoneStartPolicy::Decision decideStart();
    QString pinnedSourceName(std::uint32_t deviceToSet);
    QString defaultMicrophoneName();
    void checkSource();
    void markMissing();

    // --- recovery (owner thread, every half second while started)
    void recover();
    bool reconnect();
    bool waitForServerAfterFailedStart();
    void waitForMicrophoneAfterFailedStart(const CaptureError& error);
    static void serverEvent(pa_context*, pa_subscription_event_type_t event, std::uint32_t, void* userdata);
    void reopen();

    // --- diagnostics
    double secondsSinceInstall();
    void logSettledFormats();
    void observeConfigurationChanges();
    void handleConfigurationChange();
    void healthCheck();
};

} // namespace orvane
