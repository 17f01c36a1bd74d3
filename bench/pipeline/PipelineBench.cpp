// CPU time and delay of a recording through the whole road: the capture
// session records what is played into the sound server (system audio and
// microphone), mixes and encodes it, every chunk is stored in the encrypted
// queue, sent over the realtime socket to the socket.io peer, acknowledged
// and deleted. Side by side, over the same seconds, `parec | ffmpeg` records
// the played system audio and encodes it to fragmented MP4 AAC at the same
// bit rate. Prints our CPU time over theirs and the delay from capture to
// acknowledgement (p50/p90/p99/max).
//
// CPU time is this process's (CLOCK_PROCESS_CPUTIME_ID, every thread) from
// the start of the capture until the last chunk is deleted, against parec's
// and ffmpeg's whole lives (wait4); the players and the peer count for
// neither. The delay of a chunk runs from the moment the capture session had
// been handed the chunk's first sample to the acknowledgement that deleted
// the chunk; its goal, the segment length plus 150 ms, is judged on the p99.
//
// A plain main, not Google Benchmark: the run is bound to the wall clock
// (ten minutes of real-time audio by default), so repetitions and automatic
// iteration counts would only multiply its length.
//
//   PipelineBench [--seconds N] [--echo-cancellation on|off] [--built-in-microphone] [--trace FILE.csv]
//
// The recording's own settings otherwise: both sources, 48 kHz mono, AAC at
// 64 kbit/s in one-second segments, echo cancellation asked for, which a
// recording only turns on for a built-in microphone.
//
// Needs the sound server with the "speakers" and "mic_feed" sinks and the
// "virtual_mic" source; bench/pipeline/run starts it.
#include "ChildProcess.h"
#include "FragmentTimeline.h"

#include "OrvaneAudioCore/CaptureSourceMode.h"
#include "OrvaneAudioCore/FMP4AACEncoder.h"
#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvaneClient/Realtime/OrvaneSocket.h"
#include "OrvaneClient/Realtime/SegmentPump.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneDesktopAudioCore/Capture/CaptureSession.h"
#include "OrvanePlatform/Sleep.h"
#include "OrvanePlatform/SystemClock.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::bench;
using namespace std::chrono_literals;

namespace {

constexpr double sampleRate = 48000.0;
// The recording's own settings (the desktop capture provider's).
constexpr int bitrate = 64000;
constexpr double silenceAfterSeconds = 30.0;
constexpr float silenceThreshold = 0.005f;
constexpr double segmentSeconds = 1.0;
constexpr double delayGoalSeconds = segmentSeconds + 0.150;
constexpr double ratioGoal = 1.5;
// FFmpeg's AAC encoder primes with one frame; the recording's encoder puts
// that frame at the start of the track's timeline instead of in an edit.
constexpr std::int64_t aacPriming = 1024;

const QString recordingID = QStringLiteral("rec-pipeline-bench");

struct Options {
    int seconds = 600;
    bool echoCancellation = true;
    bool builtInMicrophone = false;
    std::string tracePath;
};

std::int64_t monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

ChildProcess::Usage selfUsage()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6,
            double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6};
}

void require(bool ok, const std::string& what)
{
    if (!ok)
        throw std::runtime_error(what);
}

void runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    require(process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            (program + QStringLiteral(" failed: ") + arguments.join(QLatin1Char(' '))).toStdString());
}

// Speech over faint pink noise, 48 kHz mono, at least `seconds` long: a
// meeting's worth of sound that changes all the time, so neither encoder can
// coast on silence.
QString pactl(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("pactl"), arguments);
    require(process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            ("pactl failed: " + arguments.join(QLatin1Char(' '))).toStdString());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The test sound server's microphone is a virtual one, for which a recording
