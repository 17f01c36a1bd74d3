/*
 * Gathers the state of a recording for the views from the session coordinator, the recording
 * coordinator and a few callbacks. The getters read their source at each call and keep no copy, so
 * the views stay current only because the constructor passes the sources' signals on as
 * stateChanged and levelChanged. Stop, discard and park run as detached tasks whose outcome is
 * dropped; their effect shows through those same signals. RecordingClock samples the captured time
 * on a timer of its own.
 */
#include "Tray/LiveRecording.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Session/SessionCoordinator.h"
#include "OrvaneAudioCore/AudioLevelScale.h"
#include "OrvaneAudioCore/RecordingDurationFormatter.h"
#include "OrvaneClient/Presentation/CaptureSourceWarning.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneRecordingCore/Coordinator/RecordingPhaseKind.h"
#include "OrvaneRecordingCore/Coordinator/RecordingTask.h"
#include "OrvaneRecordingCore/Status/PostStopProcessingTracker.h"

#include <QTimer>

namespace orvane {

using namespace Qt::StringLiterals;

LiveRecording::Sources LiveRecording::sourcesOf(AppViewModel& model)
{
    // The callbacks hold the model weakly, since a view may call one after the model is gone; each
    // then answers with a no-op, a refusal or nothing.
    const QPointer<AppViewModel> weak(&model);
    Sources sources;
    sources.session = &model.session();
    sources.recording = &model.recording();
    sources.startedAt = [weak] { return weak ? weak->recordingStartedAt() : std::nullopt; };
    sources.stop = [weak]() -> QCoro::Task<RecordingActionOutcome> {
        if (!weak)
            co_return RecordingActionOutcome::noop(u"not-recording"_s);
        co_return co_await weak->recordingPill().stopRecording();
    };
    sources.discard = [weak]() -> QCoro::Task<RecordingActionOutcome> {
        if (!weak)
            co_return RecordingActionOutcome::noop(u"not-recording"_s);
        co_return co_await weak->discardRecording();
    };
    sources.park = [weak]() -> QCoro::Task<RecordingActionOutcome> {
        // Without a model, parking is answered as refused, where stop and discard are answered as
        // a no-op.
        if (!weak)
            co_return RecordingActionOutcome::refused(u"not-recording"_s);
        co_return co_await weak->parkRecordingForLater();
    };
    sources.showRecordingInNotes = [weak](const QString& sessionID) {
        if (weak)
            weak->showRecordingInNotes(sessionID);
    };
    sources.echoWarning = [weak] { return weak ? weak->echoWarning() : std::nullopt; };
    sources.localQueueWarning = [weak] { return weak ? weak->localQueueWarning() : std::nullopt; };
    return sources;
}

LiveRecording::LiveRecording(Sources sources, QObject* parent) : QObject(parent), m_sources(std::move(sources))
{
    // The session and the recording coordinator are used without a null check, here and in the
    // getters, so both must be set and outlive this object. The callbacks may be empty; each is
    // tested before it is called.
    RecordingCoordinator* recording = m_sources.recording;
    connect(m_sources.session, &SessionCoordinator::phaseChanged, this, &LiveRecording::stateChanged);
    // A braced list in a range-for needs elements of one type, so a signal with other arguments
    // has to get a connect of its own, as the ones below have.
    for (auto signal : {&RecordingCoordinator::isPausedChanged, &RecordingCoordinator::socketConnectedChanged,
                        &RecordingCoordinator::activeInputIDChanged, &RecordingCoordinator::captureChanged,
                        &RecordingCoordinator::micHasFramesChanged, &RecordingCoordinator::systemHasFramesChanged,
                        &RecordingCoordinator::micActiveChanged, &RecordingCoordinator::systemActiveChanged,
                        &RecordingCoordinator::storageFailingChanged, &RecordingCoordinator::captureSourceHealthChanged,
                        &RecordingCoordinator::captureModeChanged})
        connect(recording, signal, this, &LiveRecording::stateChanged);
    connect(&recording->processingTracker(), &PostStopProcessingTracker::stepChanged, this, &LiveRecording::stateChanged);
    // Levels have their own signal, so a moving meter does not disturb what listens only to
    // stateChanged.
    connect(recording, &RecordingCoordinator::micLevelChanged, this, &LiveRecording::levelChanged);
    connect(recording, &RecordingCoordinator::systemLevelChanged, this, &LiveRecording::levelChanged);
}

LiveRecording::~LiveRecording() = default;

RecordingStatus LiveRecording::status() const
{
    // The phase does not settle the status alone; the coordinator's pause flag is the second
    // input. A change of either must therefore reach stateChanged.
    return recordingStatusFrom(recordingPhaseKind(m_sources.session->phase()), m_sources.recording->isPaused());
}

StatusIndicator LiveRecording::indicator() const
{
    return statusIndicatorFrom(m_sources.session->phase(), m_sources.recording->isPaused());
}

QString LiveRecording::statusName() const
{
    // With no default case the compiler can warn when a status is added without a name; the return
    // after the switch covers a value outside the enumeration.
    switch (status()) {
    case RecordingStatus::idle:
        return u"idle"_s;
    case RecordingStatus::starting:
        return u"starting"_s;
    case RecordingStatus::recording:
        return u"recording"_s;
    case RecordingStatus::paused:
        return u"paused"_s;
    case RecordingStatus::finishing:
        return u"finishing"_s;
    }
    return u"idle"_s;
}

namespace {
// The one place that collects the inputs of the source warning, so that the status label and the
// warning text judge the same facts.
CaptureSourceWarning::Sources captureSources(const RecordingCoordinator& recording)
{
    return {recording.soundServerLost(), recording.microphoneMissing(), includesSystemAudio(recording.captureMode())};
}
} // namespace

QString LiveRecording::statusLabel() const
{
    const RecordingStatus current = status();
    // Only the recording status gives way to the no-audio word; any other status keeps its own
    // label, even when no source delivers sound.
    if (current == RecordingStatus::recording && CaptureSourceWarning::recordsNothing(captureSources(*m_sources.recording)))
        return label(LiveCaptureWord::noAudio);
    return liveLabel(current);
}

QString LiveRecording::captureWarning() const
{
    // Outside a live status the text is empty, whatever the sources report.
    if (!isLive(status()))
        return {};
    return CaptureSourceWarning::message(captureSources(*m_sources.recording)).value_or(QString());
}

QString LiveRecording::indicatorName() const
{
    switch (indicator()) {
    case StatusIndicator::idle:
        return u"idle"_s;
    case StatusIndicator::working:
        return u"working"_s;
    case StatusIndicator::recording:
        return u"recording"_s;
    case StatusIndicator::paused:
        return u"paused"_s;
    }
    return u"idle"_s;
}

QString LiveRecording::phaseName() const
{
    return SessionPhase::kindName(m_sources.session->phase().kind());
}

bool LiveRecording::isPaused() const
{
    return m_sources.recording->isPaused();
}

bool LiveRecording::socketConnected() const
{
    return m_sources.recording->socketConnected();
}

bool LiveRecording::hasStartTime() const
{
    // False both without a callback and while the callback knows no start time.
    return m_sources.startedAt && m_sources.startedAt().has_value();
}

bool LiveRecording::canGoToRecording() const
{
    // The same phase that goToRecording() looks for, so a view that offers the action by this
    // value has a session to show.
    return m_sources.session->phase().kind() == SessionPhase::Kind::recording;
}

double LiveRecording::level() const
{
    return AudioLevelScale::meterLevel(m_sources.recording->micLevel(), m_sources.recording->systemLevel());
}

double LiveRecording::capturedElapsed() const
{
    return m_sources.recording->capturedElapsed();
}

QString LiveRecording::stepLabel() const
{
    return m_sources.recording->processingTracker().message().value_or(QString());
}

// Reads the same message as stepLabel(), but falls back to "Lagrer" where stepLabel() is empty. A
// view that hides the step when there is none needs the other one.
QString LiveRecording::stepText() const
{
    return m_sources.recording->processingTracker().message().value_or(u"Lagrer"_s);
}

QString LiveRecording::echoWarning() const
{
    // An empty text stands for both cases, no callback and no warning.
    return m_sources.echoWarning ? m_sources.echoWarning().value_or(QString()) : QString();
}

QString LiveRecording::localQueueWarning() const
{
    return m_sources.localQueueWarning ? m_sources.localQueueWarning().value_or(QString()) : QString();
}

bool LiveRecording::hasActiveRecording() const
{
    return m_sources.recording->hasActiveRecording();
}

void LiveRecording::togglePause()
{
    m_sources.recording->togglePause();
}

// The command is taken by value and moved into the task's closure. A coroutine lambda reads its
// captures from that closure, so it must not depend on this object, which may be gone before the
// command ends. An empty command is skipped, because calling an empty std::function throws.
void LiveRecording::runDetached(std::function<QCoro::Task<RecordingActionOutcome>()> command)
{
    if (!command)
        return;
    // The view reads no outcome and keeps no handle: the command runs to its
    // end even when the view is gone.
    RecordingTask::start([command = std::move(command)](CancellationToken) -> QCoro::Task<void> { co_await command(); });
}

void LiveRecording::stop()
{
    // Passes a copy, so the member stays usable for a later call.
    runDetached(m_sources.stop);
}

void LiveRecording::discard()
{
    runDetached(m_sources.discard);
}

void LiveRecording::parkForLater()
{
    runDetached(m_sources.park);
}

void LiveRecording::goToRecording()
{
    const SessionPhase& phase = m_sources.session->phase();
    // get_if gives null in any other phase, and the call then does nothing; the session may have
    // moved on since the view offered the action.
    const auto* recording = std::get_if<SessionPhase::Recording>(&phase.value);
    if (recording && m_sources.showRecordingInNotes)
        m_sources.showRecordingInNotes(recording->sessionID);
}

RecordingClock::RecordingClock(QObject* parent) : QObject(parent)
{
    // The timer is only prepared here; no tick comes from it before setRunning(true).
    m_timer.setInterval(intervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &RecordingClock::tick);
}

void RecordingClock::setLive(LiveRecording* live)
{
    if (m_live == live)
        return;
    // The elapsed time of the previous recording stays in place until the next tick reads the new
    // one.
    m_live = live;
    Q_EMIT liveChanged();
}

void RecordingClock::setRunning(bool running)
{
    // The timer itself is the running flag, so no second value has to be kept in step. Setting the
    // same value again neither restarts the interval nor emits.
    if (running == m_timer.isActive())
        return;
    if (running)
        m_timer.start();
    else
        m_timer.stop();
    Q_EMIT runningChanged();
}

QString RecordingClock::elapsedText() const
{
    return RecordingDurationFormatter::format(m_elapsed);
}

void RecordingClock::tick()
{
    // The time is read from the recording, not counted up per tick, so a late or dropped tick
    // causes no drift. Without a recording the last value stays.
    if (m_live)
        m_elapsed = m_live->capturedElapsed();
    // The pulse flips at each tick, with or without a recording, so one full on-and-off cycle
    // takes two intervals.
    m_pulse = !m_pulse;
    Q_EMIT ticked();
}

} // namespace orvane
