#pragma once

#include <QDateTime>

#include <optional>

namespace orvane {

// Whether audio frames are still arriving, judged on the wall clock.
struct CaptureHeartbeat {
    double staleAfter = 0;
    QDateTime startedAt;
    std::optional<QDateTime> lastFrameAt;

    CaptureHeartbeat(double staleAfter, QDateTime startedAt);

    void recordFrame(const QDateTime& at);
    // Strictly later than staleAfter; a clock that ran backwards is never
    // stale.
    bool isStale(const QDateTime& at) const;
    // Seconds since the last frame, or since the start before the first.
    double timeSinceLastFrame(const QDateTime& at) const;

    friend bool operator==(const CaptureHeartbeat&, const CaptureHeartbeat&) = default;
};

} // namespace orvane