// turns no echo cancellation on; this one, over the same feed, passes for the
// machine's own, so that the canceller runs as on a laptop. It is the
// default input while it lives.
class BuiltInMicrophone {
public:
    BuiltInMicrophone()
        : m_previous(pactl({QStringLiteral("get-default-source")})),
          m_module(pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                          QStringLiteral("master=mic_feed.monitor"), QStringLiteral("source_name=pipeline_builtin_mic"),
                          QStringLiteral("channels=1"), QStringLiteral("channel_map=mono"),
                          QStringLiteral("source_properties='device.description=BuiltInMic device.form_factor=internal'")}))
    {
        pactl({QStringLiteral("set-default-source"), QStringLiteral("pipeline_builtin_mic")});
    }
    ~BuiltInMicrophone()
    {
        try {
            pactl({QStringLiteral("set-default-source"), m_previous});
            pactl({QStringLiteral("unload-module"), m_module});
        } catch (const std::exception& error) {
            std::fprintf(stderr, "pipeline: %s\n", error.what());
        }
    }
    BuiltInMicrophone(const BuiltInMicrophone&) = delete;
    BuiltInMicrophone& operator=(const BuiltInMicrophone&) = delete;

private:
    QString m_previous;
    QString m_module;
};

QString makeTrack(const QString& dir, const QString& name, const QString& voice, const QString& text, int seconds)
{
    const QString speech = dir + QLatin1Char('/') + name + QStringLiteral("-speech.wav");
    const QString looped = dir + QLatin1Char('/') + name + QStringLiteral("-looped.wav");
    const QString noise = dir + QLatin1Char('/') + name + QStringLiteral("-noise.wav");
    const QString track = dir + QLatin1Char('/') + name + QStringLiteral(".wav");
    runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-w"), speech, text});
    const QString length = QString::number(seconds);
    // Long enough to trim from: espeak's text runs for well over a second.
    runTool(QStringLiteral("sox"), {speech, QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                                    QStringLiteral("1"), looped, QStringLiteral("repeat"), QString::number(seconds / 2 + 1),
                                    QStringLiteral("trim"), QStringLiteral("0"), length});
    runTool(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                                    QStringLiteral("-c"), QStringLiteral("1"), noise, QStringLiteral("synth"), length,
                                    QStringLiteral("pinknoise"), QStringLiteral("vol"), QStringLiteral("0.03")});
    runTool(QStringLiteral("sox"), {QStringLiteral("-m"), looped, noise, track});
    QFile::remove(speech);
    QFile::remove(looped);
    QFile::remove(noise);
    return track;
}

// The socket.io peer, started as a child of its own so that its CPU time is
// read apart from ours.
class RealtimePeer {
public:
    explicit RealtimePeer(const std::string& peersDir)
        : m_process({"node", peersDir + "/realtime.mjs"}, -1, m_output.write)
    {
        m_output.closeWrite();
        std::string seen;
        const std::int64_t deadline = monotonicNs() + 20'000'000'000;
        while (m_port == 0 && monotonicNs() < deadline) {
            pollfd fd{m_output.read, POLLIN, 0};
            if (::poll(&fd, 1, 200) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(m_output.read, buffer, sizeof buffer);
            if (n <= 0)
                break;
            seen.append(buffer, std::size_t(n));
            const std::size_t at = seen.find("listening ");
            const std::size_t end = at == std::string::npos ? at : seen.find('\n', at);
            if (end != std::string::npos)
                m_port = std::stoi(seen.substr(at + 10, end - at - 10));
        }
        require(m_port != 0, "the realtime peer did not report its port");
    }

    int port() const { return m_port; }
    ChildProcess& process() { return m_process; }

private:
    Pipe m_output;
    ChildProcess m_process;
    int m_port = 0;
};

// What happened to one chunk, in CLOCK_MONOTONIC nanoseconds.
struct ChunkTiming {
    FragmentTimeline::Span span;
    // Out of the encoder; stored and handed to the socket; acknowledged and
    // deleted.
    std::int64_t encodedNs = 0;
    std::int64_t sentNs = 0;
    std::int64_t ackedNs = 0;
};

// How many samples each source had handed to the mixer at a moment.
struct FedObservation {
    std::int64_t atNs = 0;
    std::int64_t microphone = 0;
    std::int64_t system = 0;
};

struct Percentiles {
    double p50 = 0;
    double p90 = 0;
    double p99 = 0;
    double max = 0;
};

Percentiles percentiles(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    // Nearest rank.
    const auto rank = [&](double p) {
        const std::size_t k = std::size_t(std::max(1.0, std::ceil(p * double(values.size()))));
        return values[std::min(values.size(), k) - 1];
    };
    return {rank(0.50), rank(0.90), rank(0.99), values.back()};
}

// The recording side: everything the process owns between capture and the
// deletion of an acknowledged chunk.
struct Road {
    std::shared_ptr<ChunkQueueDatabase> queue;
    OfflineSimulation offline;
    std::shared_ptr<OrvaneSocket> socket;
    std::shared_ptr<DurableChunkSender> sender;
    std::unique_ptr<SegmentPump> pump;
    std::unique_ptr<CaptureSession> session;
    FragmentTimeline timeline;

