#include "OrvaneDesktopAudioCore/Mixer/AudioMixer.h"

#include "OrvanePlatform/ManualClock.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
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

// Both sources deliver blocks in real time, each block when its last sample
// is captured, silent but for one click captured by both at 2.5 s. The late
// source's stream starts lateMs after the other's or, from heldBackFromMs
// on, the server holds its blocks back that much longer.
TEST(AudioMixerStart, TheLaterArrivingSourceIsGivenSilenceOnceSoNeitherHoldsTheMixBack)
{
    struct Case {
        const char* name;
        Source late;
        int lateMs;
        std::uint32_t lateBlock;
        // Which source is given how much silence, once both have delivered
        // for two seconds.
        std::optional<Source> padded;
        int paddingMs;
        int heldBackFromMs = -1;
    };
    constexpr std::uint32_t block = 1920;
    const std::array cases{
        Case{"together", Source::microphone, 0, block, std::nullopt, 0},
        Case{"microphone 5 ms later: within the threshold", Source::microphone, 5, block, std::nullopt, 0},
        Case{"microphone 50 ms later", Source::microphone, 50, block, Source::microphone, 50},
        Case{"system audio 60 ms later", Source::system, 60, block, Source::system, 60},
        // Its first block comes before the other's, and yet each of its
        // samples after the other's of the same moment.
        Case{"microphone first in short blocks, 25 ms later", Source::microphone, 25, 480, Source::microphone, 25},
        // The system audio is mixed alone until then; the microphone's first
        // block pairs with the system audio's next, a block ahead of it.
        Case{"microphone after the stall threshold", Source::microphone, 400, block, Source::system, 40},
        // Its first blocks come as soon as the other's: only later ones
        // show it. Its sound moves 50 ms later in the mix.
        Case{"microphone held back 50 ms from 0.5 s on", Source::microphone, 50, block, Source::microphone, 50, 500},
    };
    constexpr std::int64_t blockNs = 40'000'000;
    constexpr std::int64_t clickNs = 2'500'000'000;
    constexpr std::int64_t endNs = 3'500'000'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        AudioMixer mixer(rate, chunk, stallNs, clock);
        std::vector<CaptureDiagnosticEvent> diagnostics;
        mixer.setDiagnosticHandler([&](const CaptureDiagnosticEvent& event) { diagnostics.push_back(event); });

        struct Feed {
            Source which;
            std::int64_t startNs;
            std::uint32_t block;
            float click;
            std::int64_t heldBackNs = 0;
            std::int64_t heldBackFromNs = 0;
            std::int64_t fed = 0;
            std::int64_t nextNs() const
            {
                const std::int64_t capturedNs = startNs + (fed + block) * 1'000'000'000 / std::int64_t(rate);
                return capturedNs + (capturedNs >= heldBackFromNs ? heldBackNs : 0);
            }
        };
        const Source early = c.late == Source::microphone ? Source::system : Source::microphone;
        const bool heldBack = c.heldBackFromMs >= 0;
        const std::int64_t lateNs = c.lateMs * 1'000'000LL;
        std::array feeds{Feed{early, 0, block, 0.5f},
                         heldBack ? Feed{c.late, 0, c.lateBlock, 0.25f, lateNs, c.heldBackFromMs * 1'000'000LL}
                                  : Feed{c.late, lateNs, c.lateBlock, 0.25f}};
        std::vector<float> mixed;
        // How long after the early source captured a chunk's last sample
        // the chunk came out, once the late one delivers (until then there
        // is no telling it late from stalled), before the silence and after.
        double longestWaitNs = 0;
        double longestWaitAfterNs = 0;
        const auto takeOutput = [&] {
            for (const auto& buffer : takeAll(mixer.stream())) {
                const auto s = samplesOf(buffer);
                mixed.insert(mixed.end(), s.begin(), s.end());
                const double capturedNs = double(mixed.size()) * 1e9 / rate;
                const double waitNs = double(clock.now().count()) - capturedNs;
                if (capturedNs > double(feeds[1].startNs + blockNs))
                    longestWaitNs = std::max(longestWaitNs, waitNs);
                if (capturedNs > double(clickNs))
                    longestWaitAfterNs = std::max(longestWaitAfterNs, waitNs);
            }
        };
        for (;;) {
            Feed& next = feeds[0].nextNs() <= feeds[1].nextNs() ? feeds[0] : feeds[1];
            if (next.nextNs() > endNs)
                break;
            clock.advanceTo(std::chrono::nanoseconds(next.nextNs()));
            std::vector<float> samples(next.block, 0.0f);
            const std::int64_t click = (clickNs - next.startNs) * std::int64_t(rate) / 1'000'000'000 - next.fed;
            if (click >= 0 && click < next.block)
                samples[std::size_t(click)] = next.click;
            mixer.feed(PCMBuffer::monoFloat(rate, samples), next.which);
            next.fed += next.block;
            takeOutput();
        }
        const std::int64_t earlyFed = feeds[0].fed;
        const std::int64_t lateFed = feeds[1].fed;
        mixer.finish();
        takeOutput();

        const std::int64_t padding = std::int64_t(c.paddingMs) * std::int64_t(rate) / 1000;
        QStringList lineUps;
        for (const auto& event : diagnostics)
            lineUps << event.message;
        if (c.padded) {
            const bool microphone = *c.padded == Source::microphone;
            const QRegularExpression lineUp(
                u"^mixer: the %1 arrived %2 ms after the %3; %4 frames of silence in it from mixed frame \\d+ line the two up$"_s
                    .arg(microphone ? u"microphone"_s : u"system audio"_s)
                    .arg(c.paddingMs)
                    .arg(microphone ? u"system audio"_s : u"microphone"_s)
                    .arg(padding));
            ASSERT_EQ(lineUps.size(), 1) << lineUps.join(u'\n').toStdString();
            EXPECT_TRUE(lineUp.match(lineUps[0]).hasMatch()) << lineUps[0].toStdString();
        } else {
            EXPECT_TRUE(lineUps.isEmpty()) << lineUps.join(u'\n').toStdString();
        }
        // The two clicks of the same moment meet in the mix once the silence
        // is in.
        std::optional<std::size_t> lateClick;
        std::optional<std::size_t> earlyClick;
        for (std::size_t i = 0; i < mixed.size(); ++i) {
            if (mixed[i] == 0.25f || mixed[i] == 0.75f)
                lateClick = i;
            if (mixed[i] == 0.5f || mixed[i] == 0.75f)
                earlyClick = i;
        }
        ASSERT_TRUE(lateClick && earlyClick);
        const bool latePadded = c.padded == c.late;
        const std::int64_t lateFrames = std::int64_t(c.lateMs) * std::int64_t(rate) / 1000;
        if (heldBack)
            EXPECT_EQ(std::int64_t(*lateClick) - std::int64_t(*earlyClick), latePadded ? padding : 0);
        else
            EXPECT_EQ(std::int64_t(*lateClick) - std::int64_t(*earlyClick), c.padded ? 0 : -lateFrames);
        if (c.lateMs > 250)
            continue;
        // Every sample of both is in the mix once, and the silence besides.
        EXPECT_EQ(std::int64_t(mixed.size()),
                  std::max(earlyFed + (latePadded ? 0 : padding), lateFed + (latePadded ? padding : 0)));
        // A chunk waits for the block that holds its last sample and, until
        // the late source is given its silence, for that source.
        EXPECT_LE(longestWaitNs, double(blockNs + lateNs) + 1);
        EXPECT_LE(longestWaitAfterNs, double(blockNs + (c.padded ? 0 : lateNs)) + 1);
    }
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
    EXPECT_TRUE(diagnostics[0].message.startsWith(QStringLiteral("mixer: encoder is not keeping up")))
        << diagnostics[0].message.toStdString();

    auto out = takeAll(mixer.stream());
    ASSERT_EQ(out.size(), 64u);
    EXPECT_FLOAT_EQ(samplesOf(out.front())[0], 0.06f);

    // The reader caught up: the next chunk goes through and the run is summed up.
    mixer.feed(constant(chunk, 0.5f), Source::microphone);
    mixer.feed(constant(chunk, 0.0f), Source::system);
    ASSERT_EQ(diagnostics.size(), 2u);
    EXPECT_EQ(diagnostics[1].kind, CaptureDiagnosticEvent::Kind::warning);
    EXPECT_EQ(diagnostics[1].message,
              QStringLiteral("mixer: dropped 6 mixed buffers (120 ms of audio) while the encoder fell behind"));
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
    EXPECT_EQ(diagnostics[1].message,
              QStringLiteral("mixer: dropped 2 mixed buffers (40 ms of audio) while the encoder fell behind"));
}

