#pragma once

#include "OrvaneRecordingCore/Coordinator/RecordingActionOutcome.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace orvane {

class RecordingCoordinator;

// The live recording's pause: whether it is paused, what of a pause or
// resume the server has yet to hear (a pause waits for the queue to drain
// before it is sent; a resume decided offline is pushed on reconnect), and
// the pause a full memory hold forces while the stores fail. Part of the
// recording coordinator, which owns it, publishes its values and lets it
// reach the recording's socket, segment pump and chunk sender. Main thread
// only.
class RecordingPause final : public QObject {
    Q_OBJECT

public:
    explicit RecordingPause(RecordingCoordinator& recording);

    bool isPaused() const { return m_isPaused; }
    bool pauseEmitPending() const { return m_pauseEmitPending; }
    bool resumeEmitPending() const { return m_resumeEmitPending; }
    bool storageFailing() const { return m_storageFailing; }
    bool storagePausedFull() const { return m_storagePausedFull; }
    const std::optional<QDateTime>& lastLocalChangeAt() const { return m_lastLocalChangeAt; }

    RecordingActionOutcome setPaused(bool paused);
    void toggle();
    void handleMemoryHoldFull();

    // Every way out of a pause (local, mirrored, reconciled) refreshes the
    // heartbeat, so the watchdog never counts the paused span as a stall.
    void setIsPaused(bool paused);
    void setPauseEmitPending(bool value);
    // `persist` keeps the marker in the chunk queue too, for recovery.
    void setResumeEmitPending(bool pending, bool persist);
    void setLiveStorage(bool failing, bool pausedFull);
    void setLastLocalChangeAt(std::optional<QDateTime> at) { m_lastLocalChangeAt = std::move(at); }

Q_SIGNALS:
    void isPausedChanged();
    void pauseEmitPendingChanged();
    void resumeEmitPendingChanged();
    void storageFailingChanged();

private:
    static QCoro::Task<void> emitPendingPauseTask(QPointer<RecordingCoordinator> recording, QString inputID);

    RecordingCoordinator& m_recording;
    bool m_isPaused = false;
    bool m_pauseEmitPending = false;
    bool m_resumeEmitPending = false;
    std::optional<QDateTime> m_lastLocalChangeAt;
    bool m_storageFailing = false;
    bool m_storagePausedFull = false;
};

} // namespace orvane
