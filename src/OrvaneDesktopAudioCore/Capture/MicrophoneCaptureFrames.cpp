#include "OrvaneDesktopAudioCore/Capture/MicrophoneCaptureImpl.h"

#include "OrvanePlatform/LogText.h"

namespace orvane {

// Holes are dropped: the canceller and the consumer see only samples
// the source delivered.
void MicrophoneCapture::Impl::drain(pa_stream* stream, const std::function<void(const float*, std::size_t)>& accept)
{
    CaptureStreamSupport::drain(stream, [&accept](const float* samples, std::size_t count) {
        if (samples)
            accept(samples, count);
    });
}

void MicrophoneCapture::Impl::farReadable(pa_stream* stream, std::size_t, void* userdata)
{
    auto* self = static_cast<Impl*>(userdata);
    drain(stream, [self](const float* samples, std::size_t count) {
        self->farPending.insert(self->farPending.end(), samples, samples + count);
        // Keep at most a second of far end, should the microphone stall.
        const std::size_t limit = std::size_t(self->target.sampleRate);
        if (self->farPending.size() > limit)
            self->farPending.erase(self->farPending.begin(),
                                   self->farPending.begin() + std::ptrdiff_t(self->farPending.size() - limit / 2));
    });
}

void MicrophoneCapture::Impl::nearReadable(pa_stream* stream, std::size_t, void* userdata)
{
    auto* self = static_cast<Impl*>(userdata);
    self->readNear(stream);
}

// Everything one wake-up brings is handed on as one frame: the far end
// that arrived before it is analysed first, then the canceller cleans
// the whole blocks of the microphone in one batch.
void MicrophoneCapture::Impl::readNear(pa_stream* stream)
{
    drain(stream, [this](const float* samples, std::size_t count) {
        nearPending.insert(nearPending.end(), samples, samples + count);
    });
    std::size_t ready = nearPending.size();
    if (canceller) {
        const std::size_t block = std::size_t(canceller->blockFrames());
        ready -= ready % block;
        if (ready == 0)
            return;
        const std::size_t far = farPending.size() - farPending.size() % block;
        for (std::size_t offset = 0; offset < far; offset += block)
            canceller->analyzeFarEnd(farPending.data() + offset);
        farPending.erase(farPending.begin(), farPending.begin() + std::ptrdiff_t(far));
        for (std::size_t offset = 0; offset < ready; offset += block)
            canceller->processNearEnd(nearPending.data() + offset);
    }
    if (ready == 0)
        return;
    publish(std::span<const float>(nearPending.data(), ready));
    nearPending.erase(nearPending.begin(), nearPending.begin() + std::ptrdiff_t(ready));
}

void MicrophoneCapture::Impl::publish(std::span<const float> samples)
{
    const std::int64_t count = stats.countBuffer(dependencies.now);
    if (count == 1)
        log(QStringLiteral("first tap buffer: ") + formatDescription(target) + QStringLiteral(", frames=") +
            QString::number(samples.size()));
    else if (count % 50 == 0)
        log(QStringLiteral("tap buffer count=") + QString::number(count));
    channel.send(PCMFrame{PCMBuffer::monoFloat(target.sampleRate, samples), CaptureStreamSupport::monotonicNanoseconds()});
}

} // namespace orvane
