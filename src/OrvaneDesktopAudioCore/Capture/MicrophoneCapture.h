#pragma once

#include "OrvaneAudioCore/PCMBuffer.h"
#include "OrvanePlatform/Channel.h"
#include "OrvanePlatform/Clock.h"
#include "OrvanePlatform/OrvaneError.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// Records the chosen microphone (a sound-server source; none = the server's
// default source) as 32-bit float mono frames at the session's rate, with
// WebRTC echo cancellation against the default sink's monitor when the
// start policy turns it on. Each read from the server (about 20 ms) becomes
// one frame; with echo cancellation, its whole 10 ms blocks, the rest waiting
// for the next read. It watches its own stream: a move or suspension
// is posted as an engine-configuration change, a lost stream is reconnected,
// and a health line is logged every 5 s. A monitor (what a sink plays) is
// never recorded as the microphone: a start with only monitors fails; when
// the source goes during a capture and only monitors are left, the capture
// waits, and takes the chosen source, or else the default input, as soon as
// one is there; so it does when a restart's new source does not start, or
// the sound server is gone at a restart (the restart still throws). When the
// sound server goes away it connects again once the server is back; the
// frame stream never ends for any of these.
// start(), restart() and stop() are called one at a time from the owner's
// thread; frames arrive on the sound server's loop thread.
class MicrophoneCapture {
public:
    struct PCMFrame {
        PCMBuffer buffer;
        // CLOCK_MONOTONIC nanoseconds when the frame was read.
        std::uint64_t hostTime = 0;
    };

    class CaptureError : public OrvaneError {
    public:
        enum class Kind { engineStart, setDeviceFailed, converterCreate, converterOutput };

        static CaptureError engineStart(QString reason);
        static CaptureError setDeviceFailed(std::int32_t status);
        explicit CaptureError(Kind kind, QString reason = {}, std::int32_t status = 0);

        Kind kind() const { return m_kind; }
        std::int32_t status() const { return m_status; }
        QString description() const override;

    private:
        Kind m_kind;
        QString m_reason;
        std::int32_t m_status;
    };

    struct Dependencies {
        // Paces the health loop; must outlive the capture.
        Clock* healthClock = nullptr;
        // Stamps buffers from the audio thread; must be thread-safe.
        std::function<Clock::duration()> now;
        // Paces the looks for a lost server or source (continuous by
        // default); must outlive the capture.
        Clock* recoveryClock = nullptr;
    };

    MicrophoneCapture(std::optional<std::uint32_t> deviceID, double sampleRate, bool echoCancellation);
    MicrophoneCapture(std::optional<std::uint32_t> deviceID, double sampleRate, bool echoCancellation, Dependencies dependencies);
    ~MicrophoneCapture();
    MicrophoneCapture(const MicrophoneCapture&) = delete;
    MicrophoneCapture& operator=(const MicrophoneCapture&) = delete;

    Channel<PCMFrame> stream() const;
    bool aecActive() const;
    const PCMFormat& targetFormat() const;
    void setLogger(std::function<void(const QString&)> logger);

    void start();
    void restart(std::optional<std::uint32_t> deviceID);
    void stop();

    // The source our stream records from now; nullopt while not running.
    std::optional<std::uint32_t> currentDevice() const;
    std::int64_t tapBufferCount() const;
    // Started, and no source left to record from but monitors, or none
    // that starts.
    bool microphoneMissing() const;
    // Started, and the sound server went away and is not back yet, or its
    // stream has brought nothing for longer than silentStreamBound: a
    // running stream brings silence too, so the server has stopped
    // answering (hangs) or the source stopped delivering. What it holds back
    // meanwhile still comes once it delivers again.
    bool soundServerLost() const;

    // The recording's capture watchdog counts a capture that long without
    // audio as stalled.
    static constexpr std::chrono::seconds silentStreamBound{5};

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace orvane
