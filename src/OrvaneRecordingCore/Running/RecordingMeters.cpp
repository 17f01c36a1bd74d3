/*
 * Turns capture readings into what the meters publish: two levels, two flags for frames seen and
 * two for real sound, each with its own change signal. Levels follow each reading, while the frame
 * flags are only raised by readings and first-frame notes and fall again in clear(). The active
 * flags come from one gate per source, fed with seconds counted from a shared epoch.
 */
#include "OrvaneRecordingCore/Running/RecordingMeters.h"

#include "OrvanePlatform/NotifyingAssign.h"

#include <chrono>

namespace orvane {

RecordingMeters::RecordingMeters(Clock& monotonicClock, QObject* parent)
    : QObject(parent),
      m_clock(monotonicClock),
      m_micActivityGate(activityThreshold, activityActivateAfter, activityDeactivateAfter),
      m_systemActivityGate(activityThreshold, activityActivateAfter, activityDeactivateAfter),
      m_activityGateEpoch(monotonicClock.now())
{
}

void RecordingMeters::setLevels(float mic, float system)
{
    assignNotifying(*this, m_micLevel, mic, &RecordingMeters::micLevelChanged);
    assignNotifying(*this, m_systemLevel, system, &RecordingMeters::systemLevelChanged);
}

void RecordingMeters::clear()
{
    setLevels(0, 0);
    assignNotifying(*this, m_micHasFrames, false, &RecordingMeters::micHasFramesChanged);
    assignNotifying(*this, m_systemHasFrames, false, &RecordingMeters::systemHasFramesChanged);
}

// The gates and the epoch are replaced together: a fresh gate fed times from the old epoch would
// start its run at a large offset.
void RecordingMeters::resetActivity()
{
    m_micActivityGate = CaptureActivityGate(activityThreshold, activityActivateAfter, activityDeactivateAfter);
    m_systemActivityGate = CaptureActivityGate(activityThreshold, activityActivateAfter, activityDeactivateAfter);
    m_activityGateEpoch = m_clock.now();
    assignNotifying(*this, m_micActive, false, &RecordingMeters::micActiveChanged);
    assignNotifying(*this, m_systemActive, false, &RecordingMeters::systemActiveChanged);
}

void RecordingMeters::show(const CaptureLevelReading& reading, bool microphoneMissing)
{
    const float mic = microphoneMissing ? 0.0f : reading.mic;
    setLevels(mic, reading.system);
    // The frame test takes the raw level, not the silenced one, and never lowers the flag.
    if (RecordingProgressLog::levelShowsFrames(reading.mic))
        assignNotifying(*this, m_micHasFrames, true, &RecordingMeters::micHasFramesChanged);
    if (RecordingProgressLog::levelShowsFrames(reading.system))
        assignNotifying(*this, m_systemHasFrames, true, &RecordingMeters::systemHasFramesChanged);
    // Both gates get the same time: a reading 2.5 seconds after resetActivity() gives 2.5. The
    // microphone gate sees the silenced level.
    const double at = std::chrono::duration<double>(m_clock.now() - m_activityGateEpoch).count();
    assignNotifying(*this, m_micActive, m_micActivityGate.update(at, mic), &RecordingMeters::micActiveChanged);
    assignNotifying(*this, m_systemActive, m_systemActivityGate.update(at, reading.system),
                    &RecordingMeters::systemActiveChanged);
}

void RecordingMeters::noteFirstFrame(RecordingProgressLog::FirstFrame source)
{
    switch (source) {
    case RecordingProgressLog::FirstFrame::microphone:
        assignNotifying(*this, m_micHasFrames, true, &RecordingMeters::micHasFramesChanged);
        break;
    case RecordingProgressLog::FirstFrame::systemAudio:
        assignNotifying(*this, m_systemHasFrames, true, &RecordingMeters::systemHasFramesChanged);
        break;
    // No source is named, so both flags stay as they are.
    case RecordingProgressLog::FirstFrame::none:
        break;
    }
}

} // namespace orvane