    std::map<std::int64_t, ChunkTiming> chunks;
    std::vector<FedObservation> observations;
    std::int64_t segmentBytes = 0;
    std::int64_t acksForUnknownChunks = 0;
    int senderWarnings = 0;
    int captureWarnings = 0;
    bool connected = false;
    bool closing = false;
    bool echoCancellationActive = false;
    // When the stop began; later observations see the sources ended.
    std::int64_t stopNs = std::numeric_limits<std::int64_t>::max();
    bool segmentsEnded = false;
    bool eventsEnded = false;

    void observeFed()
    {
        if (session)
            observations.push_back({monotonicNs(), session->micSamplesFed(), session->systemSamplesFed()});
    }

    void handleSegment(const FMP4AACEncoder::Segment& segment)
    {
        const std::int64_t now = monotonicNs();
        observeFed();
        segmentBytes += segment.data.size();
        if (segment.kind == FMP4AACEncoder::Segment::Kind::initialization) {
            if (!timeline.readInitialization(segment.data))
                std::fprintf(stderr, "pipeline: no timescale in the initialization segment\n");
            if (timeline.priming() == 0)
                timeline.setPriming(aacPriming);
            pump->handle(SegmentPump::Input::initialization(segment.data));
            return;
        }
        auto span = timeline.readMedia(segment.data);
        const auto chunk = pump->handle(SegmentPump::Input::media(segment.data));
        if (chunk && span) {
            // In frames at the capture's rate, whatever the track's timescale.
            const double scale = timeline.timescale() ? sampleRate / double(timeline.timescale()) : 1.0;
            span->first = std::int64_t(double(span->first) * scale);
            span->end = std::int64_t(double(span->end) * scale);
            chunks[*chunk] = ChunkTiming{*span, now, monotonicNs(), 0};
        }
    }

    void handleEvent(const OrvaneSocketEvent& event)
    {
        if (event.as<OrvaneSocketEvent::Connected>()) {
            connected = true;
            socket->join(recordingID);
            sender->replayAfterConnect();
        } else if (const auto* lost = event.as<OrvaneSocketEvent::Disconnected>()) {
            connected = false;
            if (!closing)
                std::fprintf(stderr, "pipeline: socket disconnected: %s\n", qPrintable(lost->reason));
        } else if (const auto* ack = event.as<OrvaneSocketEvent::Ack>()) {
            sender->handleAck(ack->delivery);
            // Taken after the delete: the chunk has left the queue now.
            const std::int64_t now = monotonicNs();
            const auto found = chunks.find(ack->delivery.chunkNumber);
            if (found == chunks.end())
                ++acksForUnknownChunks;
            else if (found->second.ackedNs == 0)
                found->second.ackedNs = now;
        }
    }

