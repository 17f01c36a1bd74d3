#pragma once

#include "OrvaneAppCore/Application/FloatingPanel.h"
#include "OrvaneAppCore/Application/ModelField.h"
#include "OrvanePlatform/Clock.h"
#include "OrvaneRecordingCore/Coordinator/RecordingActionOutcome.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace orvane {

class PostStopState;
class RecordingCommands;
class RecordingCoordinator;
class SessionCoordinator;

// The recording's side of the floating panel: the start time of the live
// recording, the recording pill while it runs (when the pill setting is
// on), the finishing pill while it is finalised, and the hand-over of the
// recording's banner and post-stop state when it starts finishing. Main
// thread only.
class RecordingPillState : public QObject {
    Q_OBJECT

public:
    // All must outlive the state.
    struct Services {
        SessionCoordinator* session = nullptr;
        RecordingCoordinator* recording = nullptr;
        FloatingPanel* panel = nullptr;
        RecordingCommands* commands = nullptr;
        PostStopState* postStop = nullptr;
        Clock* wallClock = nullptr;
    };

    struct Hooks {
        std::function<void(const QString&)> log;
        // The recording pill setting; off when empty.
        std::function<bool()> pillEnabled;
        // The meeting the recording was started for no longer applies.
        std::function<void()> forgetRecordingSource;
        std::function<std::optional<QString>()> storageWarning;
    };

    // The model's field of the live recording's start time.
    struct State {
        ModelField<std::optional<QDateTime>> recordingStartedAt = ModelField<std::optional<QDateTime>>::held();
    };

    RecordingPillState(Services services, Hooks hooks, State state, QObject* parent = nullptr);
    ~RecordingPillState() override;

    std::optional<QDateTime> recordingStartedAt() const { return m_state.recordingStartedAt.get(); }

    // The coordinator's started and finishing callbacks.
    void handleStarted(const QString& sessionID, const QString& inputID);
    void handleFinishing();
    // Runs after every change of the pill setting.
    void applyPillSetting();
    // Runs after every change of the pill placement.
    void placementChanged();
    // Shows the pill whatever the setting says (the meeting-ended prompt's
    // continue does so).
    void showRecordingPill(const QDateTime& startTime);
    // Stops the live recording: noop "not-recording" when none is live.
    QCoro::Task<RecordingActionOutcome> stopRecording();

private:
    QDateTime now() const;
    bool pillEnabled() const;
    void log(const QString& line) const;

    Services m_services;
    Hooks m_hooks;
    State m_state;
};

} // namespace orvane
