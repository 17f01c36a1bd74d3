/*
 * Feeds two sources into an AudioMixer and checks the chunks that come out of its stream. Samples
 * are paired by their position in each source: a chunk is due once both have filled it, or once
 * one source has been silent for the stall threshold and the other fills it alone. finish()
 * flushes the rest and ends the stream. Time comes from a ManualClock and chunks are ready when
 * feed() returns, so nothing here waits. Between steps takeAll empties the stream, so that each
 * check sees only the output of the latest feeds.
 */
#include "OrvaneDesktopAudioCore/Mixer/AudioMixer.h"

#include "OrvanePlatform/ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Source = AudioMixer::Source;

constexpr double rate = 48000.0;
// 960 frames at 48000 Hz are 20 ms.
constexpr std::uint32_t chunk = 960;
// 250 ms, in nanoseconds.
constexpr std::uint64_t stallNs = 250'000'000;

PCMBuffer constant(std::uint32_t frames, float value)
{
    return PCMBuffer::monoFloat(rate, std::vector<float>(frames, value));
}

PCMBuffer ramp(std::uint32_t frames, float start, float step)
{
    std::vector<float> samples(frames);
    for (std::uint32_t i = 0; i < frames; ++i)
        samples[i] = start + step * float(i);
    return PCMBuffer::monoFloat(rate, samples);
}

// Takes what is queued at this moment without waiting, so an empty result means that no chunk was
// ready. The buffers are removed from the stream although it is passed as const.
std::vector<PCMBuffer> takeAll(const Channel<PCMBuffer>& stream)
{
    std::vector<PCMBuffer> buffers;
    while (auto buffer = stream.tryNext())
        buffers.push_back(std::move(*buffer));
    return buffers;
}

// Copies the samples, so the result does not depend on the buffer's lifetime.
std::vector<float> samplesOf(const PCMBuffer& buffer)
{
    const float* data = buffer.floatChannelData(0);
    return std::vector<float>(data, data + buffer.frameLength());
}

class AudioMixerTest : public testing::Test {
protected:
    // Must be declared before mixer: members are built in this order, and the mixer is constructed
    // with the clock.
    ManualClock clock;
    AudioMixer mixer{rate, chunk, stallNs, clock};
};

TEST_F(AudioMixerTest, OutputIsMonoFloatAtTheGivenRate)
{
    EXPECT_EQ(mixer.format(), PCMFormat::float32Mono(rate));
    EXPECT_EQ(mixer.chunkFrames(), chunk);
    EXPECT_EQ(mixer.stream().policy(), ChannelPolicy::unbounded());
}

TEST_F(AudioMixerTest, OnlyMicrophoneWaitsForTheStallThresholdThenMixesWithSilence)
{
    mixer.feed(constant(chunk, 0.25f), Source::microphone);
    clock.advance(100ms);
    mixer.feed(constant(chunk, 0.25f), Source::microphone);
    // One nanosecond short of the threshold, so three full microphone chunks are held back.
    clock.advanceTo(249'999'999ns);
    mixer.feed(constant(chunk, 0.25f), Source::microphone);
    EXPECT_TRUE(takeAll(mixer.stream()).empty());

    // The threshold itself already counts as a stall. 3.5 chunks are queued after this feed, so
    // three come out and 480 frames stay.
    clock.advanceTo(250ms);
    mixer.feed(constant(chunk / 2, 0.25f), Source::microphone);
    auto out = takeAll(mixer.stream());
    // Every full chunk the microphone completed, the half chunk waits.
    ASSERT_EQ(out.size(), 3u);
    for (const auto& buffer : out) {
        EXPECT_EQ(buffer.frameLength(), chunk);
        for (float s : samplesOf(buffer))
            ASSERT_EQ(s, 0.25f);
    }

    clock.advance(20ms);
    // The system source is still silent, so there is no new wait: the 480 frames left over and
    // these 480 make one chunk at once.
    mixer.feed(constant(chunk / 2, 0.25f), Source::microphone);
    EXPECT_EQ(takeAll(mixer.stream()).size(), 1u);
}

TEST_F(AudioMixerTest, BothSourcesLiveGiveFullChunksCarryingBoth)
{
    mixer.feed(constant(4800, 0.25f), Source::microphone);
    EXPECT_TRUE(takeAll(mixer.stream()).empty());
    clock.advance(10ms);
    mixer.feed(constant(4800, 0.125f), Source::system);
    const auto out = takeAll(mixer.stream());
    // 4800 / 960 = 5 chunks. 0.25, 0.125 and their sum are exact in binary, which allows the exact
    // comparison below.
    ASSERT_EQ(out.size(), 5u);
    for (const auto& buffer : out) {
        EXPECT_EQ(buffer.frameLength(), chunk);
        for (float s : samplesOf(buffer))
            ASSERT_EQ(s, 0.375f);
    }
}

