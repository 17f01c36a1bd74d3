#pragma once

#include "OrvaneAudioCore/PCMBuffer.h"
#include "OrvanePlatform/Channel.h"
#include "OrvanePlatform/Clock.h"
#include "OrvanePlatform/OrvaneError.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// Captures what the computer plays on the default sink, without this
// process's own playback: every other application's playback stream on that
// sink is recorded on its own (a per-stream monitor) and summed, paced by a
// clock that keeps time while nothing plays. Frames are 32-bit float mono at
// the tap's rate. A tap serves one capture: stop(), a failed start or the
// loss of the sink ends its frame stream. When the sound server itself goes
// away (killed, restarted), the stream stays open and the tap connects again
// once the server is back, to the default sink it has then.
class SystemAudioTap {
public:
    struct PCMFrame {
        PCMBuffer buffer;
        // CLOCK_MONOTONIC nanoseconds when the frame was published.
        std::uint64_t hostTime = 0;
    };

    class TapError : public OrvaneError {
    public:
        enum class Kind { streamOutput, streamStart, noDisplay };

        explicit TapError(Kind kind, QString reason = {});
        Kind kind() const { return m_kind; }
        QString description() const override;

    private:
        Kind m_kind;
        QString m_reason;
    };

    struct Dependencies {
        Clock* healthClock = nullptr;
        // Must be thread-safe.
        std::function<Clock::duration()> now;
        // Paces the tries to reach a server that went away (continuous by
        // default).
        Clock* recoveryClock = nullptr;
    };

    explicit SystemAudioTap(double sampleRate);
    SystemAudioTap(double sampleRate, Dependencies dependencies);
    ~SystemAudioTap();
    SystemAudioTap(const SystemAudioTap&) = delete;
    SystemAudioTap& operator=(const SystemAudioTap&) = delete;

    Channel<PCMFrame> stream() const;
    const PCMFormat& streamFormat() const;
    void setLogger(std::function<void(const QString&)> logger);

    // Never throws: a start that fails ends the frame stream and leaves its
    // error in startError().
    void start();
    void stop();

    std::optional<TapError> startError() const;
    bool isStreamActive() const;
    // Started, and the sound server went away and is not back yet.
    bool soundServerLost() const;

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace orvane
