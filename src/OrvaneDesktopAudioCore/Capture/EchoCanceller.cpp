/*
 * Sets up a WebRTC audio processor for mono float audio and passes it both sides of the echo path.
 * The constructor either leaves the processor with echo cancellation enabled or throws. After
 * that, played audio goes in through analyzeFarEnd() before the microphone block that may hold its
 * echo goes through processNearEnd(), since both work on the same processor state. Neither checks
 * a length, so callers must pass exactly blockFrames() samples.
 */
#include "OrvaneDesktopAudioCore/Capture/EchoCanceller.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <stdexcept>

namespace orvane {

// WebRTC takes 10 ms per call, a hundredth of the rate: 48000 gives 480 frames, 8000 gives 80. The
// accepted rates all divide evenly.
EchoCanceller::EchoCanceller(int sampleRate) : m_sampleRate(sampleRate), m_blockFrames(sampleRate / 100)
{
    if (sampleRate != 8000 && sampleRate != 16000 && sampleRate != 32000 && sampleRate != 48000)
        throw std::runtime_error("echo canceller: unsupported sample rate");
    webrtc::Config config;
    // The sound server reports no reliable echo-path delay for a capture
    // stream and the monitor stream, so the canceller estimates it itself.
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    m_processing.reset(webrtc::AudioProcessing::Create(config));
    if (!m_processing)
        throw std::runtime_error("echo canceller: could not be created");
    auto* aec = m_processing->echo_cancellation();
    // These setters return 0 on success, so a non-zero result from one of them stops construction.
    if (aec->enable_drift_compensation(false) != 0 ||
        aec->set_suppression_level(webrtc::EchoCancellation::kHighSuppression) != 0 || aec->Enable(true) != 0)
        throw std::runtime_error("echo canceller: could not be enabled");
    m_processing->high_pass_filter()->Enable(true);
}

// Defined here because the header only forward-declares AudioProcessing, and unique_ptr needs the
// complete type to delete it.
EchoCanceller::~EchoCanceller() = default;

void EchoCanceller::analyzeFarEnd(const float* block)
{
    const webrtc::StreamConfig stream(m_sampleRate, 1, false);
    // The reverse call also writes an output, which goes to this buffer so that the caller's const
    // block stays untouched.
    m_scratch.resize(static_cast<std::size_t>(m_blockFrames));
    const float* source[] = {block};
    float* destination[] = {m_scratch.data()};
    m_processing->ProcessReverseStream(source, stream, stream, destination);
}

void EchoCanceller::processNearEnd(float* block)
{
    const webrtc::StreamConfig stream(m_sampleRate, 1, false);
    // WebRTC expects a delay before each ProcessStream() call while echo cancellation is on; the
    // delay-agnostic mode does the real estimating.
    m_processing->set_stream_delay_ms(0);
    const float* source[] = {block};
    float* destination[] = {block};
    m_processing->ProcessStream(source, stream, stream, destination);
}

} // namespace orvane
