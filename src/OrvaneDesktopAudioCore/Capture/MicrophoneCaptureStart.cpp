/*
 * Brings the microphone capture up and takes it down. start() makes sure of a live server
 * connection, lets the policy decide on echo cancellation and device, opens the streams and then
 * starts the health and recovery loops. A failure along the way leaves as a CaptureError before
 * started is set. teardown() stops the loops and the observer and closes the streams but keeps the
 * connection, which a later start() reuses if it is still connected.
 */
#include "OrvaneDesktopAudioCore/Capture/MicrophoneCaptureImpl.h"

#include "OrvaneDesktopAudioCore/SoundServer/SoundServerError.h"
#include "OrvanePlatform/LogText.h"

namespace orvane {

void MicrophoneCapture::Impl::start()
{
    log(QStringLiteral("start: lockedDeviceID=") + idText(lockedDeviceID, QStringLiteral("nil")));
    // A connection to a server that went away is of no use any more.
    if (connection && !connection->isConnected())
        connection.reset();
    // Cleared before ensureConnection(), because the lost callback may set serverLost as soon as a
    // new connection exists; clearing it later could wipe out a real loss.
    serverLost = false;
    recoveryFailureLogged = false;
    ensureConnection();
    const MicrophoneStartPolicy::Decision decision = decideStart();
    // Held locally until openStreams() takes it over, so an exception in between destroys it.
    std::unique_ptr<EchoCanceller> newCanceller = makeCanceller(decision);
    // A pinned device that is gone or is a monitor throws here; it never falls back to the default
    // input.
    const QString device = decision.deviceToSet ? pinnedSourceName(*decision.deviceToSet) : defaultMicrophoneName();
    {
        // The loop thread reads it when a source comes.
        SoundServerConnection::Lock lock(*connection);
        // Empty when no device is pinned, even though a default microphone was found.
        preferredName = decision.deviceToSet ? device : QString();
    }
    logSettledFormats();
    observeConfigurationChanges();

    log(QStringLiteral("installing tap: bus=0, buffer=") + QString::number(fragmentFrames()) + QStringLiteral(", format=") +
        formatDescription(target));
    // Only monitors left: a monitor is never the microphone, so nothing
    // starts.
    if (device.isEmpty())
        throw CaptureError::engineStart(QString::fromUtf8(pa_strerror(PA_ERR_NOENTITY)));
    const QString failure = openStreams(device, std::move(newCanceller));
    if (!failure.isEmpty())
        throw CaptureError::engineStart(failure);
    missing = false;
    reopenWanted = false;
    sourceCheckWanted = false;

    stats.markInstalled(dependencies.now, formatDescription(target));
    log(QStringLiteral("engine.start() returned; isRunning=true"));
    started = true;
    startLoops();
}

void MicrophoneCapture::Impl::startLoops()
{
    // The old token is cancelled before it is overwritten, since afterwards nothing here could
    // reach the earlier loop. The loops get a weak pointer, so handing it over does not extend
    // this object's life.
    healthToken.cancel();
    healthToken = CancellationToken();
    CaptureStreamSupport::healthLoop(weak_from_this(), dependencies.healthClock, healthToken);
    recoveryToken.cancel();
    recoveryToken = CancellationToken();
    CaptureStreamSupport::recoveryLoop(weak_from_this(), dependencies.recoveryClock, recoveryToken);
}

void MicrophoneCapture::Impl::ensureConnection()
{
    // An existing connection already has its callbacks and subscription, so setting them up again
    // is skipped.
    if (connection)
        return;
    try {
        connection = std::make_unique<SoundServerConnection>(QStringLiteral("Orvane microphone"));
    } catch (const SoundServerError& error) {
        throw CaptureError::engineStart(error.description());
    }
    // Just records the loss and logs it; the dead connection is dropped by the next start().
    connection->setOnLost([this](int code) {
        serverLost = true;
        log(QStringLiteral("✗ sound server connection lost: ") + QString::fromUtf8(pa_strerror(code)) +
            QStringLiteral(" — reconnecting when it returns"));
    });
    // The context belongs to the loop thread, so the callback and the subscription are set with
    // its lock held.
    SoundServerConnection::Lock lock(*connection);
    pa_context_set_subscribe_callback(connection->context(), &Impl::serverEvent, this);
    // The request is not waited for. The unref gives up this reference alone and does not cancel
    // the subscription.
    if (pa_operation* operation = pa_context_subscribe(
            connection->context(), pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
            nullptr, nullptr))
        pa_operation_unref(operation);
}

// A canceller that cannot be made leaves the capture running without one.
std::unique_ptr<EchoCanceller> MicrophoneCapture::Impl::makeCanceller(const MicrophoneStartPolicy::Decision& decision)
{
    if (!decision.enableVoiceProcessing) {
        aec = false;
        return nullptr;
    }
    try {
        // The rate is cut to a whole number, so 48000.0 becomes 48000.
        auto made = std::make_unique<EchoCanceller>(int(target.sampleRate));
        log(QStringLiteral("AEC on: voice processing enabled, other-audio ducking = .min"));
        aec = true;
        return made;
    } catch (const std::exception& error) {
        log(QStringLiteral("AEC enable failed: ") + QString::fromUtf8(error.what()) +
            QStringLiteral(" — continuing without AEC"));
        aec = false;
        return nullptr;
    }
}

void MicrophoneCapture::Impl::teardown()
{
    started = false;
    recoveryToken.cancel();
    recoveryToken = CancellationToken::none();
    healthToken.cancel();
    healthToken = CancellationToken::none();
    // Zero means no observer is registered, so a second teardown() removes nothing twice.
    if (configChangeObserver != 0) {
        EngineConfigurationCenter::removeObserver(configChangeObserver);
        configChangeObserver = 0;
    }
    closeStreams();
}

} // namespace orvane
