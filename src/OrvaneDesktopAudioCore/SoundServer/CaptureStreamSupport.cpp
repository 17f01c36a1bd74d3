/*
 * Shared libpulse steps for record streams: describing the format and read size, taking out what
 * has arrived, and tearing a stream down. recordAttributes() turns frames into bytes and drain()
 * turns bytes back into samples. Both rely on monoFloatSpec()'s single float channel, where one
 * frame is one sample.
 */
#include "OrvaneDesktopAudioCore/SoundServer/CaptureStreamSupport.h"

#include <pulse/pulseaudio.h>

#include <ctime>

namespace orvane {

pa_sample_spec CaptureStreamSupport::monoFloatSpec(double sampleRate)
{
    return pa_sample_spec{PA_SAMPLE_FLOAT32LE, std::uint32_t(sampleRate), 1};
}

pa_buffer_attr CaptureStreamSupport::recordAttributes(std::uint32_t fragmentFrames)
{
    pa_buffer_attr attr;
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = std::uint32_t(-1);
    attr.prebuf = std::uint32_t(-1);
    attr.minreq = std::uint32_t(-1);
    // libpulse counts in bytes: 960 frames of 4-byte floats ask for 3840.
    attr.fragsize = fragmentFrames * sizeof(float);
    return attr;
}

void CaptureStreamSupport::release(pa_stream*& stream)
{
    if (!stream)
        return;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    pa_stream_set_suspended_callback(stream, nullptr, nullptr);
    // A stream that was created but never connected has only its reference to give up.
    if (pa_stream_get_state(stream) != PA_STREAM_UNCONNECTED)
        pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

void CaptureStreamSupport::drain(pa_stream* stream, const std::function<void(const float*, std::size_t)>& accept)
{
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        // Zero bytes means there is nothing to drop. A hole has a length but null data, and must
        // be dropped like any fragment or the loop would meet it again.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        accept(static_cast<const float*>(data), bytes / sizeof(float));
        pa_stream_drop(stream);
    }
}

std::uint64_t CaptureStreamSupport::monotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1'000'000'000ull + std::uint64_t(ts.tv_nsec);
}

} // namespace orvane
