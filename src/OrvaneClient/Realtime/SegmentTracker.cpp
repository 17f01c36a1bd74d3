/*
 * Keeps a segment number and a pause flag as observable values; a signal goes out only on a real
 * change, after the new value is stored.
 */
#include "OrvaneClient/Realtime/SegmentTracker.h"

namespace orvane {

void SegmentTracker::setCurrentSegment(qint64 segment)
{
    if (m_currentSegment == segment)
        return;
    m_currentSegment = segment;
    Q_EMIT currentSegmentChanged();
}

void SegmentTracker::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    Q_EMIT pausedChanged();
}

void SegmentTracker::pause()
{
    setPaused(true);
}

void SegmentTracker::resume()
{
    if (!m_paused)
        return;
    setPaused(false);
    // pausedChanged has already gone out, so its direct slots still read the old number. A second
    // resume returns above and skips no segment.
    m_currentSegment += 1;
    Q_EMIT currentSegmentChanged();
}

void SegmentTracker::clearPause()
{
    setPaused(false);
}

void SegmentTracker::advance(qint64 toAtLeast)
{
    if (m_currentSegment < toAtLeast)
        setCurrentSegment(toAtLeast);
}

void SegmentTracker::rewind(qint64 to)
{
    if (to < m_currentSegment)
        setCurrentSegment(to);
}

} // namespace orvane
