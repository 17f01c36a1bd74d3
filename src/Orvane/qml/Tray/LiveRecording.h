#pragma once

#include "OrvaneDesktopAppCore/StatusIndicator.h"
#include "OrvaneRecordingCore/Coordinator/RecordingActionOutcome.h"
#include "OrvaneRecordingCore/Status/RecordingStatus.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace orvane {

class AppViewModel;
class RecordingCoordinator;
class SessionCoordinator;

// What the recording views (the panel's recording section, the main
// window's banner, the note views' live header) read of the live recording,
// and the only way they act on it: pause and resume go to the coordinator,
// stop, discard and continue-later to the model's commands, whose outcomes
// no view reads. Main thread only.
class LiveRecording : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("handed to the views by the tray")
    Q_PROPERTY(QString status READ statusName NOTIFY stateChanged)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY stateChanged)
    Q_PROPERTY(QString indicator READ indicatorName NOTIFY stateChanged)
    Q_PROPERTY(QString phase READ phaseName NOTIFY stateChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY stateChanged)
    Q_PROPERTY(bool socketConnected READ socketConnected NOTIFY stateChanged)
    Q_PROPERTY(bool hasStartTime READ hasStartTime NOTIFY stateChanged)
    Q_PROPERTY(bool canGoToRecording READ canGoToRecording NOTIFY stateChanged)
    Q_PROPERTY(double level READ level NOTIFY levelChanged)
    Q_PROPERTY(QString stepLabel READ stepLabel NOTIFY stateChanged)
    Q_PROPERTY(QString stepText READ stepText NOTIFY stateChanged)
    Q_PROPERTY(QString echoWarning READ echoWarning NOTIFY stateChanged)
    Q_PROPERTY(QString localQueueWarning READ localQueueWarning NOTIFY stateChanged)
    // Empty while every source the recording takes is there.
    Q_PROPERTY(QString captureWarning READ captureWarning NOTIFY stateChanged)

public:
    // Everything must outlive the object; the hooks may be empty.
    struct Sources {
        SessionCoordinator* session = nullptr;
        RecordingCoordinator* recording = nullptr;
        std::function<std::optional<QDateTime>()> startedAt;
        std::function<QCoro::Task<RecordingActionOutcome>()> stop;
        std::function<QCoro::Task<RecordingActionOutcome>()> discard;
        std::function<QCoro::Task<RecordingActionOutcome>()> park;
        std::function<void(const QString& sessionID)> showRecordingInNotes;
        std::function<std::optional<QString>()> echoWarning;
        std::function<std::optional<QString>()> localQueueWarning;
    };

    static Sources sourcesOf(AppViewModel& model);

    explicit LiveRecording(Sources sources, QObject* parent = nullptr);
    ~LiveRecording() override;

    RecordingStatus status() const;
    StatusIndicator indicator() const;
    QString statusName() const;
    // "Ingen lyd" in place of "Tar opp" while nothing reaches the recording.
    QString statusLabel() const;
    QString indicatorName() const;
    QString phaseName() const;
    bool isPaused() const;
    bool socketConnected() const;
    bool hasStartTime() const;
    bool canGoToRecording() const;
    double level() const;
    double capturedElapsed() const;
    // The current post-stop step; empty before one is set.
    QString stepLabel() const;
    // The step, or "Lagrer" before one is set.
    QString stepText() const;
    QString echoWarning() const;
    QString localQueueWarning() const;
    QString captureWarning() const;
    // Whether the recording coordinator holds a live input.
    bool hasActiveRecording() const;
    RecordingCoordinator* recording() const { return m_sources.recording; }

    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void discard();
    Q_INVOKABLE void parkForLater();
    // Opens the notes list at the recording; only while recording.
    Q_INVOKABLE void goToRecording();

Q_SIGNALS:
    void stateChanged();
    void levelChanged();

private:
    static void runDetached(std::function<QCoro::Task<RecordingActionOutcome>()> command);

    Sources m_sources;
};

// The running time of one recording view and the blink of its dot: both
// refresh every half second while the view is shown, from the captured
// audio time, so the time stands still while paused. A view shown anew
// starts at 00:00 and not blinking.
class RecordingClock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(orvane::LiveRecording* live READ live WRITE setLive NOTIFY liveChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY ticked)
    Q_PROPERTY(bool pulse READ pulse NOTIFY ticked)

public:
    static constexpr int intervalMs = 500;

    explicit RecordingClock(QObject* parent = nullptr);

    LiveRecording* live() const { return m_live; }
    void setLive(LiveRecording* live);
    bool running() const { return m_timer.isActive(); }
    void setRunning(bool running);
    QString elapsedText() const;
    bool pulse() const { return m_pulse; }
    double elapsed() const { return m_elapsed; }

    // One refresh, as the timer does it.
    Q_INVOKABLE void tick();

Q_SIGNALS:
    void liveChanged();
    void runningChanged();
    void ticked();

private:
    QPointer<LiveRecording> m_live;
    QTimer m_timer;
    double m_elapsed = 0;
    bool m_pulse = false;
};

} // namespace orvane
