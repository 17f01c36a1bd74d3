#pragma once

#include "OrvaneAppCore/Application/ModelField.h"
#include "OrvaneClient/Auth/SessionPhase.h"
#include "OrvaneClient/Presentation/PostRecordingBanner.h"
#include "OrvaneClient/Routines/Routine.h"
#include "OrvaneClient/Routines/RoutineApplyResult.h"
#include "OrvaneClient/Templates/FieldValue.h"
#include "OrvaneClient/Templates/UserTemplate.h"
#include "OrvaneClient/Wire/Folder.h"
#include "OrvaneClient/Wire/SessionListItem.h"
#include "OrvanePlatform/Clock.h"
#include "OrvaneRecordingCore/Coordinator/RecordingActionOutcome.h"
#include "OrvaneRecordingCore/Coordinator/RecordingHome.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

class DravikClient;
class RecordingCoordinator;
class ScreenCaptureAPI;
class SessionCoordinator;

// The recording commands the views call: a plain or routine start, a
// resume, a composed start, parking and discarding. Each checks the sign-in
// phase and the screen-capture access, runs the right starter, keeps the
// recording's banner and home current and turns every failure into the
// user's text and a log line; none of them throws. Main thread only.
//
// Its work is spread over the RecordingCommands*.cpp files by job: the
// starts and the resume here, a start's failure in RecordingCommandsFailure,
// parking and discarding in RecordingCommandsRelease.
class RecordingCommands : public QObject {
    Q_OBJECT

public:
    // The services the commands drive; all must outlive the commands.
    struct Services {
        SessionCoordinator* session = nullptr;
        RecordingCoordinator* recording = nullptr;
        DravikClient* client = nullptr;
        ScreenCaptureAPI* screenCapture = nullptr;
        // The date a tracked session is filed under.
        Clock* wallClock = nullptr;
    };

    // What the commands read of and hand to the rest of the application.
    // Every hook may be empty; an empty reader answers nothing.
    struct Hooks {
        std::function<void(const QString&)> log;
        std::function<QList<Routine>()> routines;
        std::function<QList<Folder>()> folders;
        // The permission states by their case names ("notDetermined",
        // "granted", "denied"), for the start-failure report.
        std::function<QString()> microphonePermission;
        std::function<QString()> screenPermission;
        // The chosen microphone; none for the system default.
        std::function<std::optional<QString>()> selectedMicrophone;
        // Local delivery of the session's finished notes.
        std::function<void(const QString& sessionID, const std::optional<QString>& title, const QDateTime& date,
                           qint64 expectedNotes, const std::optional<QString>& folderID)>
            track;
        std::function<void(const QString& sessionID)> untrack;
        std::function<void(const QMap<QString, QString>& templateNames)> mergeTemplateNames;
        // After parking: the notes list opens on the parked session (none
        // when the coordinator knew none) and the session lists reload.
        std::function<void(const std::optional<QString>& sessionID)> showParkedRecording;
        // After discarding: the discarded session is no longer followed as
        // the last finished recording.
        std::function<void()> forgetLastFinished;
        // Before a paused input records again: waits until the queue here
        // holds none of its audio to deliver, and answers whether it does
        // not. Resumed, the input moves on to a new segment, and the server
        // would refuse what was left of the old one.
        std::function<QCoro::Task<bool>(QString inputID)> deliverQueued;
    };

    // The model's fields the commands write.
    struct State {
        // The failure text of the last command; none once a start passed its checks.
        ModelField<std::optional<QString>> startError = ModelField<std::optional<QString>>::held();
        ModelField<PostRecordingBanner> lastRecordingBanner = ModelField<PostRecordingBanner>::held();
        ModelField<std::optional<PostRecordingBanner>> pendingRecordingBanner =
            ModelField<std::optional<PostRecordingBanner>>::held();
        ModelField<std::optional<RecordingHome>> activeRecordingHome = ModelField<std::optional<RecordingHome>>::held();
        ModelField<std::optional<QString>> composerSessionID = ModelField<std::optional<QString>>::held();
    };

    // This client's origin on the wire.
    static const QString clientOrigin;
    // The failure text when system audio cannot be recorded.
    static const QString permissionText;

    RecordingCommands(Services services, Hooks hooks, State state, QObject* parent = nullptr);
    ~RecordingCommands() override;

    QCoro::Task<RecordingActionOutcome> startRecording(std::optional<QString> routineID = std::nullopt);
    QCoro::Task<RecordingActionOutcome> resumeRecording(SessionListItem session);
    QCoro::Task<void> startComposedRecording(std::optional<QString> title, QList<UserTemplate> templates,
                                             QMap<QString, FieldValue> fieldValues);
    QCoro::Task<RecordingActionOutcome> parkRecordingForLater();
    QCoro::Task<RecordingActionOutcome> discardRecording();

    State& state() { return m_state; }

private:
    enum class Command { start, resume, composed };
    // The ready phase a start began in, on the heap: a failed start puts it
    // back, and the coroutines carry it across their suspensions by pointer.
    using ReadyPhase = std::shared_ptr<const SessionPhase>;

    ReadyPhase readyPhase() const;
    bool missingScreenCapture();
    void beginStarting();
    QCoro::Task<RecordingActionOutcome> plainStart(ReadyPhase before);
    QCoro::Task<RecordingActionOutcome> routineStart(Routine routine, ReadyPhase before);
    QCoro::Task<RecordingActionOutcome> resume(QString sessionID, QString inputID, qint64 recordedMs, ReadyPhase before);
    // A resume that cannot go on while audio of its input waits here: the
    // views go back to where it began.
    RecordingActionOutcome heldBack(const QString& inputID, const ReadyPhase& before);
    QCoro::Task<void> composedStart(std::optional<QString> title, QList<UserTemplate> templates,
                                    QMap<QString, FieldValue> fieldValues, ReadyPhase before);
    // The start's outcome: success, or the failure handled.
    static QCoro::Task<RecordingActionOutcome> concludeStart(QPointer<RecordingCommands> self, Command command,
                                                             std::exception_ptr failure, ReadyPhase before,
                                                             RecordingActionOutcome success);
    // Reports, cleans up and restores the phase; returns the user's text.
    QCoro::Task<QString> startFailed(Command command, std::exception_ptr error, ReadyPhase before);
    QCoro::Task<RecordingActionOutcome> park(QString sessionID);
    QCoro::Task<RecordingActionOutcome> discard();
    void routineApplied(const Routine& routine, const QString& sessionID, const QList<RoutineApplyResult>& results);
    // A failed routine start has moved its session to the trash.
    void orphanDeleted(const QString& sessionID);
    QString startFailureReport(std::exception_ptr error) const;
    void log(const QString& line) const;

    Services m_services;
    Hooks m_hooks;
    State m_state;
};

} // namespace orvane
