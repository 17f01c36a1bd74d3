/*
 * Passes each transition through one setter, which writes all three fields before a single signal,
 * so listeners never read a half-changed state.
 */
#include "OrvaneRecordingCore/PostStopProcessingTracker.h"

namespace orvane {

void PostStopProcessingTracker::set(bool armed, Step step, Outcome outcome)
{
    if (armed == m_armed && step == m_step && outcome == m_outcome)
        return;
    m_armed = armed;
    m_step = step;
    m_outcome = outcome;
    emit changed();
}

void PostStopProcessingTracker::arm() { set(true, Step::sendingTail, Outcome::inProgress); }

// Does nothing unless armed, so a late call cannot revive a cleared state.
void PostStopProcessingTracker::markTailPreserved()
{
    if (m_armed && m_outcome == Outcome::inProgress)
        set(true, Step::preservedTail, m_outcome);
}

void PostStopProcessingTracker::disarm() { set(false, Step::none, Outcome::inProgress); }

} // namespace orvane
