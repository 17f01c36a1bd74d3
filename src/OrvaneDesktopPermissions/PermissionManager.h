#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace orvane {

class ScreenCaptureAPI;

// The one record of what a recording needs from the sound server: a usable
// microphone, and a reachable monitor of the default output (how the other
// participants of a call are heard). The sound server asks nobody's leave,
// so a status is granted when the thing is there and denied when it is not;
// `problem` says why, so the views can tell the user what to do.
//
// The application model makes the one instance; the application refreshes
// it whenever it becomes active again. Main thread only.
class PermissionManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(Status microphone READ microphone NOTIFY microphoneChanged)
    Q_PROPERTY(Status screenRecording READ screenRecording NOTIFY screenRecordingChanged)
    Q_PROPERTY(Problem microphoneProblem READ microphoneProblem NOTIFY microphoneChanged)
    Q_PROPERTY(Problem screenRecordingProblem READ screenRecordingProblem NOTIFY screenRecordingChanged)
    Q_PROPERTY(bool allGranted READ allGranted NOTIFY statusChanged)

public:
    enum class Status { notDetermined, granted, denied };
    Q_ENUM(Status)

    // Why a status is not granted.
    enum class Problem {
        none,
        // The sound server could not be reached at all.
        noSoundServer,
        // The server lists no microphone the user could record from.
        noInput,
        // The default output has no monitor to record from.
        noOutput,
    };
    Q_ENUM(Problem)

    // What the sound server says of the microphones.
    struct MicrophoneReading {
        bool serverReachable = false;
        int inputCount = 0;
    };

    using MicrophoneProbe = std::function<MicrophoneReading()>;
    // Asks the sound server itself.
    static MicrophoneReading soundServerMicrophones();

    // The screen capture is read through `screen`, which must outlive the
    // manager. Runs the first refresh, so both statuses are real values.
    explicit PermissionManager(ScreenCaptureAPI& screen, MicrophoneProbe microphones = &soundServerMicrophones,
                               QObject* parent = nullptr);

    Status microphone() const { return m_microphone; }
    Status screenRecording() const { return m_screenRecording; }
    Problem microphoneProblem() const { return m_microphoneProblem; }
    Problem screenRecordingProblem() const { return m_screenRecordingProblem; }
    bool microphoneGranted() const { return m_microphone == Status::granted; }
    bool allGranted() const { return m_microphone == Status::granted && m_screenRecording == Status::granted; }
    bool hasMissingPermission() const { return !allGranted(); }

    // "notDetermined", "granted" or "denied": how the log writes a status.
    static QString text(Status status);

    // Re-reads both statuses; observers hear only of a real change.
    Q_INVOKABLE void refresh();
    // There is no prompt to show: asking is reading the microphone again.
    // The screen-capture status is left as it was.
    Q_INVOKABLE void requestMicrophone();
    // Asks the screen-capture interface (only when its preflight says no),
    // then re-reads both statuses.
    Q_INVOKABLE void requestScreenRecording();

Q_SIGNALS:
    void microphoneChanged();
    void screenRecordingChanged();
    // Either status changed.
    void statusChanged();

private:
    void readMicrophone();
    void readScreenRecording(bool soundServerReachable);

    ScreenCaptureAPI& m_screen;
    MicrophoneProbe m_microphones;
    Status m_microphone = Status::notDetermined;
    Status m_screenRecording = Status::notDetermined;
    Problem m_microphoneProblem = Problem::none;
    Problem m_screenRecordingProblem = Problem::none;
    bool m_soundServerReachable = false;
};

} // namespace orvane
