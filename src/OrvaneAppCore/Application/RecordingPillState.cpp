/*
 * Drives what the floating panel shows over the life of a recording. A start sets the session
 * phase, stores the wall-clock time and presents the recording pill; finishing moves the session
 * on, hands the result to the post-stop state, picks the banner and swaps the pill. The stored
 * start time lets the pill be shown again mid-recording when its setting is turned on. The pill
 * gets callables rather than values, so the panel can ask for the current state.
 */
#include "OrvaneAppCore/Application/RecordingPillState.h"

#include "OrvaneAppCore/Application/PostStopState.h"
#include "OrvaneAppCore/Application/RecordingCommands.h"
#include "OrvaneAppCore/Session/SessionCoordinator.h"
#include "OrvaneAudioCore/AudioLevelScale.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneRecordingCore/Status/PostStopProcessingTracker.h"

#include <QPointer>

#include <chrono>

using namespace Qt::StringLiterals;

namespace orvane {

RecordingPillState::RecordingPillState(Services services, Hooks hooks, State state, QObject* parent)
    : QObject(parent),
      m_services(services),
      m_hooks(std::move(hooks)),
      m_state(std::move(state))
{
}

RecordingPillState::~RecordingPillState() = default;

QDateTime RecordingPillState::now() const
{
    // The cast drops the part below a millisecond: 1.2349 s since the epoch becomes 1234 ms.
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(m_services.wallClock->now()).count(), Qt::UTC);
}

bool RecordingPillState::pillEnabled() const
{
    return m_hooks.pillEnabled && m_hooks.pillEnabled();
}

void RecordingPillState::log(const QString& line) const
{
    if (m_hooks.log)
        m_hooks.log(line);
}

void RecordingPillState::showRecordingPill(const QDateTime& startTime)
{
    FloatingPanel& panel = *m_services.panel;
    panel.setCurrent(std::nullopt, FloatingPanel::Mode::recording());
    const QPointer<RecordingCoordinator> recording(m_services.recording);
    const QPointer<RecordingPillState> self(this);
    FloatingPanel::RecordingPill pill;
    pill.startTime = startTime;
    // The panel may keep these callables after the coordinator or this object is gone, so they
    // hold guarded pointers and fall back to false, 0.0 or doing nothing.
    pill.paused = [recording] { return recording && recording->isPaused(); };
    pill.capturing = [recording, self] { return recording && self && recording->isCaptureAlive(self->now()); };
    pill.elapsed = [recording] { return recording ? recording->capturedElapsed() : 0.0; };
    pill.level = [recording] {
        return recording ? AudioLevelScale::meterLevel(recording->micLevel(), recording->systemLevel()) : 0.0;
    };
    pill.storageWarning = m_hooks.storageWarning;
    pill.captureSources = [recording]() -> CaptureSourceWarning::Sources {
        // The order is sound server lost, microphone missing, system audio included; without a
        // coordinator neither of the first two is reported.
        if (!recording)
            return {false, false, true};
        return {recording->soundServerLost(), recording->microphoneMissing(), includesSystemAudio(recording->captureMode())};
    };
    pill.togglePause = [recording] {
        if (recording)
            recording->togglePause();
    };
    // The panel outlives this object, so a live self also vouches for the raw pointer. The
    // callbacks are looked up at the tap, not when the pill is built.
    FloatingPanel* panelPointer = &panel;
    pill.stop = [self, panelPointer] {
        if (self && panelPointer->callbacks().onStopRecordingTapped)
            panelPointer->callbacks().onStopRecordingTapped();
    };
    pill.open = [self, panelPointer] {
        if (self && panelPointer->callbacks().onOpenRecordingTapped)
            panelPointer->callbacks().onOpenRecordingTapped();
    };
    panel.present(pill);
}

void RecordingPillState::handleStarted(const QString& sessionID, const QString& inputID)
{
    m_services.session->setPhase(SessionPhase::recording(sessionID, inputID));
    const QDateTime startedAt = now();
    // Stored even with the pill off, so that applyPillSetting can show it later with the true
    // start time.
    m_state.recordingStartedAt.set(startedAt);
    if (pillEnabled())
        showRecordingPill(startedAt);
}

void RecordingPillState::handleFinishing()
{
    m_services.postStop->beginFollowing(m_services.session->beginFinishing());
    RecordingCommands::State& banners = m_services.commands->state();
    // Without a pending banner the notes banner is used. The pending one is read here, not
    // cleared.
    banners.lastRecordingBanner.set(banners.pendingRecordingBanner.get().value_or(PostRecordingBanner::notes()));
    FloatingPanel& panel = *m_services.panel;
    if (pillEnabled()) {
        panel.setCurrent(std::nullopt, FloatingPanel::Mode::finishing());
        const QPointer<RecordingCoordinator> recording(m_services.recording);
        FloatingPanel::FinishingPill pill;
        pill.message = [recording]() -> std::optional<QString> {
            if (!recording)
                return std::nullopt;
            return recording->processingTracker().message();
        };
        panel.present(pill);
    } else {
        panel.hide();
    }
    if (m_hooks.forgetRecordingSource)
        m_hooks.forgetRecordingSource();
    m_state.recordingStartedAt.set(std::nullopt);
}

void RecordingPillState::applyPillSetting()
{
    // Changes outside the recording phase do nothing, so a finishing pill on screen stays as it
    // is.
    if (m_services.session->phase().kind() != SessionPhase::Kind::recording)
        return;
    if (!pillEnabled()) {
        m_services.panel->hide();
        return;
    }
    const std::optional<QDateTime> startedAt = m_state.recordingStartedAt.get();
    if (!startedAt) {
        log(u"applyPillSetting: phase=.recording but recordingStartedAt is nil \u2014 skipping pill"_s);
        return;
    }
    showRecordingPill(*startedAt);
}

void RecordingPillState::placementChanged()
{
    if (m_services.panel->hasPanel())
        m_services.panel->position();
}

QCoro::Task<RecordingActionOutcome> RecordingPillState::stopRecording()
{
    if (!m_services.recording->hasActiveRecording())
        co_return RecordingActionOutcome::noop(u"not-recording"_s);
    // No member is touched after the wait, so this needs no guard on the object's lifetime.
    co_await m_services.recording->stop();
    co_return RecordingActionOutcome::ok();
}

} // namespace orvane
