#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

// The description of linear PCM samples that a PCMBuffer carries: what
// AVAudioFormat says about a buffer on the original platform.
struct PCMFormat {
    enum class SampleType { float32, int16 };

    SampleType sampleType = SampleType::float32;
    double sampleRate = 0;
    std::uint32_t channelCount = 0;
    // One buffer with the channels' samples side by side, or one buffer per
    // channel.
    bool interleaved = false;

    static constexpr PCMFormat float32Mono(double sampleRate) { return {SampleType::float32, sampleRate, 1, false}; }

    constexpr std::size_t bytesPerSample() const { return sampleType == SampleType::float32 ? 4 : 2; }

    friend bool operator==(const PCMFormat&, const PCMFormat&) = default;
};

} // namespace orvane
