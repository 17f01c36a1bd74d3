/*
 * Records an accepted offer as state alone; an unset isRecording callback counts as no live
 * recording, so the other two checks still decide.
 */
#include "OrvaneAppCore/Application/HeadlessFloatingPanel.h"

namespace orvane {

void HeadlessFloatingPanel::offer(const MeetingDetection& detection)
{
    if ((m_callbacks.isRecording && m_callbacks.isRecording()) || m_dismissals.isDismissed(detection.pid) ||
        m_mode == Mode::offer(detection.pid))
        return;
    setCurrent(detection.pid, Mode::offer(detection.pid));
}

} // namespace orvane
