/*
 * Judges from the heartbeat whether audio is arriving, and from that whether time counts and
 * whether a stall line is due. Nothing is stored here: the caller passes in the last State and
 * must keep the returned one, or the throttling and the recovery line stop working.
 */
#include "OrvaneRecordingCore/Running/CaptureWatchdog.h"

#include <cmath>

namespace orvane {

bool CaptureWatchdog::isCapturing(const std::optional<CaptureHeartbeat>& heartbeat, const QDateTime& now)
{
    return heartbeat && !heartbeat->isStale(now);
}

void CaptureWatchdog::tickElapsed(ElapsedAccumulator& accumulator, bool inputActive, bool isPaused,
                                  const std::optional<CaptureHeartbeat>& heartbeat, const QDateTime& now)
{
    // The tick is passed on even when not live, so that a dead stretch is not counted by the next
    // live tick.
    accumulator.tick(now, inputActive && !isPaused && isCapturing(heartbeat, now));
}

CaptureWatchdog::Check CaptureWatchdog::checkCaptureHealth(const State& state, const std::optional<CaptureHeartbeat>& heartbeat,
                                                           bool inputActive, bool isPaused, CaptureSourceMode mode,
                                                           std::int64_t chunkCount, const QDateTime& now)
{
    if (!heartbeat || !inputActive)
        return {state, std::nullopt};
    // A pause forgets the stall without a recovery line.
    if (isPaused)
        return {State{}, std::nullopt};
    if (!heartbeat->isStale(now)) {
        if (state.captureStalled)
            return {State{}, recoveredLine()};
        return {state, std::nullopt};
    }
    const double silence = heartbeat->timeSinceLastFrame(now);
    // A line logged at 12:00:00 silences the check at 12:00:09.5 and allows the one at 12:00:10. A
    // new stall is logged at once, whatever this says.
    const bool lineDue = !state.lastStallLogAt || double(state.lastStallLogAt->msecsTo(now)) / 1000.0 >= stallLogInterval;
    if (state.captureStalled && !lineDue)
        return {state, std::nullopt};
    const QString line = QStringLiteral("⚠ capture stalled — no audio frames for ") + QString::number(std::llround(silence)) +
                         QStringLiteral("s (mode=") + label(mode) + QStringLiteral(", chunks=") + QString::number(chunkCount) +
                         QStringLiteral(")");
    return {State{true, now}, line};
}

QString CaptureWatchdog::recoveredLine()
{
    return QStringLiteral("capture recovered — audio frames flowing again");
}

} // namespace orvane