TEST_F(AudioMixerTest, SourcesAreAlignedBySampleCountNotByTime)
{
    mixer.feed(ramp(chunk, 0.0f, 0.0001f), Source::microphone);
    clock.advance(50ms);
    // The system audio comes 50 ms later and in two halves, yet its first sample is paired with
    // the microphone's first. Sample 479 is 0.0479 + 0.5 and sample 480 is 0.048 - 0.5, so the
    // step between the halves shows any shift.
    mixer.feed(ramp(chunk / 2, 0.5f, 0.0f), Source::system);
    mixer.feed(ramp(chunk / 2, -0.5f, 0.0f), Source::system);
    const auto out = takeAll(mixer.stream());
    ASSERT_EQ(out.size(), 1u);
    const auto samples = samplesOf(out[0]);
    EXPECT_FLOAT_EQ(samples[0], 0.5f);
    EXPECT_FLOAT_EQ(samples[chunk / 2 - 1], 0.0001f * float(chunk / 2 - 1) + 0.5f);
    EXPECT_FLOAT_EQ(samples[chunk / 2], 0.0001f * float(chunk / 2) - 0.5f);
}

TEST_F(AudioMixerTest, StalledSourceLeftoversLeadTheFirstChunkWithoutIt)
{
    // Of the 1260 microphone samples 960 go out with the system chunk, which leaves 300.
    mixer.feed(constant(chunk + 300, 0.25f), Source::microphone);
    mixer.feed(constant(chunk, 0.5f), Source::system);
    ASSERT_EQ(takeAll(mixer.stream()).size(), 1u);

    // The microphone stops with 300 samples left; the system audio goes on.
    clock.advance(100ms);
    mixer.feed(constant(chunk, 0.5f), Source::system);
    EXPECT_TRUE(takeAll(mixer.stream()).empty());
    // The microphone was last fed 260 ms ago, past the 250 ms threshold. Two system chunks are
    // queued by now and both come out, the first one with the 300 leftover samples at its front.
    clock.advance(160ms);
    mixer.feed(constant(chunk, 0.5f), Source::system);
    const auto out = takeAll(mixer.stream());
    ASSERT_EQ(out.size(), 2u);
    const auto first = samplesOf(out[0]);
    EXPECT_EQ(first[0], 0.75f);
    EXPECT_EQ(first[299], 0.75f);
    EXPECT_EQ(first[300], 0.5f);
    for (float s : samplesOf(out[1]))
        ASSERT_EQ(s, 0.5f);
}

