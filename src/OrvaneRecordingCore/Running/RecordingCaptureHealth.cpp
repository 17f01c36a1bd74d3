/*
 * Holds the capture state of a recording and publishes its changes as signals, leaving the
 * verdicts to CaptureWatchdog. begin() sets up the heartbeat and the elapsed time, and arriving
 * frames move the heartbeat on. tickElapsed() and checkStall() then read that heartbeat at the
 * time they are given, so both depend on frames being recorded. Source health comes in separately
 * and can stop the elapsed time before the heartbeat goes stale.
 */
#include "OrvaneRecordingCore/Running/RecordingCaptureHealth.h"

#include "OrvanePlatform/NotifyingAssign.h"
#include "OrvaneRecordingCore/Running/CaptureWatchdog.h"

namespace orvane {

RecordingCaptureHealth::RecordingCaptureHealth(Logger logger, std::function<void()> soundServerLost, QObject* parent)
    : QObject(parent),
      m_logger(std::move(logger)),
      m_soundServerLost(std::move(soundServerLost)),
      m_elapsedAccumulator(0, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).addYears(-3000))
{
}

void RecordingCaptureHealth::log(const QString& line) const
{
    if (m_logger)
        m_logger(line);
}

bool RecordingCaptureHealth::isCaptureAlive(const QDateTime& at) const
{
    return CaptureWatchdog::isCapturing(m_heartbeat, at);
}

void RecordingCaptureHealth::begin(const QDateTime& startedAt, double elapsedOffset)
{
    // The start time counts as the first sign of life, so a recording gets the full staleAfter of
    // 5 seconds to deliver its first frame.
    m_heartbeat = CaptureHeartbeat(CaptureWatchdog::staleAfter, startedAt);
    m_elapsedAccumulator = ElapsedAccumulator(elapsedOffset, startedAt);
    setCapturedElapsed(elapsedOffset);
}

void RecordingCaptureHealth::recordFrame(const QDateTime& at)
{
    // Before the first begin() there is no heartbeat, and frames are ignored.
    if (m_heartbeat)
        m_heartbeat->recordFrame(at);
}

void RecordingCaptureHealth::refreshHeartbeat(const QDateTime& at)
{
    if (m_heartbeat)
        m_heartbeat->lastFrameAt = at;
}

void RecordingCaptureHealth::setCapturedElapsed(double value)
{
    assignNotifying(*this, m_capturedElapsed, value, &RecordingCaptureHealth::capturedElapsedChanged);
}

void RecordingCaptureHealth::setCaptureStalled(bool value)
{
    assignNotifying(*this, m_captureStalled, value, &RecordingCaptureHealth::captureStalledChanged);
}

void RecordingCaptureHealth::setSourceHealth(const CaptureSourceHealth& health)
{
    // The old value is copied because the member is overwritten before the comparisons below,
    // which log only on a change of each flag.
    const CaptureSourceHealth was = m_sourceHealth;
    if (health == was)
        return;
    // Stored before the callback and the signal, so whoever reads the health from them sees the
    // new state.
    m_sourceHealth = health;
    if (health.soundServerLost && m_soundServerLost)
        m_soundServerLost();
    if (health.soundServerLost && !was.soundServerLost)
        log(QStringLiteral("⚠ sound server gone — nothing is captured until it returns"));
    else if (!health.soundServerLost && was.soundServerLost)
        log(QStringLiteral("sound server back — capture reconnected"));
    if (health.microphoneMissing && !was.microphoneMissing)
        log(QStringLiteral("⚠ microphone gone — no input left but monitors; waiting for one"));
    else if (!health.microphoneMissing && was.microphoneMissing)
        log(QStringLiteral("microphone back — recording from it again"));
    Q_EMIT captureSourceHealthChanged();
}

void RecordingCaptureHealth::tickElapsed(const QDateTime& at, bool recording, bool paused, CaptureSourceMode mode)
{
    // Nothing reaches the recording while the sound server is gone (or the
    // only source, the microphone, is): the time stands still from the
    // moment that is known, not only once the chunks have stopped a while.
    const bool nothingCaptured =
        m_sourceHealth.soundServerLost || (m_sourceHealth.microphoneMissing && !includesSystemAudio(mode));
    // Passed as a pause, so the tick still happens but adds nothing. With the microphone missing,
    // a mode that includes system audio goes on counting.
    CaptureWatchdog::tickElapsed(m_elapsedAccumulator, recording, paused || nothingCaptured, m_heartbeat, at);
    setCapturedElapsed(m_elapsedAccumulator.elapsed);
}

void RecordingCaptureHealth::checkStall(const QDateTime& at, bool recording, bool paused, CaptureSourceMode mode,
                                        std::int64_t chunkCount)
{
    // The watchdog's state is rebuilt from the two members and written back below. While not
    // recording it comes back unchanged, so a stall flag stays set until restartWatch() or
    // clear().
    const CaptureWatchdog::Check check = CaptureWatchdog::checkCaptureHealth(
        CaptureWatchdog::State{m_captureStalled, m_lastStallLogAt}, m_heartbeat, recording, paused, mode, chunkCount, at);
    m_lastStallLogAt = check.state.lastStallLogAt;
    setCaptureStalled(check.state.captureStalled);
    if (check.line)
        log(*check.line);
}

void RecordingCaptureHealth::restartWatch()
{
    // Also drops the time of the last line, so a following stall starts afresh, and no recovery
    // line is logged.
    setCaptureStalled(false);
    m_lastStallLogAt.reset();
}

void RecordingCaptureHealth::clear()
{
    setCaptureStalled(false);
    // Goes through the setter, so a lost server or microphone is logged as back and the signal is
    // sent. The heartbeat and the elapsed time stay until the next begin().
    setSourceHealth({});
    m_lastStallLogAt.reset();
}

} // namespace orvane
