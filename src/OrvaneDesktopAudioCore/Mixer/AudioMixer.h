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
// sources has delivered its partner, so a source whose samples reach the
// mixer tens of milliseconds after the other's (its stream started later,
// or the server holds it back longer) delays every chunk by that much.
// Once both have delivered for twice startAlignmentSettle seconds, the
// mixer compares, once, where each one's samples would have had to start to
// arrive when they did, as placed in the mix: the earliest of its feeds
// after the first startAlignmentSettle seconds, so that neither a block's
// own lateness nor what a stream's start brings in a burst counts. When one
// comes more than startAlignmentThreshold after the other, that much
// silence goes into it before its next samples, and from then on no chunk
// waits for it. Where it started later, its samples now pair with the
// other's of the same moment; where the server holds it back longer, which
// the mixer cannot tell apart, it sounds that much later in the mix instead
// of delaying every chunk. A source that stalls and comes back is measured
// anew from its return, while the comparison is still to come.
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
    // Seconds; an arrival gap within the threshold is left alone, a gap in
    // the audio costing more than it buys.
    static constexpr double startAlignmentThreshold = 0.010;
    static constexpr double startAlignmentSettle = 1.0;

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
    void noteArrivalLocked(Source source, std::uint32_t frames, Clock::duration at);
    void alignArrivalsLocked(std::vector<CaptureDiagnosticEvent>& events);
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
        // Since the sources were paired: samples fed, and the earliest time
        // by the feeds measured that the mix's first frame would have had to
        // be delivered at (seconds of uptime).
        std::uint64_t pairedDelivered = 0;
        std::optional<double> pairedStart;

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
    std::uint64_t m_mixedFrames = 0;
    bool m_arrivalsCompared = false;
    std::uint64_t m_dropsReported = 0;
    std::uint64_t m_dropRunStart = 0;
    bool m_dropping = false;
};

} // namespace orvane
