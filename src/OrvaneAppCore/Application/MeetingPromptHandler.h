#pragma once

#include "OrvaneAppCore/Application/FloatingPanel.h"
#include "OrvaneAppCore/Application/ModelField.h"
#include "OrvaneAudioCore/PillPlacement.h"
#include "OrvaneClient/Config/OrvaneEnvironment.h"
#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingDetection.h"
#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingDetectorEvent.h"
#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingPromptAcceptance.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace orvane {

class MeetingDetector;
class RecordingCommands;
class RecordingCoordinator;
class RecordingPillState;
class SessionCoordinator;

// The model's handling of detected meetings: it keeps the meetings that use
// the microphone, offers each one in the floating panel, starts a recording
// when the user accepts, offers to stop once when the meeting a recording
// was started for ends, and answers the panel's questions and buttons.
// Main thread only.
class MeetingPromptHandler : public QObject {
    Q_OBJECT

public:
    using EventHandler = std::function<void(const MeetingDetectorEvent&)>;

    // The meeting detector as the handler drives it; start throws when the
    // sound server cannot be watched.
    struct Detector {
        std::function<void(EventHandler)> start;
        std::function<void()> stop;
    };

    // All must outlive the handler.
    struct Services {
        SessionCoordinator* session = nullptr;
        RecordingCoordinator* recording = nullptr;
        FloatingPanel* panel = nullptr;
        RecordingCommands* commands = nullptr;
        RecordingPillState* pill = nullptr;
    };

    struct Hooks {
        std::function<void(const QString&)> log;
        std::function<PillPlacement()> placement;
        std::function<OrvaneEnvironment()> environment;
        // Brings the application in front of the others.
        std::function<void()> activateApplication;
        // Opens the "main" window.
        std::function<void()> openMainWindow;
        // Shows the live recording's session in the notes list.
        std::function<void(const QString& sessionID)> showRecordingInNotes;
    };

    // The model's fields of meeting handling.
    struct State {
        // The meetings using the microphone, in the order they were reported.
        ModelField<QList<MeetingDetection>> detectedMeetings = ModelField<QList<MeetingDetection>>::held();
        // The meeting the live recording was started for.
        ModelField<std::optional<MeetingDetection>> recordingSourceDetection =
            ModelField<std::optional<MeetingDetection>>::held();
        // The meeting-ended prompt was shown for the live recording.
        ModelField<bool> endedPromptShown = ModelField<bool>::held(false);
    };

    // Installs the panel's callbacks.
    MeetingPromptHandler(Detector detector, Services services, Hooks hooks, State state, QObject* parent = nullptr);
    ~MeetingPromptHandler() override;

    static Detector detectorOf(MeetingDetector& detector);

    QList<MeetingDetection> detectedMeetings() const { return m_state.detectedMeetings.get(); }
    std::optional<MeetingDetection> recordingSourceDetection() const { return m_state.recordingSourceDetection.get(); }
    bool endedPromptShown() const { return m_state.endedPromptShown.get(); }

    // The meeting-detection switch: on starts the detector, off stops it.
    void meetingDetectionChanged(bool enabled);
    void startMeetingDetector();
    void stopMeetingDetector();
    void handleMeetingDetectorEvent(const MeetingDetectorEvent& event);
    // Carries out the user's acceptance of an offer; the action taken.
    MeetingPromptAcceptance acceptMeetingPrompt(const MeetingDetection& detection);
    // The live recording ended: it no longer belongs to a meeting.
    void forgetRecordingSource();
    // The application's windows, once it has them: how it comes forward and
    // opens its main window.
    void setWindowActions(std::function<void()> activateApplication, std::function<void()> openMainWindow);

private:
    void installPanelCallbacks();
    void meetingStarted(const MeetingDetection& detection);
    void meetingEnded(std::int32_t pid, const QString& bundleIdentifier);
    void log(const QString& line) const;

    Detector m_detector;
    Services m_services;
    Hooks m_hooks;
    State m_state;
};

} // namespace orvane
