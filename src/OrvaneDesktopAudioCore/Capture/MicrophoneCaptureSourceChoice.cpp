/*
 * Settles which source the microphone records from and keeps watch on where the server puts it. At
 * start, decideStart() asks the policy about echo cancellation and a device to pin, after which
 * either pinnedSourceName() or defaultMicrophoneName() supplies the name to open. checkSource()
 * looks up the running stream's present source and asks for a reopen when it is a monitor. Stream
 * handles and the current source name are touched under the connection's loop lock.
 */
#include "OrvaneDesktopAudioCore/Capture/MicrophoneCaptureImpl.h"

#include "OrvaneDesktopAudioCore/Devices/AudioInputDevices.h"
#include "OrvanePlatform/LogText.h"

namespace orvane {

// Whether echo cancellation runs and which source to pin depend on what
// the server's default input is.
MicrophoneStartPolicy::Decision MicrophoneCapture::Impl::decideStart()
{
    // Stays empty when the query fails, the source is unknown or the default is a monitor, so the
    // policy still decides, just without a default input.
    std::optional<std::uint32_t> defaultInput;
    bool defaultIsBuiltIn = false;
    try {
        const auto defaults = connection->serverDefaults();
        const auto source = connection->sourceByName(defaults.defaultSourceName, defaultInputSelector);
        if (source && !AudioInputDevices::isMonitor(*source)) {
            defaultInput = source->index;
            defaultIsBuiltIn = AudioInputDevices::isBuiltIn(source->properties);
        }
    } catch (const CoreAudioError&) {
    }
    const MicrophoneStartPolicy::Decision decision =
        MicrophoneStartPolicy::decide(echoCancellation, lockedDeviceID, defaultInput, defaultIsBuiltIn);
    log(QStringLiteral("start policy: defaultInput=") + idText(defaultInput, QStringLiteral("nil")) +
        QStringLiteral(" builtIn=") + boolText(defaultIsBuiltIn) + QStringLiteral(" → VP=") +
        boolText(decision.enableVoiceProcessing) + QStringLiteral(" setDevice=") +
        idText(decision.deviceToSet, QStringLiteral("none")));
    return decision;
}

QString MicrophoneCapture::Impl::pinnedSourceName(std::uint32_t deviceToSet)
{
    // The comparison with the current device shapes just the log: the source is looked up and its
    // name returned even when skip_set is true.
    const std::uint32_t currentId = stats.currentDevice().value_or(0);
    log(QStringLiteral("sound server current device=") + QString::number(currentId) + QStringLiteral(", locked device=") +
        QString::number(deviceToSet) + QStringLiteral(", skip_set=") + boolText(currentId == deviceToSet));
    std::optional<SoundServerConnection::SourceDescription> source;
    try {
        source = connection->sourceByIndex(deviceToSet, defaultInputSelector);
    } catch (const CoreAudioError& error) {
        throw CaptureError::setDeviceFailed(error.status());
    }
    // A monitor is no microphone: pinning to one is refused like an
    // unknown device.
    if (!source || source->monitorOfSink)
        throw CaptureError::setDeviceFailed(-PA_ERR_NOENTITY);
    if (currentId != deviceToSet)
        log(QStringLiteral("sound server device set to ") + QString::number(deviceToSet) + QStringLiteral(" (status=0)"));
    return source->name;
}

// The default input when it is a microphone, else the first input
// there is; empty when only monitors are left.
QString MicrophoneCapture::Impl::defaultMicrophoneName()
{
    try {
        const auto defaults = connection->serverDefaults();
        // The choice runs over the full source list, so an unsuitable default can still give way
        // to another input.
        const auto chosen =
            AudioInputDevices::chooseMicrophone(connection->sources(defaultInputSelector), defaults.defaultSourceName);
        return chosen ? chosen->name : QString();
    } catch (const CoreAudioError&) {
        // A failed query gives the same empty name as having no microphone, which start() turns
        // into an engineStart error.
        return {};
    }
}

void MicrophoneCapture::Impl::checkSource()
{
    std::optional<std::uint32_t> index;
    {
        // The lock covers just the read of the stream; with no running engine the index stays
        // empty and the check ends.
        SoundServerConnection::Lock lock(*connection);
        if (engineRunning())
            index = pa_stream_get_device_index(mic);
    }
    if (!index || *index == PA_INVALID_INDEX)
        return;
    try {
        const auto source = connection->sourceByIndex(*index, defaultInputSelector);
        if (!source)
            return;
        if (AudioInputDevices::isMonitor(*source)) {
            log(QStringLiteral("⚠ the server moved the microphone to ") + source->name +
                QStringLiteral(", a monitor — a monitor is no microphone; choosing another input"));
            // Returns before currentSourceName is updated, so the monitor's name is never stored
            // as the microphone's.
            reopenWanted = true;
            return;
        }
        SoundServerConnection::Lock lock(*connection);
        currentSourceName = source->name;
    } catch (const CoreAudioError&) {
    }
}

void MicrophoneCapture::Impl::markMissing()
{
    // exchange() returns the old value, so the first call logs and repeated calls stay silent
    // until missing is cleared, as start() does.
    if (!missing.exchange(true))
        log(QStringLiteral("⚠ no microphone left to record from (a monitor is never taken as the microphone) — "
                           "waiting for one; the rest of the capture goes on"));
}

} // namespace orvane
