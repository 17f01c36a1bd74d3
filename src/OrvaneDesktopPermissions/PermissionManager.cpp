/*
 * Turns two live checks, a microphone count and a screen-capture preflight, into a status and a
 * problem each. refresh() runs both, and the request methods re-read after their own shortcut or
 * question. Each reading compares with the stored pair, stores the new one and only then emits, so
 * a slot that calls the getters sees the new values.
 */
#include "OrvaneDesktopPermissions/PermissionManager.h"

#include "OrvaneDesktopAudioCore/Devices/AudioInputDevices.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerConnection.h"
#include "OrvaneDesktopPermissions/ScreenCaptureAPI.h"
#include "OrvanePlatform/OrvaneError.h"

namespace orvane {

using namespace Qt::StringLiterals;

PermissionManager::MicrophoneReading PermissionManager::soundServerMicrophones()
{
    try {
        SoundServerConnection connection(u"Orvane microphone access"_s);
        // The connection lives only for this count. An error while connecting or while listing the
        // devices gives the same answer: not reachable, zero inputs.
        return {true, int(AudioInputDevices::all(connection).size())};
    } catch (const OrvaneError&) {
        return {false, 0};
    }
}

PermissionManager::PermissionManager(ScreenCaptureAPI& screen, MicrophoneProbe microphones, QObject* parent)
    : QObject(parent),
      m_screen(screen),
      m_microphones(std::move(microphones))
{
    refresh();
}

QString PermissionManager::text(Status status)
{
    switch (status) {
    case Status::notDetermined:
        return u"notDetermined"_s;
    case Status::granted:
        return u"granted"_s;
    case Status::denied:
        return u"denied"_s;
    }
    return u"notDetermined"_s;
}

void PermissionManager::refresh()
{
    // The microphone goes first because it records whether the server was reachable, which the
    // second reading needs to name its problem.
    readMicrophone();
    readScreenRecording(m_soundServerReachable);
}

void PermissionManager::requestMicrophone()
{
    // A granted microphone is not probed again here, so one unplugged since then shows up only at
    // the next refresh().
    if (m_microphone == Status::granted)
        return;
    readMicrophone();
}

void PermissionManager::requestScreenRecording()
{
    if (!m_screen.preflightAccess())
        m_screen.requestAccess();
    refresh();
}

void PermissionManager::readMicrophone()
{
    const MicrophoneReading reading = m_microphones();
    m_soundServerReachable = reading.serverReachable;
    // A reachable server with two inputs gives granted and none, with zero inputs denied and
    // noInput; an unreachable one gives denied and noSoundServer whatever the count.
    const Status status = reading.serverReachable && reading.inputCount > 0 ? Status::granted : Status::denied;
    const Problem problem = !reading.serverReachable  ? Problem::noSoundServer
                            : reading.inputCount == 0 ? Problem::noInput
                                                      : Problem::none;
    // Both are compared because the problem can change alone: from noSoundServer to noInput the
    // status stays denied, so microphoneChanged is emitted but statusChanged is not.
    if (status == m_microphone && problem == m_microphoneProblem)
        return;
    const bool statusMoved = status != m_microphone;
    m_microphone = status;
    m_microphoneProblem = problem;
    Q_EMIT microphoneChanged();
    if (statusMoved)
        Q_EMIT statusChanged();
}

void PermissionManager::readScreenRecording(bool soundServerReachable)
{
    const bool granted = m_screen.preflightAccess();
    const Status status = granted ? Status::granted : Status::denied;
    // A positive preflight wins even when the microphone reading found no server; reachability
    // only chooses between the two reasons for a denial.
    const Problem problem = granted ? Problem::none : soundServerReachable ? Problem::noOutput : Problem::noSoundServer;
    if (status == m_screenRecording && problem == m_screenRecordingProblem)
        return;
    const bool statusMoved = status != m_screenRecording;
    m_screenRecording = status;
    m_screenRecordingProblem = problem;
    Q_EMIT screenRecordingChanged();
    if (statusMoved)
        Q_EMIT statusChanged();
}

} // namespace orvane