// Clipping applies to the sum, and also when just one source is out of range: 1.5 + 0 gives 1. The
// cases share one mixer, which works because each feeds exactly one chunk per source and leaves
// nothing queued for the next.
TEST_F(AudioMixerTest, SumsAreClippedToFullScale)
{
    struct Case {
        const char* name;
        float mic;
        float system;
        float expected;
    };
    const std::array cases{
        Case{"sum above one", 0.8f, 0.5f, 1.0f},
        Case{"sum below minus one", -0.8f, -0.5f, -1.0f},
        Case{"single source above one", 1.5f, 0.0f, 1.0f},
        Case{"single source below minus one", 0.0f, -1.5f, -1.0f},
        Case{"in range", 0.25f, -0.5f, -0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mixer.feed(constant(chunk, c.mic), Source::microphone);
        mixer.feed(constant(chunk, c.system), Source::system);
        const auto out = takeAll(mixer.stream());
        ASSERT_EQ(out.size(), 1u);
        for (float s : samplesOf(out[0]))
            ASSERT_EQ(s, c.expected);
    }
}

TEST_F(AudioMixerTest, FinishFlushesTheRemainderInShorterBuffersAndEnds)
{
    mixer.feed(constant(1500, 0.25f), Source::microphone);
    mixer.feed(constant(300, 0.5f), Source::system);
    EXPECT_TRUE(takeAll(mixer.stream()).empty());

    // No time has passed, so it is finish() and not the stall rule that releases the samples. The
    // longer source sets the length: 1500 = 960 + 540. The system's 300 samples are followed by
    // silence, so the value drops from 0.75 to 0.25 at index 300.
    mixer.finish();
    const auto out = takeAll(mixer.stream());
    ASSERT_EQ(out.size(), 2u);
    ASSERT_EQ(out[0].frameLength(), 960u);
    const auto first = samplesOf(out[0]);
    EXPECT_EQ(first[0], 0.75f);
    EXPECT_EQ(first[299], 0.75f);
    EXPECT_EQ(first[300], 0.25f);
    EXPECT_EQ(first[959], 0.25f);
    ASSERT_EQ(out[1].frameLength(), 540u);
    for (float s : samplesOf(out[1]))
        ASSERT_EQ(s, 0.25f);
    EXPECT_TRUE(mixer.stream().isFinished());
}

TEST_F(AudioMixerTest, FinishWithNothingQueuedOnlyEndsTheStream)
{
    mixer.finish();
    EXPECT_TRUE(takeAll(mixer.stream()).empty());
    EXPECT_TRUE(mixer.stream().isFinished());

    // Feeding afterwards delivers nothing.
    mixer.feed(constant(chunk, 0.25f), Source::microphone);
    mixer.feed(constant(chunk, 0.25f), Source::system);
    EXPECT_TRUE(takeAll(mixer.stream()).empty());
}

TEST_F(AudioMixerTest, OtherFormatsAreRefusedAndChangeNothing)
{
    struct Case {
        const char* name;
        PCMFormat format;
    };
    const std::array cases{
        Case{"stereo", {PCMFormat::SampleType::float32, rate, 2, false}},
        Case{"16-bit", {PCMFormat::SampleType::int16, rate, 1, false}},
        Case{"other rate", PCMFormat::float32Mono(44100.0)},
        Case{"interleaved stereo", {PCMFormat::SampleType::float32, rate, 2, true}},
    };
    // Half a chunk is queued first, so that a refused buffer would have something to disturb.
    mixer.feed(constant(chunk / 2, 0.25f), Source::microphone);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PCMBuffer wrong(c.format, chunk);
        wrong.setFrameLength(chunk);
        try {
            mixer.feed(wrong, Source::microphone);
            ADD_FAILURE() << "feed succeeded";
        } catch (const AudioMixer::MixerError& error) {
            EXPECT_EQ(error, AudioMixer::MixerError(AudioMixer::MixerError::Kind::unsupportedFormat));
            EXPECT_EQ(error.description(), QStringLiteral("AudioMixer only supports mono Float32 PCM"));
        }
    }
    // Completes the chunk. Had a refused buffer been queued, its samples would stand here instead
    // of this half, and the last sample would not be 0.25 + 0.5.
    mixer.feed(constant(chunk / 2, 0.25f), Source::microphone);
    mixer.feed(constant(chunk, 0.5f), Source::system);
    const auto out = takeAll(mixer.stream());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].frameLength(), chunk);
    EXPECT_EQ(samplesOf(out[0]).back(), 0.75f);
}

// A burst after a stalled sound server, or the flush at the end, comes out
// far faster than the reader takes it: every buffer waits for the reader.
TEST_F(AudioMixerTest, AReaderThatFallsBehindLosesNothing)
{
    constexpr int burst = 1000;
    for (int i = 0; i < burst; ++i) {
        // Each buffer carries its own value, so the check below shows order as well as loss.
        // Adding the system's 0 leaves the value exact.
        mixer.feed(constant(chunk, float(i) / burst), Source::microphone);
        mixer.feed(constant(chunk, 0.0f), Source::system);
    }
    // Ten more seconds of microphone alone, left for the flush.
    mixer.feed(constant(10 * 48000, -0.5f), Source::microphone);
    mixer.finish();

    const auto out = takeAll(mixer.stream());
    // 10 * 48000 / 960 = 500 chunks from the flush, after the 1000 of the burst.
    ASSERT_EQ(out.size(), std::size_t(burst + 500));
    for (int i = 0; i < burst; ++i)
        ASSERT_EQ(samplesOf(out[std::size_t(i)]).front(), float(i) / burst) << "buffer " << i;
    for (std::size_t i = burst; i < out.size(); ++i)
        ASSERT_EQ(samplesOf(out[i]).back(), -0.5f) << "buffer " << i;
}

// Small values that differ from sample to sample, so that any sample put
// in or taken out shifts everything after it.
std::vector<float> noise(std::size_t frames, std::uint32_t seed)
{
    std::vector<float> samples(frames);
    std::uint32_t state = seed;
    for (auto& sample : samples) {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly and give a value from 0 up to 1, which is scaled
        // to about -0.3 to 0.3. The sum of two such samples stays near 0.6 at most, so clipping
        // never hides a difference. The same seed gives the same sequence.
        sample = float(state >> 8) / float(1u << 24) * 0.6f - 0.3f;
    }
    return samples;
}