// Two sources fed faster than real time, each on a clock of its own, both
// in blocks that reach the mixer 40 to 70 ms after their last sample was
// captured. Each source plays a faint tone; near the end both carry one
// click captured at the same moment, and the distance between the two
// clicks in the mix is how far the sources have slid apart.
struct SkewedRun {
    double systemPpm = 0;
    double microphonePpm = 0;
    double seconds = 0;
    // From the middle of the run on, the system audio arrives this much
    // sooner after its capture (the server buffers less ahead).
    double systemLatencyDrop = 0;
};

struct SkewedRunResult {
    double clickOffsetSeconds = 0;
    std::int64_t microphoneFed = 0;
    std::int64_t systemFed = 0;
    std::int64_t mixedFrames = 0;
    std::uint64_t outputDropped = 0;
    std::vector<CaptureDiagnosticEvent> diagnostics;
};

SkewedRunResult runSkewed(const SkewedRun& run)
{
    ManualClock clock;
    AudioMixer mixer(rate, chunk, stallNs, clock);
    SkewedRunResult result;
    mixer.setDiagnosticHandler([&result](const CaptureDiagnosticEvent& event) { result.diagnostics.push_back(event); });

    struct Source {
        AudioMixer::Source which;
        double rate;
        std::uint32_t block;
        std::vector<float> tone;
        std::int64_t click;
        float clickLevel;
        std::int64_t fed = 0;
        // When the next block arrives.
        std::int64_t nextNs = 0;
    };
    const auto toneOf = [](std::size_t period, float level) {
        std::vector<float> tone(period);
        for (std::size_t i = 0; i < period; ++i)
            tone[i] = level * float(std::sin(2 * M_PI * double(i) / double(period)));
        return tone;
    };
    const double clickAt = run.seconds - 5;
    const double micRate = rate * (1 + run.microphonePpm * 1e-6);
    const double systemRate = rate * (1 + run.systemPpm * 1e-6);
    std::array sources{
        Source{AudioMixer::Source::microphone, micRate, 1920, toneOf(320, 0.02f), std::llround(clickAt * micRate), 0.8f},
        Source{AudioMixer::Source::system, systemRate, 1024, toneOf(480, 0.02f), std::llround(clickAt * systemRate), 0.4f},
    };

    // The next block of a source is captured when its last sample is, and
    // delivered up to 30 ms later, never before the one before.
    std::uint64_t jitter = 12345;
    const auto scheduleNext = [&jitter, &run](Source& source) {
        const double capturedNs = double(source.fed + source.block) / source.rate * 1e9;
        jitter = jitter * 6364136223846793005ull + 1442695040888963407ull;
        std::int64_t late = 40'000'000 + std::int64_t((jitter >> 33) % 30'000'000);
        if (source.which == AudioMixer::Source::system && capturedNs > run.seconds / 2 * 1e9)
            late -= std::int64_t(run.systemLatencyDrop * 1e9);
        source.nextNs = std::max(source.nextNs, std::int64_t(capturedNs) + late);
    };
    for (Source& source : sources)
        scheduleNext(source);
    std::vector<float> samples;
    std::optional<std::int64_t> micClick;
    std::optional<std::int64_t> systemClick;
    const auto lookForClicks = [&](const PCMBuffer& buffer) {
        const float* data = buffer.floatChannelData(0);
        for (std::uint32_t i = 0; i < buffer.frameLength(); ++i) {
            const std::int64_t at = result.mixedFrames + i;
            if (data[i] > 0.95f) {
                micClick = at;
                systemClick = at;
            } else if (data[i] > 0.7f) {
                micClick = at;
            } else if (data[i] > 0.3f && data[i] < 0.5f) {
                systemClick = at;
            }
        }
    };
    const auto takeOutput = [&] {
        while (auto buffer = mixer.stream().tryNext()) {
            if (result.mixedFrames >= std::int64_t((clickAt - 10) * rate))
                lookForClicks(*buffer);
            result.mixedFrames += buffer->frameLength();
        }
    };

    const std::int64_t endNs = std::int64_t(run.seconds * 1e9);
    for (;;) {
        Source* next = sources[0].nextNs <= sources[1].nextNs ? &sources[0] : &sources[1];
        if (next->nextNs > endNs)
            break;
        clock.advanceTo(std::chrono::nanoseconds(next->nextNs));
        samples.resize(next->block);
        for (std::uint32_t i = 0; i < next->block; ++i) {
            const std::int64_t n = next->fed + i;
            samples[i] = n == next->click ? next->clickLevel : next->tone[std::size_t(n) % next->tone.size()];
        }
        mixer.feed(PCMBuffer::monoFloat(rate, samples), next->which);
        next->fed += next->block;
        scheduleNext(*next);
        takeOutput();
    }
    mixer.finish();
    takeOutput();

    result.microphoneFed = sources[0].fed;
    result.systemFed = sources[1].fed;
    result.outputDropped = mixer.stream().droppedCount();
    if (micClick && systemClick)
        result.clickOffsetSeconds = double(*systemClick - *micClick) / rate;
    else
        result.clickOffsetSeconds = std::numeric_limits<double>::infinity();
    return result;
}

