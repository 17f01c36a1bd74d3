#pragma once

#include "OrvanePlatform/Clock.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace orvane {

// What the microphone's tap did so far, for its log and health lines: the
// sound server's loop thread counts buffers while the owner's thread reads
// and resets, so every access goes under one lock. Internal to this module.
class MicrophoneTapStats {
public:
    struct Snapshot {
        std::int64_t bufferCount = 0;
        std::optional<Clock::duration> lastBufferAt;
        std::optional<Clock::duration> installedAt;
        std::optional<QString> installedFormatDescription;
    };

    Snapshot snapshot() const;
    std::int64_t bufferCount() const;
    // Returns the count including this buffer.
    std::int64_t countBuffer(const std::function<Clock::duration()>& now);
    void markInstalled(const std::function<Clock::duration()>& now, const QString& formatDescription);
    // Zero while not installed.
    double secondsSinceInstall(const std::function<Clock::duration()>& now) const;
    // At stop the count stays readable; at restart everything starts over.
    void clearInstall();
    void reset();

    // The source the stream records from, as the server last said.
    std::optional<std::uint32_t> currentDevice() const;
    void setCurrentDevice(std::optional<std::uint32_t> device);

    // When the record stream opened; nullopt while none is open.
    void setStreamOpenedAt(std::optional<Clock::duration> at);
    // How long the open stream has brought no buffer, counted from its
    // opening when none came since; nullopt while no stream is open.
    std::optional<Clock::duration> silentFor(Clock::duration now) const;

private:
    mutable std::mutex m_lock;
    std::int64_t m_bufferCount = 0;
    std::optional<Clock::duration> m_lastBufferAt;
    std::optional<Clock::duration> m_installedAt;
    std::optional<QString> m_installedFormatDescription;
    std::optional<std::uint32_t> m_currentDevice;
    std::optional<Clock::duration> m_streamOpenedAt;
};

} // namespace orvane
