/*
 * Keeps one record stream for each playback stream of another application on the tapped sink.
 * Server events lead to an info request, whose answer adds or drops an input; each input's read
 * callback then fills its own queue of samples for the sum. The callbacks work on the inputs map
 * without locking it themselves, so they rely on running on the loop thread. Erasing a map entry
 * is what releases its record stream.
 */
#include "OrvaneDesktopAudioCore/Capture/SystemAudioTapImpl.h"

namespace orvane {

pa_stream* SystemAudioTap::Impl::newRecordStream(const char* name, std::uint32_t monitoredInput, void* userdata,
                                                 pa_stream_request_cb_t read, pa_stream_notify_cb_t state)
{
    // The server converts each playback to mono float at the tap's rate, so the queues can be
    // summed sample by sample.
    const pa_sample_spec sampleSpec = CaptureStreamSupport::monoFloatSpec(format.sampleRate);
    pa_channel_map map;
    pa_channel_map_init_mono(&map);
    pa_stream* stream = pa_stream_new(connection->context(), name, &sampleSpec, &map);
    if (!stream)
        return nullptr;
    // The monitored playback has to be set before connecting; without it the stream would record
    // the sink's whole mix, this process included.
    pa_stream_set_monitor_stream(stream, monitoredInput);
    pa_stream_set_read_callback(stream, read, userdata);
    pa_stream_set_state_callback(stream, state, userdata);
    const pa_buffer_attr attr = CaptureStreamSupport::recordAttributes(CaptureStreamSupport::fragmentFrames(format.sampleRate));
    // Bound to the tapped sink: when it goes, the capture ends rather
    // than silently following another device.
    if (pa_stream_connect_record(stream, monitorName.constData(), &attr,
                                 pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) < 0) {
        release(stream);
        return nullptr;
    }
    return stream;
}

void SystemAudioTap::Impl::sinkInputListed(pa_context*, const pa_sink_input_info* info, int eol, void* userdata)
{
    // A nonzero eol marks the end of the list or an error, and neither carries an info to read.
    if (eol != 0 || !info)
        return;
    auto* self = static_cast<Impl*>(userdata);
    if (!self->live)
        return;
    // A playback without a process id cannot be matched to this process, so it counts as another
    // application's.
    const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    const bool own = pid && self->ownProcessId == pid;
    const bool wanted = info->sink == self->sinkIndex && !own;
    // Covers new and changed playbacks alike: one moved onto the sink is added, one moved away is
    // dropped, and one already recorded is left as it is, so no playback is summed twice.
    const bool tracked = self->inputs.count(info->index) != 0;
    if (wanted && !tracked)
        self->addInput(info->index);
    else if (!wanted && tracked)
        self->inputs.erase(info->index);
}

void SystemAudioTap::Impl::addInput(std::uint32_t index)
{
    // Created on the heap first because its address is the callbacks' userdata; moving the pointer
    // into the map leaves that address valid. If no stream can be made, the input is simply
    // discarded.
    auto input = std::make_unique<Input>();
    input->owner = this;
    input->sinkInput = index;
    input->stream = newRecordStream("Orvane system audio", index, input.get(), &Impl::inputReadable, &Impl::inputStateChanged);
    if (!input->stream)
        return;
    inputs.emplace(index, std::move(input));
}

void SystemAudioTap::Impl::inputReadable(pa_stream* stream, std::size_t, void* userdata)
{
    auto* input = static_cast<Input*>(userdata);
    // Half a second of samples, 24000 at 48000 Hz. With 23900 queued and 480 arriving, the oldest
    // 380 are dropped.
    const std::size_t limit = std::size_t(input->owner->format.sampleRate / 2);
    drain(stream, [input, limit](const float* samples, std::size_t count) {
        // A null pointer stands for a gap in the recording; writing zeros of the same length keeps
        // later samples in their place in time.
        if (samples)
            input->fifo.insert(input->fifo.end(), samples, samples + count);
        else
            input->fifo.insert(input->fifo.end(), count, 0.0f);
        input->delivered = true;
        while (input->fifo.size() > limit)
            input->fifo.pop_front();
    });
}

void SystemAudioTap::Impl::inputStateChanged(pa_stream* stream, void* userdata)
{
    auto* input = static_cast<Input*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        // Taken out first because the erase destroys the input, which must not be touched
        // afterwards.
        Impl* owner = input->owner;
        // The monitored playback ended; the stream keeps a reference of
        // its own while this callback runs.
        owner->inputs.erase(input->sinkInput);
    }
}

void SystemAudioTap::Impl::subscriptionEvent(pa_context* context, pa_subscription_event_type_t event, std::uint32_t index,
                                             void* userdata)
{
    auto* self = static_cast<Impl*>(userdata);
    if (!self->live)
        return;
    const bool removed = (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
    if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK) {
        // Just the removal of the tapped sink ends the capture; other sink events are ignored.
        if (removed && index == self->sinkIndex)
            self->lose(PA_ERR_NOENTITY);
        return;
    }
    if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT)
        return;
    if (removed) {
        // Erasing an index that is not in the map does nothing, so it does not matter whether this
        // event or the stream's own end comes first.
        self->inputs.erase(index);
        return;
    }
    // The event carries just an index, so the sink and owner are asked for. The answer arrives
    // later, which is why sinkInputListed() checks live again.
    if (pa_operation* operation = pa_context_get_sink_input_info(context, index, &Impl::sinkInputListed, self))
        pa_operation_unref(operation);
}

} // namespace orvane
