/*
 * Connects the meeting detector, the floating panel and the recording services. Detector events
 * arrive one event-loop turn later and update the list of detected meetings, then offer a
 * recording or react to a meeting's end. Accepting an offer remembers its detection as the
 * recording's source, so that the end of that same meeting can ask whether to stop. The panel's
 * callbacks are installed in the constructor and hold the handler weakly; they read the hooks when
 * called, so window actions may be set afterwards.
 */
#include "OrvaneAppCore/Application/MeetingPromptHandler.h"

#include "OrvaneAppCore/Application/RecordingCommands.h"
#include "OrvaneAppCore/Application/RecordingPillState.h"
#include "OrvaneAppCore/Session/SessionCoordinator.h"
#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingDetector.h"
#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingPromptPolicy.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneRecordingCore/Coordinator/RecordingTask.h"
#include "OrvaneRecordingCore/Coordinator/StopAction.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

QString kindName(KnownMeetingApp::Kind kind)
{
    return kind == KnownMeetingApp::Kind::browser ? u"browser"_s : u"dedicated"_s;
}

QString actionName(MeetingPromptAcceptance action)
{
    switch (action) {
    case MeetingPromptAcceptance::startQuickRecording:
        return u"startQuickRecording"_s;
    case MeetingPromptAcceptance::bringToFront:
        return u"bringToFront"_s;
    case MeetingPromptAcceptance::ignore:
        return u"ignore"_s;
    }
    return QString();
}

// The recording runs on without anyone waiting for its outcome.
QCoro::Task<void> startQuickRecording(QPointer<RecordingCommands> commands)
{
    if (commands)
        co_await commands->startRecording();
}

QCoro::Task<void> stopIfLive(QPointer<RecordingCoordinator> recording)
{
    // Checked when the stop actually runs: the recording may have ended since the button was
    // pressed.
    if (recording && recording->hasActiveRecording())
        co_await recording->stop();
}

} // namespace

MeetingPromptHandler::MeetingPromptHandler(Detector detector, Services services, Hooks hooks, State state, QObject* parent)
    : QObject(parent),
      m_detector(std::move(detector)),
      m_services(services),
      m_hooks(std::move(hooks)),
      m_state(std::move(state))
{
    installPanelCallbacks();
}

MeetingPromptHandler::~MeetingPromptHandler() = default;

MeetingPromptHandler::Detector MeetingPromptHandler::detectorOf(MeetingDetector& detector)
{
    // Both functions keep a reference to the detector, so it must outlive the handler that uses
    // them.
    return {[&detector](EventHandler onEvent) { detector.start(std::move(onEvent)); }, [&detector] { detector.stop(); }};
}

void MeetingPromptHandler::log(const QString& line) const
{
    if (m_hooks.log)
        m_hooks.log(line);
}

void MeetingPromptHandler::installPanelCallbacks()
{
    const QPointer<MeetingPromptHandler> self(this);
    FloatingPanel::Callbacks& callbacks = m_services.panel->callbacks();
    callbacks.onAccepted = [self](const MeetingDetection& detection) {
        if (self)
            self->acceptMeetingPrompt(detection);
    };
    // The panel may outlive the handler, so each question has an answer without it: not recording
    // here, and the top placement and the production environment below, which also serve while a
    // hook is unset.
    callbacks.isRecording = [self] { return self && self->m_services.recording->hasActiveRecording(); };
    callbacks.placement = [self] { return self && self->m_hooks.placement ? self->m_hooks.placement() : PillPlacement::top; };
    callbacks.currentEnvironment = [self] {
        return self && self->m_hooks.environment ? self->m_hooks.environment() : OrvaneEnvironment::production;
    };
    callbacks.onOpenRecordingTapped = [self] {
        if (!self)
            return;
        const auto* live = self->m_services.session->phase().as<SessionPhase::Recording>();
        if (!live)
            return;
        // Copied before the hooks run, because live points into the session's phase and opening
        // the window could change that phase.
        const QString sessionID = live->sessionID;
        if (self->m_hooks.openMainWindow)
            self->m_hooks.openMainWindow();
        if (self->m_hooks.showRecordingInNotes)
            self->m_hooks.showRecordingInNotes(sessionID);
    };
    callbacks.onStopRecordingTapped = [self] {
        if (!self)
            return;
        FloatingPanel* panel = self->m_services.panel;
        const QPointer<RecordingCoordinator> recording(self->m_services.recording);
        // The pill's stop is handed over as two steps, hiding the panel and stopping the
        // recording, and StopAction runs them.
        StopAction::handle([panel] { panel->hide(); }, [recording] { return stopIfLive(recording); });
    };
}

void MeetingPromptHandler::meetingDetectionChanged(bool enabled)
{
    if (enabled)
        startMeetingDetector();
    else
        stopMeetingDetector();
}

void MeetingPromptHandler::startMeetingDetector()
{
    const QPointer<MeetingPromptHandler> self(this);
    try {
        // The zero timer takes the event out of the detector's own call and runs it on the
        // handler's thread. The handler is checked again there, as it may be gone by then.
        m_detector.start([self](const MeetingDetectorEvent& event) {
            // One main-thread turn per event, in the order they came.
            if (self)
                QTimer::singleShot(0, self.data(), [self, event] {
                    if (self)
                        self->handleMeetingDetectorEvent(event);
                });
        });
    } catch (const std::exception& error) {
        // A detector that cannot start is only logged; the application runs on without meeting
        // offers until detection is enabled again.
        log(u"meeting-detector failed to start: "_s + describeError(error));
        return;
    }
    log(u"meeting-detector started"_s);
}

