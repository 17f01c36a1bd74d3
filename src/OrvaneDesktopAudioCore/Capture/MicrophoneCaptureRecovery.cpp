#include "OrvaneDesktopAudioCore/Capture/MicrophoneCaptureImpl.h"

#include "OrvaneDesktopAudioCore/Devices/AudioInputDevices.h"

namespace orvane {

void MicrophoneCapture::Impl::recover()
{
    if (!started)
        return;
    if (serverLost && !reconnect())
        return;
    if (sourceCheckWanted.exchange(false))
        checkSource();
    if (reopenWanted.exchange(false))
        reopen();
}

bool MicrophoneCapture::Impl::reconnect()
{
    closeStreams();
    connection.reset();
    try {
        ensureConnection();
    } catch (const CaptureError&) {
        if (!waitingLogged)
            log(QStringLiteral("waiting for the sound server to return"));
        waitingLogged = true;
        return false;
    }
    waitingLogged = false;
    serverLost = false;
    log(QStringLiteral("sound server is back — reopening the microphone"));
    reopenWanted = true;
    return true;
}

// A restart that meets the sound server going away fails half-way; left so,
// the microphone would stay off for the rest of the recording while the rest
// of the capture returns with the server. It waits for the server as a
// running capture does instead.
bool MicrophoneCapture::Impl::waitForServerAfterFailedStart()
{
    if (connection && connection->isConnected() && !serverLost)
        return false;
    serverLost = true;
    started = true;
    log(QStringLiteral("restart found no sound server — reopening the microphone when it returns"));
    startLoops();
    return true;
}

// A restart whose new source does not start (the server refuses the stream,
// or the source is gone at once, as a headset's is while it switches
// profile) would otherwise leave the microphone off for the rest of the
// recording, and nobody would know. The capture goes on as one whose source
// went: it counts as missing, so the views say so, and takes a microphone as
// soon as one starts. The caller still learns that the restart failed.
void MicrophoneCapture::Impl::waitForMicrophoneAfterFailedStart(const CaptureError& error)
{
    closeStreams();
    if (error.kind() == CaptureError::Kind::setDeviceFailed) {
        // The pinned source is unknown by now: the default input it is,
        // until the next choice.
        SoundServerConnection::Lock lock(*connection);
        preferredName.clear();
    }
    aec = false;
    missing = true;
    recoveryFailureLogged = false;
    log(QStringLiteral("⚠ the microphone did not start on its new source (") + error.description() +
        QStringLiteral(") — waiting for one that starts; the rest of the capture goes on"));
    observeConfigurationChanges();
    stats.markInstalled(dependencies.now, formatDescription(target));
    sourceCheckWanted = false;
    reopenWanted = true;
    started = true;
    startLoops();
}

// Loop thread: a source came, or the default changed, while the capture
// waits for a microphone or records another than the chosen one.
void MicrophoneCapture::Impl::serverEvent(pa_context*, pa_subscription_event_type_t event, std::uint32_t, void* userdata)
{
    auto* self = static_cast<Impl*>(userdata);
    if (!self->started)
        return;
    const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    const bool sourceCame = facility == PA_SUBSCRIPTION_EVENT_SOURCE && type == PA_SUBSCRIPTION_EVENT_NEW;
    const bool defaultsChanged = facility == PA_SUBSCRIPTION_EVENT_SERVER && type == PA_SUBSCRIPTION_EVENT_CHANGE;
    if (!sourceCame && !defaultsChanged)
        return;
    const bool notOnChosen = !self->preferredName.isEmpty() && self->currentSourceName != self->preferredName;
    if (!self->mic || notOnChosen)
        self->reopenWanted = true;
}

void MicrophoneCapture::Impl::reopen()
{
    closeStreams();
    std::optional<SoundServerConnection::SourceDescription> source;
    try {
        const auto defaults = connection->serverDefaults();
        source = AudioInputDevices::chooseMicrophone(connection->sources(defaultInputSelector), defaults.defaultSourceName,
                                                     preferredName);
    } catch (const CoreAudioError&) {
        reopenWanted = true;
        return;
    }
    if (!source) {
        markMissing();
        return;
    }
    std::unique_ptr<EchoCanceller> newCanceller;
    if (echoCancellation && AudioInputDevices::isBuiltIn(source->properties))
        newCanceller = makeCanceller(MicrophoneStartPolicy::Decision{true, std::nullopt});
    else
        aec = false;
    const QString failure = openStreams(source->name, std::move(newCanceller));
    if (!failure.isEmpty()) {
        if (!recoveryFailureLogged)
            log(QStringLiteral("engine.start() recovery failed: ") + failure);
        recoveryFailureLogged = true;
        reopenWanted = true;
        return;
    }
    recoveryFailureLogged = false;
    if (missing.exchange(false))
        log(QStringLiteral("a microphone is there again"));
    log(QStringLiteral("engine.start() recovery: isRunning=true"));
}

} // namespace orvane
