/*
 * Turns the current state of the session, the recording coordinator, the chunk queue handle and
 * the settings into the values the view shows. Each function reads the services it is given and
 * stores nothing, so two calls may differ when a service changed in between. The choices made here
 * only sort that state into cases; the conversion functions, policies and message types called at
 * the end settle the result.
 */
#include "OrvaneAppCore/Application/AppStatusReadings.h"

#include "OrvaneAppCore/Application/AppServices.h"
#include "OrvaneAppCore/Session/SessionCoordinator.h"
#include "OrvaneAudioCore/DuplicateCaptureWarningPolicy.h"
#include "OrvaneDesktopAppCore/DamageNotice.h"
#include "OrvaneDesktopAppCore/DurabilityWarning.h"
#include "OrvanePlatform/UserDefaults.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneRecordingCore/Coordinator/RecordingPhaseKind.h"

namespace orvane {

RecordingStatus AppStatusReadings::recordingPhase(const AppServices& services)
{
    // The phase belongs to the session coordinator and the pause flag to the recording
    // coordinator, so a change in either one can change the result.
    return recordingStatusFrom(recordingPhaseKind(services.session().phase()), services.recording().isPaused());
}

StatusIndicator AppStatusReadings::recordingIndicator(const AppServices& services)
{
    return statusIndicatorFrom(services.session().phase(), services.recording().isPaused());
}

std::optional<QString> AppStatusReadings::echoWarning(const AppServices& services)
{
    const RecordingCoordinator& r = services.recording();
    const CaptureSourceMode mode = r.captureMode();
    // Frames and activity count only for a source the capture mode includes. In a microphone-only
    // mode systemLive is false, whatever the system audio flags say.
    const bool micLive = includesMicrophone(mode) && r.micHasFrames() && r.micActive();
    const bool systemLive = includesSystemAudio(mode) && r.systemHasFrames() && r.systemActive();
    if (!DuplicateCaptureWarningPolicy::shouldWarn(mode == CaptureSourceMode::both, micLive, systemLive,
                                                   r.isEchoCancellationActive()))
        return std::nullopt;
    return DuplicateCaptureWarningPolicy::warningText();
}

std::optional<QString> AppStatusReadings::localQueueWarning(const AppServices& services)
{
    using LiveStorage = DurabilityWarning::LiveStorage;
    const bool failing = services.recording().storageFailing();
    // A pause on full storage is looked at before plain failure. Paused but no longer failing
    // gives pausedStoredAgain, failing without a pause gives failing, and neither gives working.
    const LiveStorage live = services.recording().storagePausedFull()
                                 ? (failing ? LiveStorage::pausedFull : LiveStorage::pausedStoredAgain)
                             : failing ? LiveStorage::failing
                                       : LiveStorage::working;
    const bool online = services.recording().socketConnected();
    // Without a handle there is no degradation to report, but trouble with the live storage still
    // reaches the message.
    if (!services.chunkQueueHandle())
        return DurabilityWarning::message(std::nullopt, live, online);
    return DurabilityWarning::message(services.chunkQueueHandle()->degradation(), live, online);
}

std::optional<QString> AppStatusReadings::damageNotice(const AppServices& services)
{
    using Settings = DamageNotice::Settings;
    const std::optional<UserDefaults::Reset> reset = services.defaults().lastReset();
    // The empty case must be tested first, because the next condition reads through the optional.
    const Settings settings = !reset                        ? Settings::intact
                              : reset->restoredFromPrevious ? Settings::restoredFromPreviousStart
                                                            : Settings::reset;
    return DamageNotice::text(settings, services.chunkQueueHandle() ? services.chunkQueueHandle()->degradation() : std::nullopt);
}

} // namespace orvane
