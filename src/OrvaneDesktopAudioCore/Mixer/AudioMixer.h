#pragma once

#include "OrvaneAudioCore/CaptureDiagnosticEvent.h"
#include "OrvaneAudioCore/PCMBuffer.h"
#include "OrvaneDesktopAudioCore/Mixer/SourceClock.h"
#include "OrvanePlatform/Channel.h"
#include "OrvanePlatform/Clock.h"
#include "OrvanePlatform/OrvaneError.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace orvane {

// Sums the microphone and the system audio into one mono stream of
// chunkFrames-frame buffers. The sources are paired sample by sample; a
// chunk goes out when both hold one, or when one does and the other has
// delivered nothing for longer than the stall threshold, whose place is
// then filled with silence. finish() flushes the rest in shorter buffers.
//
// Pairing by count holds every mixed sample until the later of the two
// sources has delivered its partner, so a source whose stream starts tens
// of milliseconds after the other's would delay every chunk by that much and
// sound late in the mix. When the second source delivers its first block
// before anything has been mixed, the mixer compares where the two
// deliveries started (each feed's time less the time its samples fill, the
// earliest of them) and, when the second started more than
// startAlignmentThreshold later, leads it with that much silence, so that
// its samples pair with the first source's samples of the same moment.
// Later lateness moves nothing: a block that comes late has still to be
// paired by count with what was delivered alongside it.
//
// The two sources run on clocks of their own, which part by tens of ppm: a
// source that delivers more samples a second than the other would slide
// ever further ahead of it (about 0.4 s over two hours at 50 ppm). While
// both deliver, the mixer measures each one's rate against the monotonic
// clock (SourceClock) and leaves out of the faster one as many single
// samples as it delivered beyond the other since they were paired, each
// where that source is quietest, at most one per chunk's worth of its
// delivery. It waits while the surplus is within the measurement's noise,
// and lets the count be off by alignmentTolerance (seconds) besides.
//
// feed() may be called from any thread; the lock serialises the callers.
// The output keeps the newest 64 unread buffers: when the reader falls that
// far behind, the oldest are dropped and the diagnostic handler hears of it.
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

    static constexpr std::size_t outputLimit = 64;
    static constexpr double alignmentTolerance = 0.0005;
    // Seconds; a later start within it is as likely the first block's own
    // lateness, which one block cannot tell apart.
    static constexpr double startAlignmentThreshold = 0.030;

    // uptime: a monotonic clock; both sources count as fed at construction,
    // so a source that never delivers is stalled from then on.
    AudioMixer(double sampleRate, std::uint32_t chunkFrames, std::uint64_t sourceStallThresholdNs, Clock& uptime);

    const PCMFormat& format() const { return m_format; }
    std::uint32_t chunkFrames() const { return m_chunkFrames; }
    Channel<PCMBuffer> stream() const { return m_stream; }

    // Called, outside the lock, on the thread that fed or finished, when
    // output is dropped. Set it before the first feed.
    void setDiagnosticHandler(std::function<void(const CaptureDiagnosticEvent&)> handler);

    // Throws MixerError: unsupportedFormat for anything but mono 32-bit
    // float at the mixer's rate (nothing changes), bufferAlloc when an
    // output buffer cannot be had (the samples stay queued).
    void feed(const PCMBuffer& buffer, Source source);

    // Emits every remaining sample and ends the stream, also after a
    // failure. Throws MixerError (bufferAlloc).
    void finish();

private:
    void emitChunkLocked(bool flush);
    void restartAlignmentLocked(Clock::duration now);
    void leaveOutOneIfAheadLocked(Source source, std::uint32_t delivered, Clock::duration now);
    std::optional<Source> sourceAheadLocked(Clock::duration now) const;
    std::size_t startPaddingLocked(Source source) const;
    void noteDropsLocked(std::vector<CaptureDiagnosticEvent>& events, bool ending);
    void report(const std::vector<CaptureDiagnosticEvent>& events) const;

    struct SampleQueue {
        std::vector<float> samples;
        std::size_t head = 0;
        // Samples that have left the queue, mixed or left out.
        std::uint64_t consumed = 0;
        // Left out to keep the sources aligned, in all and since the last.
        std::uint64_t leftOut = 0;
        std::uint64_t deliveredSinceLeftOut = 0;
        // Samples fed, and the earliest time the first of them can have
        // been delivered by the feeds seen (seconds of uptime).
        std::uint64_t delivered = 0;
        double deliveryStart = 0;

        std::size_t size() const { return samples.size() - head; }
        float at(std::size_t i) const { return samples[head + i]; }
        void append(const float* data, std::size_t count);
        void removeAt(std::size_t index);
        void removeFirst(std::size_t count);
    };

    const PCMFormat m_format;
    const std::uint32_t m_chunkFrames;
    const Clock::duration m_stallThreshold;
    Clock& m_uptime;
    const Channel<PCMBuffer> m_stream;
    std::function<void(const CaptureDiagnosticEvent&)> m_diagnosticHandler;

    std::mutex m_lock;
    SampleQueue m_mic;
    SampleQueue m_system;
    Clock::duration m_lastMicFeed;
    Clock::duration m_lastSystemFeed;
    SourceClock m_micClock;
    SourceClock m_systemClock;
    // Since when both sources have been mixed together, and how many more
    // system-audio samples than microphone samples were left out since.
    Clock::duration m_pairedSince;
    std::int64_t m_leftOutSincePaired = 0;
    std::uint64_t m_dropsReported = 0;
    std::uint64_t m_dropRunStart = 0;
    bool m_dropping = false;
};

} // namespace orvane
