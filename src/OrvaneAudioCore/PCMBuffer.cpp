/*
 * Allocates sample storage laid out by the format and hands out typed access to it. The
 * constructor fixes the number and size of the buffers; after that only the valid length and the
 * sample contents vary.
 */
#include "OrvaneAudioCore/PCMBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace orvane {

PCMBuffer::PCMBuffer(const PCMFormat& format, std::uint32_t frameCapacity) : m_format(format), m_frameCapacity(frameCapacity)
{
    const std::size_t channels = format.channelCount;
    const std::size_t count = format.interleaved ? (channels > 0 ? 1 : 0) : channels;
    // 480 stereo int16 frames take one buffer of 1920 bytes interleaved, or two of 960 bytes.
    // Widening before the multiplication keeps large products from wrapping at 32 bits.
    const std::size_t samplesPerBuffer = format.interleaved ? std::size_t(frameCapacity) * channels : frameCapacity;
    m_buffers.assign(count, std::vector<std::byte>(samplesPerBuffer * format.bytesPerSample()));
}

PCMBuffer PCMBuffer::monoFloat(double sampleRate, std::span<const float> samples)
{
    PCMBuffer buffer(PCMFormat::float32Mono(sampleRate), std::uint32_t(samples.size()));
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!samples.empty())
        std::memcpy(buffer.bufferData(0), samples.data(), samples.size_bytes());
    buffer.setFrameLength(std::uint32_t(samples.size()));
    return buffer;
}

void PCMBuffer::setFrameLength(std::uint32_t frames)
{
    m_frameLength = std::min(frames, m_frameCapacity);
}

float* PCMBuffer::floatChannelData(std::uint32_t channel)
{
    return const_cast<float*>(std::as_const(*this).floatChannelData(channel));
}

const float* PCMBuffer::floatChannelData(std::uint32_t channel) const
{
    if (m_format.sampleType != PCMFormat::SampleType::float32 || m_format.interleaved || channel >= m_buffers.size())
        return nullptr;
    // The storage comes from operator new, which aligns for any float.
    return reinterpret_cast<const float*>(m_buffers[channel].data());
}

} // namespace orvane