    std::int64_t ackedCount() const
    {
        return std::int64_t(std::count_if(chunks.begin(), chunks.end(), [](const auto& c) { return c.second.ackedNs != 0; }));
    }
};

QCoro::Task<void> segmentLoop(Road* road, Channel<FMP4AACEncoder::Segment> segments)
{
    while (auto segment = co_await segments.next())
        road->handleSegment(*segment);
    road->segmentsEnded = true;
}

QCoro::Task<void> eventLoop(Road* road, Channel<OrvaneSocketEvent> events)
{
    while (auto event = co_await events.next())
        road->handleEvent(*event);
    road->eventsEnded = true;
}

QCoro::Task<void> diagnosticLoop(Road* road, Channel<CaptureDiagnosticEvent> diagnostics)
{
    while (auto event = co_await diagnostics.next()) {
        if (event->kind == CaptureDiagnosticEvent::Kind::info)
            continue;
        ++road->captureWarnings;
        std::fprintf(stderr, "pipeline: capture: %s\n", qPrintable(event->message));
    }
}

QCoro::Task<void> postJson(QNetworkAccessManager& network, QUrl url, QByteArray body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network.post(request, body);
    co_await reply;
    const bool ok = reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    require(ok, "the realtime peer refused its script");
}

// Waits on the event loop, checking now and then; false at the deadline.
template <typename Predicate>
QCoro::Task<bool> waitFor(Predicate done, std::chrono::milliseconds step, std::chrono::milliseconds limit)
{
    const std::int64_t deadline = monotonicNs() + std::int64_t(limit.count()) * 1'000'000;
    while (!done()) {
        if (monotonicNs() >= deadline)
            co_return false;
        co_await sleep(SystemClock::uptime(), step);
    }
    co_return true;
}

struct Totals {
    double ourCpu = 0;
    ChildProcess::Usage ourUsage;
    ChildProcess::Usage parec;
    ChildProcess::Usage ffmpeg;
    ChildProcess::Usage peer;
    std::int64_t ffmpegBytes = 0;
    double capturedSeconds = 0;
};

// When a source had delivered a number of samples to this process, on
// CLOCK_MONOTONIC: start + samples * nsPerSample.
struct DeliveryClock {
    double startNs = 0;
    double nsPerSample = 1e9 / sampleRate;
    double at(double samples) const { return startNs + samples * nsPerSample; }
    double driftPpm() const { return (nsPerSample * sampleRate / 1e9 - 1) * 1e6; }
};

// The sources deliver in real time, but on the sound server's clock, which
// may run a little fast or slow against ours: least squares over the whole
// run gives the rate (the nominal one for runs too short to tell it from the
// jitter of delivery in blocks), and the start is the latest one that no
// observation contradicts (an observation sees samples only after they
// arrived).
DeliveryClock fitDelivery(const std::vector<FedObservation>& observations, std::int64_t stopNs,
                          std::int64_t FedObservation::*source)
{
    constexpr double shortestFitNs = 120e9;
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    double firstNs = 1e30, lastNs = 0;
    for (const FedObservation& o : observations) {
        if (o.*source <= 0 || o.atNs >= stopNs)
            continue;
        firstNs = std::min(firstNs, double(o.atNs));
        lastNs = std::max(lastNs, double(o.atNs));
        const double x = double(o.*source);
        const double y = double(o.atNs);
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    DeliveryClock clock;
    const double spread = n * sxx - sx * sx;
    if (lastNs - firstNs >= shortestFitNs && spread > 0)
        clock.nsPerSample = (n * sxy - sx * sy) / spread;
    clock.startNs = 1e30;
    for (const FedObservation& o : observations) {
        if (o.*source > 0 && o.atNs < stopNs)
            clock.startNs = std::min(clock.startNs, double(o.atNs) - double(o.*source) * clock.nsPerSample);
    }
    return clock;
}

// The delay of every acknowledged chunk, in seconds, from the moment the
// sound server had delivered to us the samples the chunk starts with
// (segmentToAck) or ends with (lastSampleToAck). A mixed frame pairs the two
// sources' k-th samples; taking the source that delivered it first counts
// the time a sample waited for its partner as delay too.
struct Delays {
    std::vector<double> segmentToAck;
    std::vector<double> lastSampleToAck;
    // The last sample's way in stages.
    std::vector<double> lastSampleToEncoded;
    std::vector<double> encodedToSent;
    std::vector<double> sentToAck;
    // The chunks with the longest delay, slowest first.
    std::vector<std::int64_t> slowest;
    DeliveryClock microphone;
    DeliveryClock system;
    std::int64_t unacked = 0;

    double capturedNs(std::int64_t frames) const
    {
        return std::min(microphone.at(double(frames)), system.at(double(frames)));
    }
};

Delays delays(const Road& road)
{
    Delays result;
    result.microphone = fitDelivery(road.observations, road.stopNs, &FedObservation::microphone);
    result.system = fitDelivery(road.observations, road.stopNs, &FedObservation::system);
    for (const auto& [number, chunk] : road.chunks) {
        if (chunk.ackedNs == 0) {
            ++result.unacked;
            continue;
        }
        const double firstNs = result.capturedNs(chunk.span.first);
        const double endNs = result.capturedNs(chunk.span.end);
        result.segmentToAck.push_back((double(chunk.ackedNs) - firstNs) / 1e9);
        result.lastSampleToAck.push_back((double(chunk.ackedNs) - endNs) / 1e9);
        result.lastSampleToEncoded.push_back((double(chunk.encodedNs) - endNs) / 1e9);
        result.encodedToSent.push_back(double(chunk.sentNs - chunk.encodedNs) / 1e9);
        result.sentToAck.push_back(double(chunk.ackedNs - chunk.sentNs) / 1e9);
        result.slowest.push_back(number);
    }
    const auto delayOf = [&](std::int64_t n) {
        const ChunkTiming& c = road.chunks.at(n);
        return double(c.ackedNs) - result.capturedNs(c.span.end);
    };
    std::sort(result.slowest.begin(), result.slowest.end(),
              [&](std::int64_t a, std::int64_t b) { return delayOf(a) > delayOf(b); });
    result.slowest.resize(std::min<std::size_t>(result.slowest.size(), 5));
    return result;
}

// One line per chunk and per observation, for a closer look at a run.
void writeTrace(const std::string& path, const Road& road, const Delays& d)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        std::fprintf(stderr, "pipeline: cannot write %s\n", path.c_str());
        return;
    }
    std::fprintf(file, "kind,number,first_frame,end_frame,captured_end_ns,encoded_ns,sent_ns,acked_ns\n");
    for (const auto& [number, c] : road.chunks)
        std::fprintf(file, "chunk,%lld,%lld,%lld,%.0f,%lld,%lld,%lld\n", static_cast<long long>(number),
                     static_cast<long long>(c.span.first), static_cast<long long>(c.span.end),
                     d.capturedNs(c.span.end), static_cast<long long>(c.encodedNs),
                     static_cast<long long>(c.sentNs), static_cast<long long>(c.ackedNs));
    std::fprintf(file, "kind,at_ns,microphone_fed,system_fed\n");
    for (const FedObservation& o : road.observations)
        std::fprintf(file, "fed,%lld,%lld,%lld\n", static_cast<long long>(o.atNs),
                     static_cast<long long>(o.microphone), static_cast<long long>(o.system));
    std::fclose(file);
}

