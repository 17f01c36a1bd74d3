#pragma once

#include <memory>
#include <vector>

namespace webrtc {
class AudioProcessing;
}

namespace orvane {

// WebRTC's acoustic echo canceller over mono float audio in 10 ms blocks:
// the far end (what the speakers play) is analysed, the near end (the
// microphone) is cleaned of it. Not thread-safe: one thread feeds both.
class EchoCanceller {
public:
    // Throws std::runtime_error when the rate is not one WebRTC supports or
    // the processor cannot be built.
    explicit EchoCanceller(int sampleRate);
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller&) = delete;
    EchoCanceller& operator=(const EchoCanceller&) = delete;

    int blockFrames() const { return m_blockFrames; }
    void analyzeFarEnd(const float* block);
    // In place.
    void processNearEnd(float* block);

private:
    int m_sampleRate;
    int m_blockFrames;
    std::unique_ptr<webrtc::AudioProcessing> m_processing;
    std::vector<float> m_scratch;
};

} // namespace orvane
