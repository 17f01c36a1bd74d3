#include "OrvaneDesktopAudioCore/Mixer/AudioMixer.h"

#include "OrvanePlatform/ManualClock.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Source = AudioMixer::Source;

constexpr double rate = 48000.0;
constexpr std::uint32_t chunk = 960;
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

std::vector<PCMBuffer> takeAll(const Channel<PCMBuffer>& stream)
{
    std::vector<PCMBuffer> buffers;
    while (auto buffer = stream.tryNext())
        buffers.push_back(std::move(*buffer));
    return buffers;
}

std::vector<float> samplesOf(const PCMBuffer& buffer)
{
    const float* data = buffer.floatChannelData(0);
    return std::vector<float>(data, data + buffer.frameLength());
}

class AudioMixerTest : public testing::Test {
protected:
    ManualClock clock;
    AudioMixer mixer{rate, chunk, stallNs, clock};
    std::vector<CaptureDiagnosticEvent> diagnostics;

    void SetUp() override
    {
        mixer.setDiagnosticHandler([this](const CaptureDiagnosticEvent& event) { diagnostics.push_back(event); });
    }
};

TEST_F(AudioMixerTest, OutputIsMonoFloatAtTheGivenRate)
{
    EXPECT_EQ(mixer.format(), PCMFormat::float32Mono(rate));
    EXPECT_EQ(mixer.chunkFrames(), chunk);
    EXPECT_EQ(mixer.stream().policy(), ChannelPolicy::keepNewest(64));
}

TEST_F(AudioMixerTest, OnlyMicrophoneWaitsForTheStallThresholdThenMixesWithSilence)
{
    mixer.feed(constant(chunk, 0.25f), Source::microphone);
    clock.advance(100ms);
    mixer.feed(constant(chunk, 0.25f), Source::microphone);
    clock.advanceTo(249'999'999ns);
    mixer.feed(constant(chunk, 0.25f), Source::microphone);
    EXPECT_TRUE(takeAll(mixer.stream()).empty());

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
    mixer.feed(constant(chunk + 300, 0.25f), Source::microphone);
    mixer.feed(constant(chunk, 0.5f), Source::system);
    ASSERT_EQ(takeAll(mixer.stream()).size(), 1u);

    // The microphone stops with 300 samples left; the system audio goes on.
    clock.advance(100ms);
    mixer.feed(constant(chunk, 0.5f), Source::system);
    EXPECT_TRUE(takeAll(mixer.stream()).empty());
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
    EXPECT_TRUE(diagnostics.empty());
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
    mixer.feed(constant(chunk / 2, 0.25f), Source::microphone);
    mixer.feed(constant(chunk, 0.5f), Source::system);
    const auto out = takeAll(mixer.stream());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].frameLength(), chunk);
    EXPECT_EQ(samplesOf(out[0]).back(), 0.75f);
}

TEST_F(AudioMixerTest, DroppedOutputIsReportedNotSilent)
{
    // The reader stalls: 70 chunks go out, the stream keeps the newest 64.
    for (int i = 0; i < 70; ++i) {
        mixer.feed(constant(chunk, float(i) / 100.0f), Source::microphone);
        mixer.feed(constant(chunk, 0.0f), Source::system);
    }
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].kind, CaptureDiagnosticEvent::Kind::warning);
    EXPECT_TRUE(diagnostics[0].message.startsWith(QStringLiteral("mixer: encoder is not keeping up"))) << diagnostics[0].message.toStdString();

    auto out = takeAll(mixer.stream());
    ASSERT_EQ(out.size(), 64u);
    EXPECT_FLOAT_EQ(samplesOf(out.front())[0], 0.06f);

    // The reader caught up: the next chunk goes through and the run is summed up.
    mixer.feed(constant(chunk, 0.5f), Source::microphone);
    mixer.feed(constant(chunk, 0.0f), Source::system);
    ASSERT_EQ(diagnostics.size(), 2u);
    EXPECT_EQ(diagnostics[1].kind, CaptureDiagnosticEvent::Kind::warning);
    EXPECT_EQ(diagnostics[1].message, QStringLiteral("mixer: dropped 6 mixed buffers (120 ms of audio) while the encoder fell behind"));
    EXPECT_EQ(takeAll(mixer.stream()).size(), 1u);
}

TEST_F(AudioMixerTest, DropsStillRunningAtFinishAreSummedUp)
{
    for (int i = 0; i < 66; ++i) {
        mixer.feed(constant(chunk, 0.1f), Source::microphone);
        mixer.feed(constant(chunk, 0.1f), Source::system);
    }
    mixer.finish();
    ASSERT_EQ(diagnostics.size(), 2u);
    EXPECT_EQ(diagnostics[1].message, QStringLiteral("mixer: dropped 2 mixed buffers (40 ms of audio) while the encoder fell behind"));
}

} // namespace
} // namespace orvane