void printUsage(const char* what, const ChildProcess::Usage& usage)
{
    std::printf("  %-34s %8.2f s  (user %.2f, system %.2f)\n", what, usage.total(), usage.userSeconds,
                usage.systemSeconds);
}

void printDelays(const char* what, const Percentiles& p)
{
    std::printf("  %-34s p50 %6.0f   p90 %6.0f   p99 %6.0f   max %6.0f ms\n", what, p.p50 * 1000, p.p90 * 1000,
                p.p99 * 1000, p.max * 1000);
}

int report(const Options& options, const Road& road, const Totals& totals)
{
    const double theirs = totals.parec.total() + totals.ffmpeg.total();
    const double ratio = theirs > 0 ? totals.ourCpu / theirs : 0;
    const Delays d = delays(road);
    const Percentiles segment = percentiles(d.segmentToAck);
    const Percentiles last = percentiles(d.lastSampleToAck);
    const std::int64_t encodedFrames = road.chunks.empty() ? 0 : road.chunks.rbegin()->second.span.end;

    const FedObservation fed = road.observations.empty() ? FedObservation{} : road.observations.back();

    std::printf("\npipeline: %d s of audio played into the sound server; %s microphone, echo cancellation %s, %s\n",
                options.seconds, options.builtInMicrophone ? "built-in" : "virtual",
                options.echoCancellation ? "on" : "off", road.echoCancellationActive ? "active" : "not active");
    std::printf("CPU time\n");
    printUsage("Orvane, capture to delete", totals.ourUsage);
    std::printf("  %-34s %8.2f s  (CLOCK_PROCESS_CPUTIME_ID, used below)\n", "", totals.ourCpu);
    printUsage("parec", totals.parec);
    printUsage("ffmpeg", totals.ffmpeg);
    std::printf("  %-34s %8.2f s\n", "parec + ffmpeg", theirs);
    printUsage("socket.io peer (not ours)", totals.peer);
    std::printf("  ratio Orvane / (parec + ffmpeg)    %8.3f   (goal <= %.1f) %s\n", ratio, ratioGoal,
                ratio <= ratioGoal ? "met" : "MISSED");
    std::printf("delay from capture to the ack that deleted the chunk, %zu chunks\n", d.segmentToAck.size());
    std::printf("  (captured: when the first of the two sources handed the sample to the capture session, on the\n"
                "   sources' sample clocks fitted against CLOCK_MONOTONIC)\n");
    printDelays("from the chunk's first sample", segment);
    printDelays("from the chunk's last sample", last);
    printDelays("  last sample to out of encoder", percentiles(d.lastSampleToEncoded));
    printDelays("  out of encoder to stored, sent", percentiles(d.encodedToSent));
    printDelays("  sent to acknowledged, deleted", percentiles(d.sentToAck));
    for (const std::int64_t n : d.slowest) {
        const ChunkTiming& c = road.chunks.at(n);
        const double endNs = d.capturedNs(c.span.end);
        std::printf("  slow chunk %-5lld last sample to: encoded %5.0f, sent %5.0f, acknowledged %5.0f ms\n",
                    static_cast<long long>(n), (double(c.encodedNs) - endNs) / 1e6, (double(c.sentNs) - endNs) / 1e6,
                    (double(c.ackedNs) - endNs) / 1e6);
    }
    std::printf("  p99 from the first sample          %8.0f ms (goal <= %.0f) %s\n", segment.p99 * 1000,
                delayGoalSeconds * 1000, segment.p99 <= delayGoalSeconds ? "met" : "MISSED");
    std::printf("output\n");
    std::printf("  Orvane: %zu chunks, %lld B, %.1f s encoded; %lld unacked, %lld left in the queue\n",
                road.chunks.size(), static_cast<long long>(road.segmentBytes), double(encodedFrames) / sampleRate,
                static_cast<long long>(d.unacked), static_cast<long long>(road.sender->queuedChunkCount()));
    std::printf("  ffmpeg: %lld B\n", static_cast<long long>(totals.ffmpegBytes));
    std::printf("  samples fed to the mixer: microphone %lld, system %lld; priming %lld\n",
                static_cast<long long>(fed.microphone), static_cast<long long>(fed.system),
                static_cast<long long>(road.timeline.priming()));
    std::printf("  sources against CLOCK_MONOTONIC: microphone %+.0f ppm, system %+.0f ppm; system starts %+.1f ms "
                "after the microphone\n",
                d.microphone.driftPpm(), d.system.driftPpm(), (d.system.startNs - d.microphone.startNs) / 1e6);
    std::printf("  warnings: capture %d, chunk queue %d, acks for unknown chunks %lld\n", road.captureWarnings,
                road.senderWarnings, static_cast<long long>(road.acksForUnknownChunks));
    if (!options.tracePath.empty())
        writeTrace(options.tracePath, road, d);
    const bool complete = d.unacked == 0 && road.sender->queuedChunkCount() == 0 && !road.chunks.empty();
    if (!complete)
        std::printf("pipeline: not every chunk was acknowledged and deleted\n");
    return complete ? 0 : 1;
}

