#pragma once

#include "OrvaneAudioCore/CaptureHeartbeat.h"
#include "OrvaneAudioCore/CaptureSourceMode.h"
#include "OrvaneAudioCore/ElapsedAccumulator.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace orvane {

// One cycle of the capture-health watchdog: captured-time accounting and the
// stall verdict with its throttled log lines. The heartbeat's last frame is
// the last emitted media chunk, so a stall means no audio reached the queue.
struct CaptureWatchdog {
    static constexpr double checkInterval = 0.5;
    static constexpr double staleAfter = 5.0;
    static constexpr double stallLogInterval = 10.0;

    struct State {
        bool captureStalled = false;
        std::optional<QDateTime> lastStallLogAt;

        friend bool operator==(const State&, const State&) = default;
    };

    struct Check {
        State state;
        std::optional<QString> line;
    };

    // Frames (emitted chunks) arrived no longer than staleAfter ago.
    static bool isCapturing(const std::optional<CaptureHeartbeat>& heartbeat, const QDateTime& now);

    // Counts the time since the previous tick only when the recording is live
    // at now; a stalled or paused stretch adds nothing.
    static void tickElapsed(ElapsedAccumulator& accumulator, bool inputActive, bool isPaused,
                            const std::optional<CaptureHeartbeat>& heartbeat, const QDateTime& now);

    static Check checkCaptureHealth(const State& state, const std::optional<CaptureHeartbeat>& heartbeat, bool inputActive,
                                    bool isPaused, CaptureSourceMode mode, std::int64_t chunkCount, const QDateTime& now);

    static QString recoveredLine();
};

} // namespace orvane
