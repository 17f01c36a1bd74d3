#pragma once

#include "OrvaneAppCore/Application/InterruptedRecordingAnnouncing.h"
#include "OrvaneClient/Wire/InputStatus.h"
#include "OrvaneClient/Wire/SessionListItem.h"
#include "OrvaneRecordingCore/Coordinator/RecordingActionOutcome.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace orvane {

class ChunkQueueDatabase;
class RecordingCoordinator;
class UserDefaults;

// A recording that the process's death ended (a crash, a kill, a power
// loss): the start after it tells the user once, in the tray panel and a
// desktop notification, and offers to continue the input or to end it so
// that the back-end makes the note.
//
// While a recording runs its session and input are kept in the preferences;
// every end the process lives through (a stop, a park, a discard, a quit)
// takes them out again, so what a start finds there was interrupted. The
// start decides about it after the first recovery run of the queue, which
// pauses an input the server still had recording: it is told when the server
// has it paused or recording and nothing records it here, forgotten when the
// server has ended it, and kept for a later run when the server cannot be
// asked. Told or forgotten, it leaves the preferences, so no later start
// tells it again. Main thread only.
class InterruptedRecording : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    struct Mark {
        QString sessionID;
        QString inputID;

        friend bool operator==(const Mark&, const Mark&) = default;
    };
    using Choice = InterruptedRecordingAnnouncing::Choice;
    using Announcing = InterruptedRecordingAnnouncing;
    enum class Decision { tell, forget, wait };

    struct Hooks {
        // The server's status of an input; none when it could not be asked.
        std::function<QCoro::Task<std::optional<InputStatus>>(QString inputID)> serverStatus;
        // Whether the recovery has yet to settle the input here (unsettledIn).
        std::function<bool(QString inputID)> queuedHere;
        std::function<QCoro::Task<RecordingActionOutcome>(Mark mark)> resume;
        // Asks the back-end to finalize the input; throws on failure.
        std::function<QCoro::Task<void>(QString inputID)> finish;
        std::function<void(const QString&)> log;
    };

    static inline const QString markKey = QStringLiteral("orvane.recording.live");

    static std::optional<Mark> storedMark(const UserDefaults& defaults);
    // serverStatus: none when the server could not be asked. queuedHere:
    // the recovery has not settled the input here yet (unsettledIn).
    static Decision decide(const std::optional<InputStatus>& serverStatus, const std::optional<QString>& liveInputID,
                           const QString& inputID, bool queuedHere = false);
    // Audio of the input still waits in the queue, or its recording is still
    // open there: the recovery has yet to deliver that audio into the
    // segment the server holds open and to pause the input, so that a
    // continuation goes into a new segment instead of over the audio the
    // server has. An unreadable queue holds nothing the recovery could
    // deliver either.
    static bool unsettledIn(ChunkQueueDatabase& queue, const QString& inputID);
    static QString title();
    static QString text();
    // The interrupted input as the notes list's paused row, which the list's
    // "Fortsett" continues; its recorded length is where the timer goes on.
    static SessionListItem pausedRow(const Mark& mark, std::optional<qint64> recordedMs);

    InterruptedRecording(UserDefaults& defaults, RecordingCoordinator& recording, Hooks hooks,
                         Announcing* announcer = nullptr, QObject* parent = nullptr);
    ~InterruptedRecording() override;

    // What the start found; none once decided.
    const std::optional<Mark>& pending() const { return m_pending; }
    // The told recording, while it waits for the user's answer.
    const std::optional<Mark>& told() const { return m_told; }
    bool shown() const { return m_told.has_value(); }
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }

    // A recovery run of the queue has finished.
    QCoro::Task<void> recoveryFinished();
    // The process ends cleanly: a recording it paused for the quit was not
    // interrupted.
    void processEnding();

    // "Fortsett": the input records again, here.
    Q_INVOKABLE void resume();
    // "Avslutt opptak": the back-end finalizes the input and makes the note.
    Q_INVOKABLE void finish();

Q_SIGNALS:
    void changed();

private:
    void followLiveRecording();
    void forgetStored(const Mark& mark);
    void dismiss();
    void choose(Choice choice);
    void setBusy(bool busy, const QString& error);
    static QCoro::Task<void> resumeTask(QPointer<InterruptedRecording> self, Mark mark);
    static QCoro::Task<void> finishTask(QPointer<InterruptedRecording> self, Mark mark);
    void log(const QString& line) const;

    UserDefaults& m_defaults;
    RecordingCoordinator& m_recording;
    Hooks m_hooks;
    Announcing* m_announcer;
    std::optional<Mark> m_pending;
    std::optional<Mark> m_told;
    // The mark this process wrote for its own live recording.
    std::optional<Mark> m_written;
    bool m_deciding = false;
    bool m_busy = false;
    QString m_error;
};

} // namespace orvane