QCoro::Task<int> run(Options options)
{
    QTemporaryDir dir;
    require(dir.isValid(), "no temporary folder");
    const int trackSeconds = options.seconds + 30;
    std::printf("pipeline: making %d s of audio\n", trackSeconds);
    std::fflush(stdout);
    const QString systemTrack = makeTrack(
        dir.path(), QStringLiteral("system"), QStringLiteral("en-us"),
        QStringLiteral("Welcome everyone to the weekly planning meeting. Today we go through the budget for the "
                       "next quarter, the hiring plan, and the open questions from the design review. Please keep "
                       "your updates short so that we have time for the discussion at the end."),
        trackSeconds);
    const QString micTrack = makeTrack(
        dir.path(), QStringLiteral("mic"), QStringLiteral("en+f3"),
        QStringLiteral("Thanks. From our side the release is on track, two bugs are left and both have owners. I "
                       "would like to ask about the test servers, because they were slow again this week."),
        trackSeconds);

    RealtimePeer peer(ORVANE_PEERS_DIR);
    const QString peerURL = QStringLiteral("http://127.0.0.1:") + QString::number(peer.port());
    {
        QNetworkAccessManager network;
        // Acks every chunk and keeps none of them in memory.
        co_await postJson(network, QUrl(peerURL + QStringLiteral("/__ack")), R"({"mode":"auto","record":false})");
    }

    std::unique_ptr<BuiltInMicrophone> builtInMicrophone;
    if (options.builtInMicrophone)
        builtInMicrophone = std::make_unique<BuiltInMicrophone>();

    Road road;
    road.queue = std::make_shared<ChunkQueueDatabase>(dir.filePath(QStringLiteral("org.db")), QByteArray(32, '\x5a'));
    Configuration configuration;
    configuration.socketURL = QUrl(peerURL);
    configuration.frontendURL = QUrl(QStringLiteral("https://app.orvane.example"));
    road.socket = std::make_shared<OrvaneSocket>(configuration, false, false, std::nullopt, std::nullopt, road.offline);
    Road* const roadPointer = &road;
    road.sender = std::make_shared<DurableChunkSender>(
        recordingID, road.queue, road.socket, 524'288'000, nullptr,
        [roadPointer](const QString& line) {
            ++roadPointer->senderWarnings;
            std::fprintf(stderr, "pipeline: chunk queue: %s\n", qPrintable(line));
        },
        2.0);
    road.pump = std::make_unique<SegmentPump>(recordingID, road.sender);
    QCoro::Task<void> events = eventLoop(&road, road.socket->events());
    road.socket->connect(QStringLiteral("bench-token"));
    require(co_await waitFor([&road] { return road.connected; }, 20ms, 20s), "the socket did not connect");

    // The players run before either capture starts, so both record sound
    // from their first sample.
    ChildProcess systemPlayer({"paplay", "--device=speakers", systemTrack.toStdString()});
    ChildProcess micPlayer({"paplay", "--device=mic_feed", micTrack.toStdString()});
    co_await sleep(SystemClock::uptime(), 1s);

    const QString ffmpegOutput = dir.filePath(QStringLiteral("ffmpeg.mp4"));
    const double cpuBefore = processCpuSeconds();
    const ChildProcess::Usage usageBefore = selfUsage();
    Pipe audio;
    ChildProcess parec({"parec", "--device=speakers.monitor", "--format=float32le", "--rate=48000", "--channels=1",
                        "--raw"},
                       -1, audio.write);
    ChildProcess ffmpeg({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "f32le", "-ar", "48000",
                         "-ac", "1", "-i", "pipe:0", "-c:a", "aac", "-b:a", "64k", "-movflags",
                         "+empty_moov+default_base_moof+cmaf+skip_trailer", "-frag_duration", "1000000", "-f", "mp4",
                         ffmpegOutput.toStdString()},
                        audio.read, -1);
    audio.closeRead();
    audio.closeWrite();

    road.session = std::make_unique<CaptureSession>(bitrate, CaptureSourceMode::both, nullptr, std::nullopt,
                                                    options.echoCancellation, sampleRate, silenceAfterSeconds,
                                                    silenceThreshold);
    QCoro::Task<void> segments = segmentLoop(&road, road.session->segments());
    QCoro::Task<void> diagnostics = diagnosticLoop(&road, road.session->diagnostics());
    road.session->start();
    const std::int64_t startedNs = monotonicNs();
    std::printf("pipeline: recording for %d s\n", options.seconds);
    std::fflush(stdout);

    const std::int64_t endNs = startedNs + std::int64_t(options.seconds) * 1'000'000'000;
    std::int64_t nextProgressNs = startedNs + 60'000'000'000;
    while (monotonicNs() < endNs) {
        co_await sleepUntil(SystemClock::uptime(), std::chrono::nanoseconds(std::min(endNs, nextProgressNs)));
        if (monotonicNs() >= nextProgressNs && monotonicNs() < endNs) {
            nextProgressNs += 60'000'000'000;
            std::printf("pipeline: %3.0f s, %zu chunks, %lld acknowledged, %lld queued, CPU %.2f s\n",
                        double(monotonicNs() - startedNs) / 1e9, road.chunks.size(),
                        static_cast<long long>(road.ackedCount()),
                        static_cast<long long>(road.sender->queuedChunkCount()), processCpuSeconds() - cpuBefore);
            std::fflush(stdout);
        }
    }

    road.stopNs = monotonicNs();
    road.echoCancellationActive = road.session->echoCancellationActive();
    parec.signal(SIGINT);
    co_await road.session->stop();
    const bool drained = co_await waitFor(
        [&road] { return road.segmentsEnded && road.ackedCount() == std::int64_t(road.chunks.size())
                         && road.sender->queuedChunkCount() == 0; },
        5ms, 30s);
    Totals totals;
    totals.ourCpu = processCpuSeconds() - cpuBefore;
    const ChildProcess::Usage usageAfter = selfUsage();
    totals.ourUsage = {usageAfter.userSeconds - usageBefore.userSeconds,
                       usageAfter.systemSeconds - usageBefore.systemSeconds};
    if (!drained)
        std::fprintf(stderr, "pipeline: the queue did not drain within 30 s of the stop\n");

    parec.wait();
    ffmpeg.wait();
    totals.parec = parec.usage();
    totals.ffmpeg = ffmpeg.usage();
    totals.ffmpegBytes = QFileInfo(ffmpegOutput).size();
    if (ffmpeg.exitCode() != 0)
        std::fprintf(stderr, "pipeline: ffmpeg ended with %d\n", ffmpeg.exitCode());

    systemPlayer.signal(SIGTERM);
    micPlayer.signal(SIGTERM);
    systemPlayer.wait();
    micPlayer.wait();

    road.closing = true;
    road.socket->disconnect();
    peer.process().signal(SIGTERM);
    peer.process().wait();
    totals.peer = peer.process().usage();

    const int status = report(options, road, totals);
    // The loops end with their streams: the session's on release, the
    // socket's when it goes.
    road.session.reset();
    road.sender.reset();
    road.socket.reset();
    co_await waitFor([&road] { return road.eventsEnded; }, 10ms, 5s);
    co_return status;
}

QCoro::Task<void> drive(Options options, int& exitCode)
{
    try {
        exitCode = co_await run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pipeline: %s\n", error.what());
        exitCode = 2;
    }
    QCoreApplication::exit(exitCode);
}

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue) {
            options.seconds = std::atoi(argv[++i]);
            if (options.seconds <= 0)
                return false;
        } else if (arg == "--echo-cancellation" && hasValue) {
            const std::string value = argv[++i];
            if (value != "on" && value != "off")
                return false;
            options.echoCancellation = value == "on";
        } else if (arg == "--built-in-microphone") {
            options.builtInMicrophone = true;
        } else if (arg == "--trace" && hasValue) {
            options.tracePath = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: PipelineBench [--seconds N (600)] [--echo-cancellation on|off (on)] [--built-in-microphone]\n"
                     "                     [--trace FILE.csv]\n");
        return 2;
    }
    int exitCode = 2;
    QCoro::Task<void> task = drive(options, exitCode);
    if (!task.isReady())
        app.exec();
    return exitCode;
}