void MeetingPromptHandler::stopMeetingDetector()
{
    if (m_detector.stop)
        m_detector.stop();
    // Hides whatever the panel shows, not only an offer. The detected meetings are emptied as
    // well, since no end events will come to remove them.
    m_services.panel->hide();
    m_state.detectedMeetings.set({});
    log(u"meeting-detector stopped"_s);
}

void MeetingPromptHandler::handleMeetingDetectorEvent(const MeetingDetectorEvent& event)
{
    // Only a start carries a detection to use; an end is known by its pid and bundle identifier.
    if (event.kind == MeetingDetectorEvent::Kind::started)
        meetingStarted(event.detection);
    else
        meetingEnded(event.pid, event.bundleIdentifier);
}

void MeetingPromptHandler::meetingStarted(const MeetingDetection& detection)
{
    m_state.detectedMeetings.set(m_state.detectedMeetings.get() << detection);
    log(u"meeting-detected app=%1 bundle=%2 pid=%3 kind=%4"_s.arg(detection.displayName, detection.bundleIdentifier,
                                                                  QString::number(detection.pid), kindName(detection.app.kind)));
    // Every detected meeting is passed on; the panel itself drops the offer when a recording is
    // live or the process was dismissed.
    m_services.panel->offer(detection);
}

void MeetingPromptHandler::meetingEnded(std::int32_t pid, const QString& bundleIdentifier)
{
    QList<MeetingDetection> remaining = m_state.detectedMeetings.get();
    remaining.removeIf([pid](const MeetingDetection& detection) { return detection.pid == pid; });
    m_state.detectedMeetings.set(remaining);
    log(u"meeting-ended bundle=%1 pid=%2"_s.arg(bundleIdentifier, QString::number(pid)));
    FloatingPanel& panel = *m_services.panel;
    // The mode includes the pid, so the end of process 41 hides the offer for 41 but leaves one
    // for 52 showing.
    if (panel.currentMode() == FloatingPanel::Mode::offer(pid))
        panel.hide();
    // A dismissal lasts only as long as the meeting, so a later one in the same process can be
    // offered again.
    panel.dismissals().clear(pid);

    const std::optional<MeetingDetection> source = m_state.recordingSourceDetection.get();
    // Asks only when the meeting that started the live recording has ended, and only once for it.
    // With a recording accepted from pid 41, the end of 52 stops here, and so does a second end of
    // 41.
    if (!source || source->pid != pid || !m_services.recording->hasActiveRecording() || m_state.endedPromptShown.get())
        return;
    m_state.endedPromptShown.set(true);
    // No pid is set, because this prompt belongs to the recording and not to an offered process.
    panel.setCurrent(std::nullopt, FloatingPanel::Mode::recordingEnded());
    const QPointer<MeetingPromptHandler> self(this);
    FloatingPanel::MeetingEndedPrompt prompt;
    prompt.displayName = source->displayName;
    prompt.onContinue = [self] {
        if (!self)
            return;
        RecordingPillState& pill = *self->m_services.pill;
        // Going on brings the pill back with the recording's own start time; the current time
        // stands in only when none is known.
        pill.showRecordingPill(pill.recordingStartedAt().value_or(QDateTime::currentDateTimeUtc()));
    };
    prompt.onStop = [self] {
        if (!self)
            return;
        const QPointer<RecordingCoordinator> recording(self->m_services.recording);
        // Started from a later turn, so the prompt's button handler has returned before the stop
        // begins. Only the coordinator is held, weakly, so the stop does not depend on the
        // handler.
        QTimer::singleShot(
            0, [recording] { RecordingTask::start([recording](CancellationToken) { return stopIfLive(recording); }); });
    };
    panel.present(prompt);
}

MeetingPromptAcceptance MeetingPromptHandler::acceptMeetingPrompt(const MeetingDetection& detection)
{
    // The policy decides from two facts taken at the moment of the click: whether the session is
    // ready and whether something already records.
    const MeetingPromptAcceptance action = MeetingPromptPolicy::acceptance(
        m_services.session->phase().kind() == SessionPhase::Kind::ready, m_services.recording->hasActiveRecording());
    log(u"meeting-prompt accepted app=%1 bundle=%2 action=%3"_s.arg(detection.displayName, detection.bundleIdentifier,
                                                                    actionName(action)));
    switch (action) {
    case MeetingPromptAcceptance::startQuickRecording: {
        // Set before the recording starts, so the source is known as soon as it is live. Clearing
        // the flag lets this recording have its own meeting-ended prompt.
        m_state.recordingSourceDetection.set(detection);
        m_state.endedPromptShown.set(false);
        const QPointer<RecordingCommands> commands(m_services.commands);
        // The start waits for the next turn, so the panel's button handler returns first; the
        // handler as context drops it if the handler is destroyed before then.
        QTimer::singleShot(0, this, [commands] { startQuickRecording(commands); });
        break;
    }
    case MeetingPromptAcceptance::bringToFront:
        if (m_hooks.activateApplication)
            m_hooks.activateApplication();
        break;
    case MeetingPromptAcceptance::ignore:
        break;
    }
    return action;
}

// Replaces both actions together; an empty function turns its action off, since each is checked
// before it is called.
void MeetingPromptHandler::setWindowActions(std::function<void()> activateApplication, std::function<void()> openMainWindow)
{
    m_hooks.activateApplication = std::move(activateApplication);
    m_hooks.openMainWindow = std::move(openMainWindow);
}

// Unlinks the recording from its meeting. Without this, a later recording not started from an
// offer could still be asked about when the old process ends its meeting.
void MeetingPromptHandler::forgetRecordingSource()
{
    m_state.recordingSourceDetection.set(std::nullopt);
    m_state.endedPromptShown.set(false);
}

} // namespace orvane
