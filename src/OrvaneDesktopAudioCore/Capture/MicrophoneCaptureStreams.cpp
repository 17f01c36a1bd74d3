#include "OrvaneDesktopAudioCore/Capture/MicrophoneCaptureImpl.h"

namespace orvane {

// Connects the echo reference (when cancelling) and then the microphone,
// and waits until both run. Returns the server's reason when one does not;
// nothing is left connected then.
QString MicrophoneCapture::Impl::openStreams(const QString& device, std::unique_ptr<EchoCanceller> newCanceller)
{
    QString failure;
    SoundServerConnection::Lock lock(*connection);
    canceller = std::move(newCanceller);
    micDevice = device;
    if (canceller) {
        far = connectRecord(QStringLiteral("@DEFAULT_MONITOR@"), "Orvane echo reference", false);
        if (!far || !waitReady(far))
            failure = QString::fromUtf8(pa_strerror(connection->lastError()));
    }
    if (failure.isEmpty()) {
        mic = connectRecord(device, "Orvane microphone", true);
        // A source that keeps refusing is tried every half second; its
        // first failure is in the log already.
        if (!recoveryFailureLogged) {
            log(QStringLiteral("tap installed"));
            log(QStringLiteral("engine.prepare() returned; isRunning=false"));
        }
        if (!mic || !waitReady(mic))
            failure = QString::fromUtf8(pa_strerror(connection->lastError()));
    }
    if (!failure.isEmpty()) {
        release(mic);
        release(far);
        canceller.reset();
    } else {
        live = true;
        currentSourceName = device;
        stats.setCurrentDevice(pa_stream_get_device_index(mic));
        stats.setStreamOpenedAt(dependencies.now());
    }
    return failure;
}

pa_stream* MicrophoneCapture::Impl::connectRecord(const QString& device, const char* name, bool nearEnd)
{
    const pa_sample_spec sampleSpec = CaptureStreamSupport::monoFloatSpec(target.sampleRate);
    pa_channel_map map;
    pa_channel_map_init_mono(&map);
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, name);
    pa_stream* stream = pa_stream_new_with_proplist(connection->context(), name, &sampleSpec, &map, props);
    pa_proplist_free(props);
    if (!stream)
        return nullptr;
    pa_stream_set_state_callback(stream, &Impl::stateChanged, this);
    pa_stream_set_read_callback(stream, nearEnd ? &Impl::nearReadable : &Impl::farReadable, this);
    if (nearEnd) {
        pa_stream_set_moved_callback(stream, &Impl::streamMoved, this);
        pa_stream_set_suspended_callback(stream, &Impl::configurationChanged, this);
    }
    const pa_buffer_attr attr = CaptureStreamSupport::recordAttributes(fragmentFrames());
    const QByteArray deviceName = device.toUtf8();
    if (pa_stream_connect_record(stream, device.isEmpty() ? nullptr : deviceName.constData(), &attr,
                                 PA_STREAM_ADJUST_LATENCY) < 0) {
        release(stream);
        return nullptr;
    }
    return stream;
}

// Waits (loop lock held, owner thread) until the stream runs, or gives the
// server up when it does not answer in time.
bool MicrophoneCapture::Impl::waitReady(pa_stream* stream)
{
    const auto deadline = SoundServerConnection::deadlineIn(SoundServerConnection::streamStartBound);
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY)
            return true;
        if (!PA_STREAM_IS_GOOD(state))
            return false;
        if (!connection->wait(deadline))
            return false;
    }
}

// Owner thread: the streams go, the connection and the observers stay.
void MicrophoneCapture::Impl::closeStreams()
{
    if (connection) {
        SoundServerConnection::Lock lock(*connection);
        live = false;
        release(mic);
        release(far);
        canceller.reset();
        nearPending.clear();
        farPending.clear();
        currentSourceName.clear();
    }
    stats.setCurrentDevice(std::nullopt);
    stats.setStreamOpenedAt(std::nullopt);
}

void MicrophoneCapture::Impl::stateChanged(pa_stream* stream, void* userdata)
{
    auto* self = static_cast<Impl*>(userdata);
    self->connection->signal();
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // A stream the server killed under a running capture (its source
    // went away with nowhere to move) is a configuration change.
    if (self->live && stream == self->mic && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)) {
        self->reopenWanted = true;
        EngineConfigurationCenter::post(self);
    }
}

// The server moves a stream whose source goes to its default source,
// which may be a monitor: recover() looks where it went.
void MicrophoneCapture::Impl::streamMoved(pa_stream* stream, void* userdata)
{
    auto* self = static_cast<Impl*>(userdata);
    if (self->live)
        self->sourceCheckWanted = true;
    configurationChanged(stream, userdata);
}

void MicrophoneCapture::Impl::configurationChanged(pa_stream*, void* userdata)
{
    auto* self = static_cast<Impl*>(userdata);
    if (self->live)
        EngineConfigurationCenter::post(self);
}

} // namespace orvane
