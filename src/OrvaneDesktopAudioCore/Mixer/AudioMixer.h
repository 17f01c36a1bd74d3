#pragma once

#include "OrvaneAudioCore/PCMBuffer.h"
#include "OrvanePlatform/Channel.h"
#include "OrvanePlatform/Clock.h"
#include "OrvanePlatform/OrvaneError.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace orvane {

// Sums the microphone and the system audio into one mono stream of
// chunkFrames-frame buffers. The sources are paired purely by sample count:
// the i-th sample still held for one is added to the i-th still held for
// the other, whenever they arrived. A chunk goes out when both hold one, or
// when one does and the other has delivered nothing for longer than the
// stall threshold, whose place is then filled with silence. finish() flushes
// the rest in shorter buffers.
//
// The output keeps every buffer until it is read: a burst after a stalled
// sound server, or the flush at the end, comes out far faster than real
// time, and the encoder, which runs far faster than real time too, catches
// up with it; a bounded output would drop recorded audio instead.
//
// feed() may be called from any thread; the lock serialises the callers.
class AudioMixer {
public:
    enum class Source { microphone, system };

    class MixerError : public OrvaneError {
    public:
        enum class Kind { bufferAlloc, unsupportedFormat };

        explicit MixerError(Kind kind) : m_kind(kind) {}
        Kind kind() const { return m_kind; }
        QString description() const override;

        friend bool operator==(const MixerError& a, const MixerError& b) { return a.m_kind == b.m_kind; }

    private:
        Kind m_kind;
    };

    // uptime: a monotonic clock; both sources count as fed at construction,
    // so a source that never delivers is stalled from then on.
    AudioMixer(double sampleRate, std::uint32_t chunkFrames, std::uint64_t sourceStallThresholdNs, Clock& uptime);

    const PCMFormat& format() const { return m_format; }
    std::uint32_t chunkFrames() const { return m_chunkFrames; }
    Channel<PCMBuffer> stream() const { return m_stream; }

    // Throws MixerError: unsupportedFormat for anything but mono 32-bit
    // float at the mixer's rate (nothing changes), bufferAlloc when an
    // output buffer cannot be had (the samples stay queued).
    void feed(const PCMBuffer& buffer, Source source);

    // Emits every remaining sample and ends the stream, also after a
    // failure. Throws MixerError (bufferAlloc).
    void finish();

private:
    void emitChunkLocked(bool flush);

    struct SampleQueue {
        std::vector<float> samples;
        std::size_t head = 0;

        std::size_t size() const { return samples.size() - head; }
        float at(std::size_t i) const { return samples[head + i]; }
        void append(const float* data, std::size_t count);
        void removeFirst(std::size_t count);
    };

    const PCMFormat m_format;
    const std::uint32_t m_chunkFrames;
    const Clock::duration m_stallThreshold;
    Clock& m_uptime;
    const Channel<PCMBuffer> m_stream;

    std::mutex m_lock;
    SampleQueue m_mic;
    SampleQueue m_system;
    Clock::duration m_lastMicFeed;
    Clock::duration m_lastSystemFeed;
};

} // namespace orvane