TEST(AudioMixerAlignment, SourcesOnSkewedClocksStayAlignedAndNothingIsDropped)
{
    struct Case {
        const char* name;
        SkewedRun run;
    };
    const std::array cases{
        Case{"two hours, system audio 100 ppm fast", {100, 0, 7200}},
        Case{"half an hour, microphone 100 ppm fast", {0, 100, 1800}},
        // A change in the server's buffering moves no sample: nothing to
        // leave out.
        Case{"an hour on one clock, the system audio 30 ms sooner from the middle on", {0, 0, 3600, 0.030}},
    };
    const QRegularExpression summary(QStringLiteral(
        "^mixer: left out (\\d+) microphone and (\\d+) system-audio samples at quiet points to keep the two sources aligned$"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SkewedRunResult result = runSkewed(c.run);
        const double surplus = (c.run.systemPpm - c.run.microphonePpm) * 1e-6 * c.run.seconds;
        std::printf("%s: the system audio's click comes %+.1f ms after the microphone's (%+.0f ms without alignment)\n", c.name,
                    result.clickOffsetSeconds * 1000, surplus * 1000);
        EXPECT_LT(std::fabs(result.clickOffsetSeconds), 0.020);

        EXPECT_EQ(result.outputDropped, 0u);
        std::int64_t micLeftOut = 0;
        std::int64_t systemLeftOut = 0;
        for (const auto& event : result.diagnostics) {
            EXPECT_EQ(event.kind, CaptureDiagnosticEvent::Kind::info) << event.message.toStdString();
            const auto match = summary.match(event.message);
            ASSERT_TRUE(match.hasMatch()) << event.message.toStdString();
            micLeftOut = match.captured(1).toLongLong();
            systemLeftOut = match.captured(2).toLongLong();
        }
        // The faster source gave up about its surplus, the slower nothing;
        // every other sample is in the mix.
        const double tolerance = AudioMixer::alignmentTolerance * rate + 100;
        EXPECT_NEAR(double(systemLeftOut), std::max(surplus, 0.0) * rate, tolerance);
        EXPECT_NEAR(double(micLeftOut), std::max(-surplus, 0.0) * rate, tolerance);
        EXPECT_EQ(result.mixedFrames, std::max(result.microphoneFed - micLeftOut, result.systemFed - systemLeftOut));
    }
}

TEST(AudioMixerAlignment, SamplesAreLeftOutOnlyWhereTheSourceIsQuiet)
{
    // The system audio runs 250 ppm fast and is loud everywhere but in a
    // gap of ten silent samples every 480; the microphone is silent. The mix
    // is then the system audio itself, with a sample left out now and then
    // once its rate has been measured.
    ManualClock clock;
    AudioMixer mixer(rate, chunk, stallNs, clock);
    const double systemRate = rate * (1 + 250e-6);
    std::int64_t micFed = 0;
    std::int64_t systemFed = 0;
    std::vector<float> mixed;
    const std::int64_t endNs = 120'000'000'000;
    for (;;) {
        const std::int64_t micNs = std::llround(double(micFed + 960) / rate * 1e9);
        const std::int64_t systemNs = std::llround(double(systemFed + 960) / systemRate * 1e9);
        const std::int64_t atNs = std::min(micNs, systemNs);
        if (atNs > endNs)
            break;
        clock.advanceTo(std::chrono::nanoseconds(atNs));
        if (micNs <= systemNs) {
            mixer.feed(constant(960, 0.0f), Source::microphone);
            micFed += 960;
        } else {
            std::vector<float> samples(960);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                const std::int64_t n = systemFed + std::int64_t(i);
                samples[i] = n % 480 >= 200 && n % 480 < 210 ? 0.0f : 0.5f;
            }
            mixer.feed(PCMBuffer::monoFloat(rate, samples), Source::system);
            systemFed += 960;
        }
        for (const auto& buffer : takeAll(mixer.stream())) {
            const auto s = samplesOf(buffer);
            mixed.insert(mixed.end(), s.begin(), s.end());
        }
    }

    // Between gaps every loud run is whole; some gaps came out shorter.
    std::vector<int> loudRuns;
    std::vector<int> gaps;
    int run = 0;
    bool loud = mixed.front() != 0.0f;
    for (float sample : mixed) {
        if ((sample != 0.0f) == loud) {
            ++run;
            continue;
        }
        (loud ? loudRuns : gaps).push_back(run);
        loud = !loud;
        run = 1;
    }
    ASSERT_GT(loudRuns.size(), 100u);
    for (std::size_t i = 1; i < loudRuns.size(); ++i)
        ASSERT_EQ(loudRuns[i], 470) << "run " << i;
    const auto shortened = std::count(gaps.begin(), gaps.end(), 9);
    EXPECT_GT(shortened, 0);
    EXPECT_EQ(std::count(gaps.begin(), gaps.end(), 10) + shortened, std::ptrdiff_t(gaps.size()));
}

} // namespace
} // namespace orvane