// Both sources deliver in real time on the mixer's clock, each in blocks of
// its own size: the system audio starts lateMs after the microphone (within
// the stall threshold) and its clock runs ppm faster. Whatever the timing,
// the mix is the i-th microphone sample plus the i-th system sample.
TEST(AudioMixerAlignment, ALateOrFasterSourceIsPairedPurelyBySampleCount)
{
    struct Case {
        const char* name;
        int lateMs;
        double systemPpm;
        double seconds;
    };
    const std::array cases{
        Case{"together", 0, 0, 5},
        Case{"system 30 ms late", 30, 0, 5},
        Case{"system 200 ms late", 200, 0, 5},
        Case{"system 300 ppm fast for a minute", 0, 300, 60},
        Case{"system 120 ms late and 300 ppm fast", 120, 300, 60},
    };
    constexpr std::uint32_t micBlock = 1024;
    constexpr std::uint32_t systemBlock = 480;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        AudioMixer mixer(rate, chunk, stallNs, clock);
        const auto micFrames = std::size_t(c.seconds * rate);
        // 300 ppm over a minute is about 864 samples more than the microphone's 2,880,000. They
        // stay unpaired, so the mix ends with system audio alone.
        const auto systemFrames = std::size_t(c.seconds * rate * (1 + c.systemPpm * 1e-6));
        const std::vector<float> mic = noise(micFrames, 1);
        const std::vector<float> system = noise(systemFrames, 2);
        const auto micPeriod = std::chrono::duration<double>(micBlock / rate);
        // A faster clock fills the same 480 frames in slightly less time, so the blocks come
        // closer together.
        const auto systemPeriod = std::chrono::duration<double>(systemBlock / (rate * (1 + c.systemPpm * 1e-6)));
        const auto systemStart = std::chrono::duration<double>(c.lateMs / 1000.0);

        std::vector<float> mixed;
        std::size_t micFed = 0;
        std::size_t systemFed = 0;
        const auto block = [](const std::vector<float>& from, std::size_t at, std::uint32_t frames) {
            // The last block may be shorter: 240000 microphone samples are 234 blocks of 1024 and
            // one of 384.
            const std::size_t end = std::min(from.size(), at + frames);
            return PCMBuffer::monoFloat(rate, std::vector<float>(from.begin() + std::ptrdiff_t(at), from.begin() + std::ptrdiff_t(end)));
        };
        while (micFed < mic.size() || systemFed < system.size()) {
            // Each block is delivered when its last sample is captured.
            const auto micDue = micPeriod * double(micFed / micBlock + 1);
            // With a start 200 ms late the first block is due at 210 ms, still under the 250 ms
            // threshold. The microphone has queued 9 blocks by then, and they must wait rather
            // than go out with silence.
            const auto systemDue = systemStart + systemPeriod * double(systemFed / systemBlock + 1);
            // The earlier block goes first, and the microphone on a tie, so the clock is never
            // asked to go back. Once one source is used up, the other runs on alone.
            const bool micNext = systemFed >= system.size() || (micFed < mic.size() && micDue <= systemDue);
            clock.advanceTo(std::chrono::duration_cast<Clock::duration>(micNext ? micDue : systemDue));
            if (micNext) {
                const PCMBuffer buffer = block(mic, micFed, micBlock);
                mixer.feed(buffer, Source::microphone);
                micFed += buffer.frameLength();
            } else {
                const PCMBuffer buffer = block(system, systemFed, systemBlock);
                mixer.feed(buffer, Source::system);
                systemFed += buffer.frameLength();
            }
            for (const auto& out : takeAll(mixer.stream())) {
                // Before finish() only full chunks may appear; the shorter remainder is collected
                // after it.
                ASSERT_EQ(out.frameLength(), chunk);
                const auto samples = samplesOf(out);
                mixed.insert(mixed.end(), samples.begin(), samples.end());
            }
        }
        mixer.finish();
        for (const auto& out : takeAll(mixer.stream())) {
            const auto samples = samplesOf(out);
            mixed.insert(mixed.end(), samples.begin(), samples.end());
        }

        // The longer source sets the length: no silence is inserted for the late start and no
        // sample is dropped for the faster clock.
        ASSERT_EQ(mixed.size(), std::max(mic.size(), system.size()));
        for (std::size_t i = 0; i < mixed.size(); ++i) {
            const float m = i < mic.size() ? mic[i] : 0.0f;
            const float s = i < system.size() ? system[i] : 0.0f;
            // Exact equality works because the expected value is computed from the same floats.
            // One sample too many or too few would make the comparison fail from there on.
            ASSERT_EQ(mixed[i], std::clamp(m + s, -1.0f, 1.0f)) << "sample " << i;
        }
    }
}

} // namespace
} // namespace orvane
