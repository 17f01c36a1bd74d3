/*
 * Debounces a level with a single run timer: a flip between loud and quiet restarts it, and the
 * verdict changes only once the current run is long enough.
 */
#include "OrvaneAudioCore/CaptureActivityGate.h"

namespace orvane {

CaptureActivityGate::CaptureActivityGate(float threshold, double activateAfter, double deactivateAfter)
    : m_threshold(threshold),
      m_activateAfter(activateAfter),
      m_deactivateAfter(deactivateAfter)
{
}

bool CaptureActivityGate::update(double now, float level)
{
    const bool loud = m_threshold < level;
    // The first call starts a run of length 0, so a positive activateAfter can't be met yet.
    if (!m_runStart || loud != m_runIsLoud) {
        m_runStart = now;
        m_runIsLoud = loud;
    }
    const double runLength = now - *m_runStart;
    if (loud) {
        if (!m_isActive && runLength >= m_activateAfter)
            m_isActive = true;
    } else {
        if (m_isActive && runLength >= m_deactivateAfter)
            m_isActive = false;
    }
    return m_isActive;
}

} // namespace orvane
