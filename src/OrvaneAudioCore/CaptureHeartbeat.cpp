/*
 * Measures the gap since the last recorded frame; the start time stands in until one arrives, so a
 * capture that never delivers can go stale too.
 */
#include "OrvaneAudioCore/CaptureHeartbeat.h"

namespace orvane {

CaptureHeartbeat::CaptureHeartbeat(double staleAfter, QDateTime startedAt)
    : staleAfter(staleAfter),
      startedAt(std::move(startedAt))
{
}

void CaptureHeartbeat::recordFrame(const QDateTime& at)
{
    lastFrameAt = at;
}

bool CaptureHeartbeat::isStale(const QDateTime& at) const
{
    return timeSinceLastFrame(at) > staleAfter;
}

double CaptureHeartbeat::timeSinceLastFrame(const QDateTime& at) const
{
    const QDateTime& since = lastFrameAt ? *lastFrameAt : startedAt;
    // msecsTo returns 0 when either time is invalid.
    return double(since.msecsTo(at)) / 1000.0;
}

} // namespace orvane
