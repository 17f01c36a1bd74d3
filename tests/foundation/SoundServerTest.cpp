/*
 * Plays a tone into a null sink while recording from its monitor, then compares the power at the
 * tone's frequency with that at another one. Playing and recording overlap, so the playback has
 * its own thread.
 */
#include <pulse/error.h>
#include <pulse/simple.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace {
constexpr int rate = 48000;

// Goertzel filter: the power of one frequency without a full transform. Dividing by the squared
// sample count makes the result independent of length: a sine of amplitude 0.5 filling the buffer
// gives about 0.5² / 4 = 0.0625.
double goertzelPower(const std::vector<float>& samples, double frequency)
{
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float x : samples) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / double(samples.size() * samples.size());
}
} // namespace

// The test daemon's "speakers" null sink stands in for the default output; its
// monitor is what system-audio capture will read.
TEST(SoundServer, ToneIntoTheSpeakersComesBackFromTheirMonitor)
{
    const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, rate, 1};
    int error = 0;
    pa_simple* recorder = pa_simple_new(nullptr, "orvane-test", PA_STREAM_RECORD, "speakers.monitor", "monitor", &sampleSpec,
                                        nullptr, nullptr, &error);
    ASSERT_NE(recorder, nullptr) << pa_strerror(error);
    pa_simple* player =
        pa_simple_new(nullptr, "orvane-test", PA_STREAM_PLAYBACK, "speakers", "tone", &sampleSpec, nullptr, nullptr, &error);
    ASSERT_NE(player, nullptr) << pa_strerror(error);

    std::vector<float> tone(rate * 2);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * float(std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / rate));

    std::thread playback([&] {
        int playError = 0;
        pa_simple_write(player, tone.data(), tone.size() * sizeof(float), &playError);
        pa_simple_drain(player, &playError);
    });

    // Read long enough to cover the latency before the tone arrives.
    std::vector<float> captured(rate * 2);
    ASSERT_EQ(pa_simple_read(recorder, captured.data(), captured.size() * sizeof(float), &error), 0) << pa_strerror(error);
    // The thread uses both player and tone, so it must end before the stream is freed.
    playback.join();
    pa_simple_free(player);
    pa_simple_free(recorder);

    const double atTone = goertzelPower(captured, 1000.0);
    const double offTone = goertzelPower(captured, 3100.0);
    // The limit leaves room for leading silence: power falls with the square of the filled share,
    // so about an eighth of the buffer, 0.25 of 2 seconds, is enough to pass.
    EXPECT_GT(atTone, 1e-3);
    EXPECT_GT(atTone, 1000.0 * offTone);
}
