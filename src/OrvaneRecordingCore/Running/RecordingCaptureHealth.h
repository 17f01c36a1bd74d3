#pragma once

#include "OrvaneAudioCore/CaptureHeartbeat.h"
#include "OrvaneAudioCore/CaptureSourceHealth.h"
#include "OrvaneAudioCore/CaptureSourceMode.h"
#include "OrvaneAudioCore/ElapsedAccumulator.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace orvane {

// Whether the live capture is alive: its heartbeat (the last chunk that
// left), the captured time, the stall verdict and which of its sources is
// gone, with the log lines of their changes. The recording coordinator owns
// it, runs its watchdog cycle and publishes its values. Main thread only.
class RecordingCaptureHealth final : public QObject {
    Q_OBJECT

public:
    using Logger = std::function<void(const QString&)>;

    // `soundServerLost` runs when the sound server goes: no reading comes
    // while it is gone, so the meters would keep the last sound.
    RecordingCaptureHealth(Logger logger, std::function<void()> soundServerLost, QObject* parent);

    const std::optional<CaptureHeartbeat>& heartbeat() const { return m_heartbeat; }
    double capturedElapsed() const { return m_capturedElapsed; }
    bool captureStalled() const { return m_captureStalled; }
    const CaptureSourceHealth& sourceHealth() const { return m_sourceHealth; }
    bool isCaptureAlive(const QDateTime& at) const;

    // A recording starts at `startedAt` with `elapsedOffset` seconds captured
    // before it.
    void begin(const QDateTime& startedAt, double elapsedOffset);
    void recordFrame(const QDateTime& at);
    // Counts from `at` as if a frame had come then: a resume or a new
    // microphone is no stall.
    void refreshHeartbeat(const QDateTime& at);
    void setSourceHealth(const CaptureSourceHealth& health);

    // One watchdog cycle at `at`.
    void tickElapsed(const QDateTime& at, bool recording, bool paused, CaptureSourceMode mode);
    void checkStall(const QDateTime& at, bool recording, bool paused, CaptureSourceMode mode, std::int64_t chunkCount);
    // A new watch: nothing stalled, no stall logged yet.
    void restartWatch();
    // The capture has stopped: nothing is stalled or gone any more.
    void clear();
    void clearElapsed() { setCapturedElapsed(0); }

Q_SIGNALS:
    void capturedElapsedChanged();
    void captureStalledChanged();
    void captureSourceHealthChanged();

private:
    void setCapturedElapsed(double value);
    void setCaptureStalled(bool value);
    void log(const QString& line) const;

    const Logger m_logger;
    const std::function<void()> m_soundServerLost;
    std::optional<CaptureHeartbeat> m_heartbeat;
    ElapsedAccumulator m_elapsedAccumulator;
    double m_capturedElapsed = 0;
    bool m_captureStalled = false;
    std::optional<QDateTime> m_lastStallLogAt;
    CaptureSourceHealth m_sourceHealth;
};

} // namespace orvane
