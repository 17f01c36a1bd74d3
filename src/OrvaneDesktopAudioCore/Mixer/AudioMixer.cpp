/*
 * Mixes microphone and system audio into one mono stream of fixed-size chunks. feed queues samples
 * per source and emits chunks while both queues can fill one, or while one can and the other has
 * stalled; finish drains the rest and closes the stream. One lock covers queues, feed times and
 * sending, so chunks leave in order.
 */
#include "OrvaneDesktopAudioCore/Mixer/AudioMixer.h"

#include <algorithm>
#include <new>

namespace orvane {

QString AudioMixer::MixerError::description() const
{
    switch (m_kind) {
    case Kind::bufferAlloc:
        return QStringLiteral("Mixed PCM buffer allocation failed");
    case Kind::unsupportedFormat:
        return QStringLiteral("AudioMixer only supports mono Float32 PCM");
    }
    return {};
}

void AudioMixer::SampleQueue::append(const float* data, std::size_t count)
{
    samples.insert(samples.end(), data, data + count);
}

void AudioMixer::SampleQueue::removeFirst(std::size_t count)
{
    count = std::min(count, size());
    head += count;
    // Compact once the consumed front outweighs what is left, so appends
    // stay amortised and the memory stays near one chunk per source.
    if (head > 0 && head >= samples.size() / 2) {
        // Compacts at 480 consumed of 960 stored, but waits at 480 of 1440.
        samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(head));
        head = 0;
    }
}

// chunkFrames must be above zero, or neither queue would ever count as short in feed. Both feed
// times start at now, so a source that never delivers holds the other back for one threshold
// before it counts as stalled.
AudioMixer::AudioMixer(double sampleRate, std::uint32_t chunkFrames, std::uint64_t sourceStallThresholdNs, Clock& uptime)
    : m_format(PCMFormat::float32Mono(sampleRate)),
      m_chunkFrames(chunkFrames),
      m_stallThreshold(std::chrono::nanoseconds(sourceStallThresholdNs)),
      m_uptime(uptime),
      m_stream(ChannelPolicy::unbounded()),
      m_lastMicFeed(uptime.now()),
      m_lastSystemFeed(m_lastMicFeed)
{
}

void AudioMixer::feed(const PCMBuffer& buffer, Source source)
{
    if (buffer.format() != m_format)
        throw MixerError(MixerError::Kind::unsupportedFormat);
    const float* samples = buffer.floatChannelData(0);
    if (!samples)
        return;

    std::lock_guard lock(m_lock);
    try {
        if (source == Source::microphone) {
            m_mic.append(samples, buffer.frameLength());
            m_lastMicFeed = m_uptime.now();
        } else {
            m_system.append(samples, buffer.frameLength());
            m_lastSystemFeed = m_uptime.now();
        }
    } catch (const std::bad_alloc&) {
        throw MixerError(MixerError::Kind::bufferAlloc);
    }
    for (;;) {
        const auto now = m_uptime.now();
        const bool micShort = m_mic.size() < m_chunkFrames;
        const bool systemShort = m_system.size() < m_chunkFrames;
        if (micShort && systemShort)
            break;
        // A short source that fed recently may still catch up, so the mix waits for it. Past the
        // threshold, the other source goes out alone, padded with silence.
        if (micShort && now - m_lastMicFeed < m_stallThreshold)
            break;
        if (systemShort && now - m_lastSystemFeed < m_stallThreshold)
            break;
        emitChunkLocked(false);
    }
}

void AudioMixer::finish()
{
    std::lock_guard lock(m_lock);
    try {
        // Each pass removes at least one frame, so the loop ends.
        while (m_mic.size() > 0 || m_system.size() > 0)
            emitChunkLocked(true);
    } catch (const MixerError&) {
        // Closed on failure too, so a reader is not left waiting.
        m_stream.finish();
        throw;
    }
    m_stream.finish();
}

void AudioMixer::emitChunkLocked(bool flush)
{
    std::size_t n = m_chunkFrames;
    // With 300 and 100 samples left and chunks of 480, the last chunk has 300 frames.
    if (flush)
        n = std::min<std::size_t>(m_chunkFrames, std::max(m_mic.size(), m_system.size()));
    if (n == 0)
        return;

    PCMBuffer output;
    try {
        output = PCMBuffer(m_format, std::uint32_t(n));
    } catch (const std::bad_alloc&) {
        throw MixerError(MixerError::Kind::bufferAlloc);
    }
    output.setFrameLength(std::uint32_t(n));
    float* out = output.floatChannelData(0);
    if (!out)
        throw MixerError(MixerError::Kind::bufferAlloc);

    const std::size_t micCount = std::min(n, m_mic.size());
    const std::size_t systemCount = std::min(n, m_system.size());
    for (std::size_t i = 0; i < n; ++i) {
        const float m = i < micCount ? m_mic.at(i) : 0.0f;
        const float s = i < systemCount ? m_system.at(i) : 0.0f;
        // Summing can exceed full scale: 0.8 + 0.5 is held at 1.0.
        out[i] = std::clamp(m + s, -1.0f, 1.0f);
    }
    // Removed only once the output exists, so a failed allocation leaves both queues intact.
    m_mic.removeFirst(micCount);
    m_system.removeFirst(systemCount);
    m_stream.send(std::move(output));
}

} // namespace orvane
