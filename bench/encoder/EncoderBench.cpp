// CPU time to encode an hour of 48 kHz mono PCM into fragmented MP4 AAC at
// 64 kbit/s: our encoder (960-frame buffers, as the mixer delivers them)
// against the ffmpeg CLI fed the same samples through a pipe. The goal: ours
// at most 1.1 times the CLI's.
//   EncoderBench                     one hour
//   ORVANE_BENCH_SECONDS=600 EncoderBench
#include "OrvaneAudioCore/FMP4AACEncoder.h"

#include "common/Verdict.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <vector>

namespace {

using namespace orvane;

constexpr double rate = 48000.0;
// Must divide the rate evenly: 48000 / 960 = 50, so the slices of the one-second buffer start at
// 0, 960 and so on up to 47040, and the last ends exactly at 48000. With 1024 the 47th slice would
// run from 47104 to 48128, past the end.
constexpr std::uint32_t bufferFrames = 960;

// Unset, non-numeric, zero and negative values all fall back to 3600 seconds; 600 gives 28,800,000
// frames. The result is a whole number of seconds, which the ffmpeg loop needs because it writes
// one second at a time.
std::int64_t benchFrames()
{
    const char* seconds = std::getenv("ORVANE_BENCH_SECONDS");
    const long value = seconds ? std::strtol(seconds, nullptr, 10) : 3600;
    return std::int64_t(value > 0 ? value : 3600) * std::int64_t(rate);
}

// One second of a tone over low noise, repeated: enough variety that the
// encoder cannot coast, and the same samples for both contestants.
const std::vector<float>& oneSecond()
{
    static const std::vector<float> samples = [] {
        std::vector<float> s(static_cast<std::size_t>(rate));
        std::uint32_t seed = 12345;
        for (std::size_t i = 0; i < s.size(); ++i) {
            // Unsigned arithmetic wraps at 32 bits by definition, so the fixed seed yields the
            // same sequence on every run.
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits fit a float exactly and scale to [0, 1); centred and multiplied by
            // 0.02 they become noise within ±0.01.
            const float noise = (float(seed >> 8) / float(1u << 24) - 0.5f) * 0.02f;
            // At 440 Hz a second holds a whole number of cycles, so the tone continues without a
            // phase jump where the buffer repeats.
            s[i] = 0.4f * float(std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / rate)) + noise;
        }
        return s;
    }();
    return samples;
}

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// User plus system time so far, so callers take differences. RUSAGE_SELF covers all threads of
// this process; RUSAGE_CHILDREN covers only children already waited for.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

QCoro::Task<void> encodeAll(FMP4AACEncoder& encoder, std::int64_t frames, std::size_t& bytes)
{
    const auto& second = oneSecond();
    for (std::int64_t done = 0; done < frames; done += bufferFrames) {
        const std::size_t offset = std::size_t(done % std::int64_t(rate));
        co_await encoder.append(PCMBuffer::monoFloat(rate, std::span(second).subspan(offset, bufferFrames)));
        while (auto segment = encoder.segmentStream().tryNext())
            bytes += std::size_t(segment->data.size());
    }
    // Finishing comes before the last drain, so that segments it releases are counted too.
    co_await encoder.finish();
    while (auto segment = encoder.segmentStream().tryNext())
        bytes += std::size_t(segment->data.size());
}

// Holds references to the caller's flag, counter and loop, which must outlive the task.
QCoro::Task<void> drive(FMP4AACEncoder& encoder, std::int64_t frames, std::size_t& bytes, bool& done, QEventLoop& loop)
{
    co_await encodeAll(encoder, frames, bytes);
    done = true;
    loop.quit();
}

// Stays empty when its benchmark is filtered out, so that main prints a ratio only when both sides
// were measured.
std::optional<double> ourSeconds;
std::optional<double> ffmpegSeconds;

void BM_FMP4AACEncoder(benchmark::State& state)
{
    for (auto _ : state) {
        std::size_t bytes = 0;
        const double before = cpuSeconds(RUSAGE_SELF);
        FMP4AACEncoder encoder(rate, 1, 64000, std::chrono::seconds(1));
        encoder.start();
        QEventLoop loop;
        bool done = false;
        auto task = drive(encoder, benchFrames(), bytes, done, loop);
        // If the task completed without suspending, its quit() came before the loop ran and had no
        // effect; exec() would then never return.
        if (!done)
            loop.exec();
        const double used = cpuSeconds(RUSAGE_SELF) - before;
        state.SetIterationTime(used);
        state.counters["output_MB"] = double(bytes) / 1e6;
        ourSeconds = used;
    }
}

void BM_FfmpegCli(benchmark::State& state)
{
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_CHILDREN);
        FILE* ffmpeg = popen("ffmpeg -nostdin -hide_banner -loglevel error -y -f f32le -ar 48000 -ac 1 -i pipe:0 "
                             "-c:a aac -b:a 64k -movflags +empty_moov+default_base_moof+cmaf+skip_trailer "
                             "-frag_duration 1000000 -f mp4 /dev/null",
                             "w");
        if (!ffmpeg) {
            state.SkipWithError("cannot start ffmpeg");
            return;
        }
        const auto& second = oneSecond();
        for (std::int64_t done = 0; done < benchFrames(); done += std::int64_t(rate))
            std::fwrite(second.data(), sizeof(float), second.size(), ffmpeg);
        // pclose() waits for the child, and only then does its CPU time appear under
        // RUSAGE_CHILDREN; reading the usage earlier would miss it.
        if (pclose(ffmpeg) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        const double used = cpuSeconds(RUSAGE_CHILDREN) - before;
        state.SetIterationTime(used);
        ffmpegSeconds = used;
    }
}

// Manual time makes the reported figure the CPU seconds passed to SetIterationTime instead of
// elapsed time.
BENCHMARK(BM_FMP4AACEncoder)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FfmpegCli)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The ratio needs both results and a divisor above zero: 21 s against 20 s gives 1.05, within
    // the goal.
    if (ourSeconds && ffmpegSeconds && *ffmpegSeconds > 0) {
        std::printf("encoded %.0f s of audio: FMP4AACEncoder %.2f s CPU, ffmpeg CLI %.2f s CPU\n", double(benchFrames()) / rate,
                    *ourSeconds, *ffmpegSeconds);
        orvane::bench::printVerdict("encoder.cpu_vs_ffmpeg", *ourSeconds / *ffmpegSeconds, orvane::bench::Goal::atMost, 1.1, 2);
    }
    return 0;
}
