#pragma once

#include "OrvaneAudioCore/PCMFormat.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

// A block of PCM samples in a given format, the counterpart of
// AVAudioPCMBuffer: room for frameCapacity frames of which the first
// frameLength are valid. A non-interleaved format keeps one buffer per
// channel, an interleaved one a single buffer. Copies are deep.
class PCMBuffer {
public:
    PCMBuffer() = default;
    // Zero-filled, with frameLength 0. Throws std::bad_alloc when the memory
    // cannot be had.
    PCMBuffer(const PCMFormat& format, std::uint32_t frameCapacity);

    // A mono float buffer holding exactly the given samples.
    static PCMBuffer monoFloat(double sampleRate, std::span<const float> samples);

    const PCMFormat& format() const { return m_format; }
    std::uint32_t frameCapacity() const { return m_frameCapacity; }
    std::uint32_t frameLength() const { return m_frameLength; }
    // Clamped to the capacity.
    void setFrameLength(std::uint32_t frames);

    std::size_t bufferCount() const { return m_buffers.size(); }
    std::byte* bufferData(std::size_t index) { return m_buffers[index].data(); }
    const std::byte* bufferData(std::size_t index) const { return m_buffers[index].data(); }

    // The samples of one channel when the format is non-interleaved 32-bit
    // float, else nullptr, as AVAudioPCMBuffer's floatChannelData.
    float* floatChannelData(std::uint32_t channel);
    const float* floatChannelData(std::uint32_t channel) const;

private:
    PCMFormat m_format;
    std::uint32_t m_frameCapacity = 0;
    std::uint32_t m_frameLength = 0;
    std::vector<std::vector<std::byte>> m_buffers;
};

} // namespace orvane
