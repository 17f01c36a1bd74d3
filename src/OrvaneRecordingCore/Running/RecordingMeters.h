#pragma once

#include "OrvaneAudioCore/CaptureActivityGate.h"
#include "OrvaneAudioCore/CaptureLevelReading.h"
#include "OrvanePlatform/Clock.h"
#include "OrvaneRecordingCore/Coordinator/RecordingProgressLog.h"

#include <QObject>

namespace orvane {

// What the live recording's two sources sound like: their levels, whether
// each has brought a frame yet, and whether each really carries sound (its
// activity gate). The recording coordinator owns it and publishes its values.
// Main thread only.
class RecordingMeters final : public QObject {
    Q_OBJECT

public:
    static constexpr double activityThreshold = 0.015;
    static constexpr double activityActivateAfter = 0.3;
    static constexpr double activityDeactivateAfter = 2.0;

    // The activity gates count their runs on `monotonicClock`.
    RecordingMeters(Clock& monotonicClock, QObject* parent);

    float micLevel() const { return m_micLevel; }
    float systemLevel() const { return m_systemLevel; }
    bool micHasFrames() const { return m_micHasFrames; }
    bool systemHasFrames() const { return m_systemHasFrames; }
    bool micActive() const { return m_micActive; }
    bool systemActive() const { return m_systemActive; }

    // A source that is gone keeps its last level in the readings the other
    // one brings: a missing microphone shows silence instead, and its gate
    // closes.
    void show(const CaptureLevelReading& reading, bool microphoneMissing);
    void noteFirstFrame(RecordingProgressLog::FirstFrame source);
    void silence() { setLevels(0, 0); }
    // Silence, and no source has brought a frame.
    void clear();
    // Both gates start over closed.
    void resetActivity();

Q_SIGNALS:
    void micLevelChanged();
    void systemLevelChanged();
    void micHasFramesChanged();
    void systemHasFramesChanged();
    void micActiveChanged();
    void systemActiveChanged();

private:
    void setLevels(float mic, float system);

    Clock& m_clock;
    float m_micLevel = 0;
    float m_systemLevel = 0;
    bool m_micHasFrames = false;
    bool m_systemHasFrames = false;
    bool m_micActive = false;
    bool m_systemActive = false;
    CaptureActivityGate m_micActivityGate;
    CaptureActivityGate m_systemActivityGate;
    Clock::duration m_activityGateEpoch{};
};

} // namespace orvane
