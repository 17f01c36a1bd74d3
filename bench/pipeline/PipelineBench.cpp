// CPU time, wake-ups and delay of a recording through the whole road: the
// capture session records what is played into the sound server (system
// audio and microphone), mixes and encodes it, every chunk is stored in the
// encrypted queue, sent over the realtime socket to the socket.io peer,
// acknowledged and deleted. The peers do the nearest work with stock tools:
// two `parec`, one for the microphone and one for the speakers' monitor,
// mixed by one `ffmpeg` (amix) and encoded to fragmented MP4 AAC in
// one-second fragments at the same bit rate. With echo cancellation, the
// peer's microphone is a module-echo-cancel source: the sound server's
// WebRTC echo canceller (the same library, rate and settings as ours: the
// echo canceller and the high-pass filter, nothing else) between the
// microphone and the speakers. Each mode of ours is judged against the peer
// of the same mode: CPU (at most 1.1 times without echo cancellation, 1.5
// with), the sound server's wake-ups (no more than the peer's), and the
// delay from a chunk's first sample to its acknowledgement (p99 at most the
// segment plus 100 ms).
//
// Each pipeline runs alone, one after the other (ours without and with echo
// cancellation, each followed by its peer), so that the sound server's own
// CPU time can be told apart: the server spends it on both sides (reading
// the sources, running the peer's canceller, writing every fragment to its
// client), and it counts on both sides, less what the server spends with
// only the players running. Costs are CPU time, not wall time: our process's
// (CLOCK_PROCESS_CPUTIME_ID, every thread) from the start of the capture
// until the last chunk is deleted, parec's and ffmpeg's whole lives (wait4),
// and the server's over the same window (/proc, utime + stime). On a
// machine shared with other work CPU time still drifts from run to run;
// --rounds repeats the sequence and the table takes the median. Wake-ups
// are voluntary context switches (a thread slept until something woke it);
// preemptions, which the machine's load sets, are shown apart. Both peers
// read fragments as large as ours (parec --latency-msec), so that neither
// side wins by waiting longer for its audio.
//
// The delay of a chunk runs from the moment the capture session had been
// handed the chunk's first sample to the acknowledgement that deleted the
// chunk.
//
// A plain main, not Google Benchmark: the runs are bound to the wall clock
// (five minutes of real-time audio each by default), so repetitions and
// automatic iteration counts would only multiply their length.
//
//   PipelineBench [--seconds N] [--echo-cancellation off|on|both] [--rounds N] [--trace PREFIX]
//
// The recording's own settings otherwise: both sources, 48 kHz mono, AAC at
// 64 kbit/s in one-second segments. A recording turns echo cancellation on
// only for a built-in microphone; with it on, the runs record from one that
// passes for built in (over the same feed as the virtual one).
//
// Needs the sound server with the "speakers" and "mic_feed" sinks and the
// "virtual_mic" source; bench/pipeline/run starts it.
#include "ChildProcess.h"
#include "FragmentTimeline.h"
#include "ProcessStats.h"
#include "common/Verdict.h"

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
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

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
constexpr double delayGoalSeconds = segmentSeconds + 0.100;
// Ours over the peer of the same mode, the sound server counted on both sides.
constexpr double ratioGoal = 1.1;
constexpr double ratioGoalWithEchoCancellation = 1.5;
// FFmpeg's AAC encoder primes with one frame; the recording's encoder puts
// that frame at the start of the track's timeline instead of in an edit.
constexpr std::int64_t aacPriming = 1024;
// What our capture asks the sound server for per read; the peers ask the same.
constexpr int fragmentMilliseconds = 20;

const QString recordingID = QStringLiteral("rec-pipeline-bench");

struct Options {
    int seconds = 300;
    bool withoutEchoCancellation = true;
    bool withEchoCancellation = true;
    int rounds = 1;
    std::string tracePrefix;
};

std::int64_t monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

double secondsSince(std::int64_t startNs)
{
    return double(monotonicNs() - startNs) / 1e9;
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

QString pactl(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("pactl"), arguments);
    require(process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            (u"pactl failed: "_s + arguments.join(QLatin1Char(' '))).toStdString());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A sound-server module, loaded for as long as the object lives.
class LoadedModule {
public:
    explicit LoadedModule(const QStringList& arguments) : m_index(pactl(QStringList{QStringLiteral("load-module")} + arguments))
    {
    }
    ~LoadedModule()
    {
        try {
            pactl({QStringLiteral("unload-module"), m_index});
        } catch (const std::exception& error) {
            std::fprintf(stderr, "pipeline: %s\n", error.what());
        }
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

private:
    QString m_index;
};

// The test sound server's microphone is a virtual one, for which a recording
// turns no echo cancellation on; this one, over the same feed, passes for the
// machine's own, so that the canceller runs as on a laptop. It is the
// default input while it lives.
class BuiltInMicrophone {
public:
    static constexpr const char* sourceName = "pipeline_builtin_mic";

    BuiltInMicrophone()
        : m_previous(pactl({QStringLiteral("get-default-source")})),
          m_module({QStringLiteral("module-remap-source"), QStringLiteral("master=mic_feed.monitor"),
                    QStringLiteral("source_name=") + QLatin1String(sourceName), QStringLiteral("channels=1"),
                    QStringLiteral("channel_map=mono"),
                    QStringLiteral("source_properties='device.description=BuiltInMic device.form_factor=internal'")})
    {
        pactl({QStringLiteral("set-default-source"), QLatin1String(sourceName)});
    }
    ~BuiltInMicrophone()
    {
        try {
            pactl({QStringLiteral("set-default-source"), m_previous});
        } catch (const std::exception& error) {
            std::fprintf(stderr, "pipeline: %s\n", error.what());
        }
    }
    BuiltInMicrophone(const BuiltInMicrophone&) = delete;
    BuiltInMicrophone& operator=(const BuiltInMicrophone&) = delete;

private:
    QString m_previous;
    LoadedModule m_module;
};

// The sound server's own echo canceller between the built-in microphone and
// the speakers: what plays into its sink is the far end, its source the
// cleaned microphone. Loaded for the echo-cancelling peer's run only.
class EchoCancelledSource {
public:
    static constexpr const char* sourceName = "pipeline_echo_cancelled";
    static constexpr const char* sinkName = "pipeline_echo_reference";

    EchoCancelledSource()
        : m_module({QStringLiteral("module-echo-cancel"), QStringLiteral("source_name=") + QLatin1String(sourceName),
                    QStringLiteral("sink_name=") + QLatin1String(sinkName),
                    QStringLiteral("source_master=") + QLatin1String(BuiltInMicrophone::sourceName),
                    QStringLiteral("sink_master=speakers"), QStringLiteral("rate=48000"), QStringLiteral("channels=1"),
                    QStringLiteral("aec_method=webrtc"),
                    QStringLiteral("aec_args=\"high_pass_filter=1 extended_filter=1 noise_suppression=0 "
                                   "analog_gain_control=0 digital_gain_control=0 voice_detection=0\"")})
    {
    }

private:
    BuiltInMicrophone m_microphone;
    LoadedModule m_module;
};

// Speech over faint pink noise, 48 kHz mono, at least `seconds` long: a
// meeting's worth of sound that changes all the time, so neither encoder can
// coast on silence.
QString makeTrack(const QString& dir, const QString& name, const QString& voice, const QString& text, int seconds)
{
    const QString speech = dir + QLatin1Char('/') + name + QStringLiteral("-speech.wav");
    const QString looped = dir + QLatin1Char('/') + name + QStringLiteral("-looped.wav");
    const QString noise = dir + QLatin1Char('/') + name + QStringLiteral("-noise.wav");
    const QString track = dir + QLatin1Char('/') + name + QStringLiteral(".wav");
    runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-w"), speech, text});
    const QString length = QString::number(seconds);
    // Long enough to trim from: espeak's text runs for well over a second.
    runTool(QStringLiteral("sox"),
            {speech, QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"), QStringLiteral("1"), looped,
             QStringLiteral("repeat"), QString::number(seconds / 2 + 1), QStringLiteral("trim"), QStringLiteral("0"), length});
    runTool(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"), QStringLiteral("1"),
             noise, QStringLiteral("synth"), length, QStringLiteral("pinknoise"), QStringLiteral("vol"), QStringLiteral("0.03")});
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
    explicit RealtimePeer(const std::string& peersDir) : m_process({"node", peersDir + "/realtime.mjs"}, -1, m_output.write)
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

struct Tracks {
    std::string system;
    std::string microphone;
};

// The other participants on the speakers (or the sink named), the user's
// voice into the microphone's feed; both from their first sample on.
class Players {
public:
    Players(const Tracks& tracks, const char* systemSink)
        : m_system({"paplay", std::string("--device=") + systemSink, tracks.system}),
          m_microphone({"paplay", "--device=mic_feed", tracks.microphone})
    {
    }
    ~Players()
    {
        m_system.signal(SIGTERM);
        m_microphone.signal(SIGTERM);
        m_system.wait();
        m_microphone.wait();
    }
    Players(const Players&) = delete;
    Players& operator=(const Players&) = delete;

private:
    ChildProcess m_system;
    ChildProcess m_microphone;
};

// The test sound server's process: PulseAudio keeps its id in the runtime
// folder.
pid_t soundServerPid()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QFile file(QString::fromLocal8Bit(runtime) + QStringLiteral("/pulse/pid"));
    require(file.open(QIODevice::ReadOnly), "the sound server's pid file cannot be read");
    const pid_t pid = pid_t(file.readAll().trimmed().toLongLong());
    require(pid > 0 && readProcess(pid).has_value(), "the sound server's pid file names no running process");
    return pid;
}

ProcessStats serverStats(pid_t server)
{
    const auto stats = readProcess(server);
    require(stats.has_value(), "the sound server has gone");
    return *stats;
}

// What the server spends a second with only the players running.
struct IdleServer {
    double cpuPerSecond = 0;
    double wakeUpsPerSecond = 0;
};

// One pipeline's cost for one run: its own processes, and the sound
// server's CPU time and wake-ups over the same window less the idle ones.
struct Cost {
    double processCpu = 0;
    double serverCpu = 0;
    double wakeUpsPerSecond = 0;
    double preemptionsPerSecond = 0;
    double serverWakeUpsPerSecond = 0;
    double total() const { return processCpu + serverCpu; }
};

// The server's share of a window that began with `before`.
void addServerShare(Cost& cost, pid_t server, const ProcessStats& before, std::int64_t startNs, const IdleServer& idle)
{
    const double seconds = secondsSince(startNs);
    const ProcessStats used = serverStats(server) - before;
    cost.serverCpu = used.cpuSeconds - idle.cpuPerSecond * seconds;
    cost.serverWakeUpsPerSecond = double(used.wakeUps) / seconds - idle.wakeUpsPerSecond;
}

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

// Silence the mixer put into one source to line it up with the other: the
// mixed frames [from, from + frames) hold none of that source's samples, and
// later mixed frames hold its samples `frames` earlier.
struct LineUp {
    bool microphone = false;
    std::int64_t from = 0;
    std::int64_t frames = 0;
};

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
    // The mixer's account of the silence it put into the later-arriving source
    // and of the samples it left out to keep the sources aligned.
    QString alignment;
    std::optional<LineUp> lineUp;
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
        if (event->kind == CaptureDiagnosticEvent::Kind::info) {
            static const QRegularExpression lineUp(
                QStringLiteral("^mixer: the (microphone|system audio) arrived .*; (\\d+) frames of silence in it from mixed "
                               "frame (\\d+) line the two up$"));
            if (const auto match = lineUp.match(event->message); match.hasMatch())
                road->lineUp = LineUp{match.captured(1) == QStringLiteral("microphone"), match.captured(3).toLongLong(),
                                      match.captured(2).toLongLong()};
            if (event->message.startsWith(QStringLiteral("mixer: left out ")) ||
                event->message.startsWith(QStringLiteral("mixer: the ")))
                road->alignment += (road->alignment.isEmpty() ? QString() : QStringLiteral("\n  ")) + event->message;
            continue;
        }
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

    std::optional<LineUp> lineUp;

    // How many of a source's samples the first `frames` mixed frames hold;
    // none when the last of them is the mixer's silence in it.
    std::optional<std::int64_t> sourceFrames(bool ofMicrophone, std::int64_t frames) const
    {
        if (!lineUp || lineUp->microphone != ofMicrophone || frames <= lineUp->from)
            return frames;
        if (frames <= lineUp->from + lineUp->frames)
            return std::nullopt;
        return frames - lineUp->frames;
    }
    double capturedNs(std::int64_t frames) const
    {
        double at = std::numeric_limits<double>::infinity();
        if (const auto mic = sourceFrames(true, frames))
            at = std::min(at, microphone.at(double(*mic)));
        if (const auto sys = sourceFrames(false, frames))
            at = std::min(at, system.at(double(*sys)));
        return at;
    }
};

Delays delays(const Road& road)
{
    Delays result;
    result.microphone = fitDelivery(road.observations, road.stopNs, &FedObservation::microphone);
    result.system = fitDelivery(road.observations, road.stopNs, &FedObservation::system);
    result.lineUp = road.lineUp;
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
                     static_cast<long long>(c.span.first), static_cast<long long>(c.span.end), d.capturedNs(c.span.end),
                     static_cast<long long>(c.encodedNs), static_cast<long long>(c.sentNs), static_cast<long long>(c.ackedNs));
    std::fprintf(file, "kind,at_ns,microphone_fed,system_fed\n");
    for (const FedObservation& o : road.observations)
        std::fprintf(file, "fed,%lld,%lld,%lld\n", static_cast<long long>(o.atNs), static_cast<long long>(o.microphone),
                     static_cast<long long>(o.system));
    std::fclose(file);
}

struct OurRun {
    bool echoCancellation = false;
    bool echoCancellationActive = false;
    Cost cost;
    // The libpulse loop threads (the capture's), from the start to the stop.
    ProcessStats pulseThreads;
    double captureSeconds = 0;
    Percentiles firstSampleToAck;
    Percentiles lastSampleToAck;
    Percentiles lastSampleToEncoded;
    Percentiles encodedToSent;
    Percentiles sentToAck;
    std::vector<std::string> slowChunks;
    std::size_t chunks = 0;
    std::int64_t segmentBytes = 0;
    double encodedSeconds = 0;
    std::int64_t unacked = 0;
    std::int64_t queued = 0;
    FedObservation fed;
    double microphonePpm = 0;
    double systemPpm = 0;
    double systemStartMs = 0;
    int captureWarnings = 0;
    int senderWarnings = 0;
    std::int64_t acksForUnknownChunks = 0;
    QString alignment;
    bool complete = false;
};

struct PeerRun {
    bool echoCancellation = false;
    Cost cost;
    ChildProcess::Usage parecMicrophone;
    ChildProcess::Usage parecSystem;
    ChildProcess::Usage ffmpeg;
    std::int64_t bytes = 0;
};

QString runName(bool echoCancellation, bool ours)
{
    if (ours)
        return echoCancellation ? QStringLiteral("Orvane, echo cancellation on")
                                : QStringLiteral("Orvane, echo cancellation off");
    return echoCancellation ? QStringLiteral("2 parec (module-echo-cancel) | ffmpeg") : QStringLiteral("2 parec | ffmpeg amix");
}

OurRun summarise(const Road& road, bool echoCancellation)
{
    OurRun run;
    run.echoCancellation = echoCancellation;
    run.echoCancellationActive = road.echoCancellationActive;
    const Delays d = delays(road);
    run.firstSampleToAck = percentiles(d.segmentToAck);
    run.lastSampleToAck = percentiles(d.lastSampleToAck);
    run.lastSampleToEncoded = percentiles(d.lastSampleToEncoded);
    run.encodedToSent = percentiles(d.encodedToSent);
    run.sentToAck = percentiles(d.sentToAck);
    for (const std::int64_t n : d.slowest) {
        const ChunkTiming& c = road.chunks.at(n);
        const double endNs = d.capturedNs(c.span.end);
        char line[160];
        std::snprintf(line, sizeof line, "slow chunk %-5lld last sample to: encoded %5.0f, sent %5.0f, acknowledged %5.0f ms",
                      static_cast<long long>(n), (double(c.encodedNs) - endNs) / 1e6, (double(c.sentNs) - endNs) / 1e6,
                      (double(c.ackedNs) - endNs) / 1e6);
        run.slowChunks.emplace_back(line);
    }
    run.chunks = road.chunks.size();
    run.segmentBytes = road.segmentBytes;
    run.encodedSeconds = road.chunks.empty() ? 0 : double(road.chunks.rbegin()->second.span.end) / sampleRate;
    run.unacked = d.unacked;
    run.queued = road.sender->queuedChunkCount();
    run.fed = road.observations.empty() ? FedObservation{} : road.observations.back();
    run.microphonePpm = d.microphone.driftPpm();
    run.systemPpm = d.system.driftPpm();
    run.systemStartMs = (d.system.startNs - d.microphone.startNs) / 1e6;
    run.captureWarnings = road.captureWarnings;
    run.senderWarnings = road.senderWarnings;
    run.acksForUnknownChunks = road.acksForUnknownChunks;
    run.alignment = road.alignment;
    run.complete = d.unacked == 0 && run.queued == 0 && !road.chunks.empty();
    return run;
}

// One recording of `seconds` through our whole road, alone on the server.
QCoro::Task<OurRun> recordOurs(const Options& options, bool echoCancellation, int round, const QString& peerURL,
                               const Tracks& tracks, pid_t server, IdleServer idle)
{
    QTemporaryDir dir;
    require(dir.isValid(), "no temporary folder");
    std::unique_ptr<BuiltInMicrophone> builtInMicrophone;
    if (echoCancellation)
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

    std::printf("pipeline: round %d, %s, %d s\n", round, qPrintable(runName(echoCancellation, true)), options.seconds);
    std::fflush(stdout);
    OurRun run;
    {
        Players players(tracks, "speakers");
        co_await sleep(SystemClock::uptime(), 1s);

        const ProcessStats selfBefore = readSelf();
        const ProcessStats serverBefore = serverStats(server);
        road.session = std::make_unique<CaptureSession>(bitrate, CaptureSourceMode::both, nullptr, std::nullopt, echoCancellation,
                                                        sampleRate, silenceAfterSeconds, silenceThreshold);
        QCoro::Task<void> segments = segmentLoop(&road, road.session->segments());
        QCoro::Task<void> diagnostics = diagnosticLoop(&road, road.session->diagnostics());
        const std::int64_t startedNs = monotonicNs();
        road.session->start();

        const std::int64_t endNs = startedNs + std::int64_t(options.seconds) * 1'000'000'000;
        std::int64_t nextProgressNs = startedNs + 60'000'000'000;
        while (monotonicNs() < endNs) {
            co_await sleepUntil(SystemClock::uptime(), std::chrono::nanoseconds(std::min(endNs, nextProgressNs)));
            if (monotonicNs() >= nextProgressNs && monotonicNs() < endNs) {
                nextProgressNs += 60'000'000'000;
                std::printf("pipeline: %3.0f s, %zu chunks, %lld acknowledged, %lld queued, CPU %.2f s\n",
                            secondsSince(startedNs), road.chunks.size(), static_cast<long long>(road.ackedCount()),
                            static_cast<long long>(road.sender->queuedChunkCount()),
                            readSelf().cpuSeconds - selfBefore.cpuSeconds);
                std::fflush(stdout);
            }
        }

        // The loop threads end with the stop; what they did is read before.
        const ProcessStats pulseThreads = readThreads(::getpid(), "threaded-ml");
        const double captureSeconds = secondsSince(startedNs);
        road.stopNs = monotonicNs();
        road.echoCancellationActive = road.session->echoCancellationActive();
        co_await road.session->stop();
        const bool drained = co_await waitFor(
            [&road] {
                return road.segmentsEnded && road.ackedCount() == std::int64_t(road.chunks.size()) &&
                       road.sender->queuedChunkCount() == 0;
            },
            5ms, 30s);
        if (!drained)
            std::fprintf(stderr, "pipeline: the queue did not drain within 30 s of the stop\n");
        const double seconds = secondsSince(startedNs);
        const ProcessStats used = readSelf() - selfBefore;

        run = summarise(road, echoCancellation);
        run.cost.processCpu = used.cpuSeconds;
        run.cost.wakeUpsPerSecond = double(used.wakeUps) / seconds;
        run.cost.preemptionsPerSecond = double(used.preemptions) / seconds;
        addServerShare(run.cost, server, serverBefore, startedNs, idle);
        run.pulseThreads = pulseThreads;
        run.captureSeconds = captureSeconds;
        if (!options.tracePrefix.empty())
            writeTrace(options.tracePrefix + (echoCancellation ? "-echo-cancellation-on-" : "-echo-cancellation-off-") +
                           std::to_string(round) + ".csv",
                       road, delays(road));
    }

    road.closing = true;
    road.socket->disconnect();
    // The loops end with their streams: the session's on release, the
    // socket's when it goes.
    road.session.reset();
    road.sender.reset();
    road.socket.reset();
    co_await waitFor([&road] { return road.eventsEnded; }, 10ms, 5s);
    co_return run;
}

// One of the peers, `seconds` long, alone on the server.
QCoro::Task<PeerRun> recordPeer(const Options& options, bool echoCancellation, int round, const QString& scratch,
                                const Tracks& tracks, pid_t server, IdleServer idle)
{
    std::printf("pipeline: round %d, %s, %d s\n", round, qPrintable(runName(echoCancellation, false)), options.seconds);
    std::fflush(stdout);
    std::unique_ptr<EchoCancelledSource> echoCanceller;
    if (echoCancellation)
        echoCanceller = std::make_unique<EchoCancelledSource>();
    PeerRun run;
    run.echoCancellation = echoCancellation;
    Players players(tracks, echoCancellation ? EchoCancelledSource::sinkName : "speakers");
    co_await sleep(SystemClock::uptime(), 1s);

    const QString output = scratch + QStringLiteral("/ffmpeg.mp4");
    const std::string microphone = echoCancellation ? EchoCancelledSource::sourceName : "@DEFAULT_SOURCE@";
    const ProcessStats serverBefore = serverStats(server);
    const std::int64_t startedNs = monotonicNs();
    // Each source through a pipe of its own: the microphone's on ffmpeg's
    // standard input, the system audio's on descriptor 3.
    constexpr int systemInput = 3;
    Pipe microphoneAudio;
    Pipe systemAudio;
    const auto parec = [](const std::string& device, int output) {
        return std::make_unique<ChildProcess>(std::vector<std::string>{"parec", "--device=" + device, "--format=float32le",
                                                                       "--rate=48000", "--channels=1", "--raw",
                                                                       "--latency-msec=" + std::to_string(fragmentMilliseconds)},
                                              -1, output);
    };
    const auto microphoneReader = parec(microphone, microphoneAudio.write);
    const auto systemReader = parec("speakers.monitor", systemAudio.write);
    std::vector<std::string> arguments{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    for (const std::string& input : {std::string("pipe:0"), "pipe:" + std::to_string(systemInput)})
        arguments.insert(arguments.end(), {"-f", "f32le", "-ar", "48000", "-ac", "1", "-i", input});
    arguments.insert(arguments.end(), {// Summed as ours sums them, without scaling down.
                                       "-filter_complex", "amix=inputs=2:duration=longest:normalize=0", "-c:a", "aac", "-b:a",
                                       "64k", "-movflags", "+empty_moov+default_base_moof+cmaf+skip_trailer", "-frag_duration",
                                       "1000000", "-f", "mp4", output.toStdString()});
    ChildProcess ffmpeg(arguments, microphoneAudio.read, -1, {{systemAudio.read, systemInput}});
    microphoneAudio.closeRead();
    microphoneAudio.closeWrite();
    systemAudio.closeRead();
    systemAudio.closeWrite();
    co_await sleepUntil(SystemClock::uptime(),
                        std::chrono::nanoseconds(startedNs + std::int64_t(options.seconds) * 1'000'000'000));
    microphoneReader->signal(SIGINT);
    systemReader->signal(SIGINT);
    microphoneReader->wait();
    systemReader->wait();
    ffmpeg.wait();
    const double seconds = secondsSince(startedNs);
    if (ffmpeg.exitCode() != 0)
        std::fprintf(stderr, "pipeline: ffmpeg ended with %d\n", ffmpeg.exitCode());
    run.parecMicrophone = microphoneReader->usage();
    run.parecSystem = systemReader->usage();
    run.ffmpeg = ffmpeg.usage();
    run.cost.processCpu = run.parecMicrophone.total() + run.parecSystem.total() + run.ffmpeg.total();
    run.cost.wakeUpsPerSecond = double(run.parecMicrophone.wakeUps + run.parecSystem.wakeUps + run.ffmpeg.wakeUps) / seconds;
    run.cost.preemptionsPerSecond =
        double(run.parecMicrophone.preemptions + run.parecSystem.preemptions + run.ffmpeg.preemptions) / seconds;
    addServerShare(run.cost, server, serverBefore, startedNs, idle);
    run.bytes = QFileInfo(output).size();
    QFile::remove(output);
    co_return run;
}

QCoro::Task<IdleServer> measureIdleServer(const Tracks& tracks, pid_t server, int seconds)
{
    std::printf("pipeline: the sound server with only the players, %d s\n", seconds);
    std::fflush(stdout);
    Players players(tracks, "speakers");
    co_await sleep(SystemClock::uptime(), 1s);
    const ProcessStats before = serverStats(server);
    const std::int64_t startedNs = monotonicNs();
    co_await sleep(SystemClock::uptime(), std::chrono::seconds(seconds));
    const double elapsed = secondsSince(startedNs);
    const ProcessStats used = serverStats(server) - before;
    co_return IdleServer{used.cpuSeconds / elapsed, double(used.wakeUps) / elapsed};
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void printDelays(const char* what, const Percentiles& p)
{
    std::printf("  %-34s p50 %6.0f   p90 %6.0f   p99 %6.0f   max %6.0f ms\n", what, p.p50 * 1000, p.p90 * 1000, p.p99 * 1000,
                p.max * 1000);
}

void printOurRun(const OurRun& run, int round)
{
    std::printf("\n%s (round %d): echo cancellation %s\n", qPrintable(runName(run.echoCancellation, true)), round,
                run.echoCancellationActive ? "active" : "not active");
    std::printf("  wake-ups of the libpulse capture threads %.0f/s of %.0f/s; their CPU %.2f s of %.2f s\n",
                double(run.pulseThreads.wakeUps) / run.captureSeconds, run.cost.wakeUpsPerSecond, run.pulseThreads.cpuSeconds,
                run.cost.processCpu);
    std::printf("  delay from capture to the ack that deleted the chunk, %zu chunks\n", run.chunks);
    std::printf("  (captured: when the first of the two sources handed the sample to the capture session, on the\n"
                "   sources' sample clocks fitted against CLOCK_MONOTONIC)\n");
    printDelays("from the chunk's first sample", run.firstSampleToAck);
    printDelays("from the chunk's last sample", run.lastSampleToAck);
    printDelays("  last sample to out of encoder", run.lastSampleToEncoded);
    printDelays("  out of encoder to stored, sent", run.encodedToSent);
    printDelays("  sent to acknowledged, deleted", run.sentToAck);
    for (const std::string& line : run.slowChunks)
        std::printf("  %s\n", line.c_str());
    std::printf("  output: %zu chunks, %lld B, %.1f s encoded; %lld unacked, %lld left in the queue\n", run.chunks,
                static_cast<long long>(run.segmentBytes), run.encodedSeconds, static_cast<long long>(run.unacked),
                static_cast<long long>(run.queued));
    std::printf("  samples fed to the mixer: microphone %lld, system %lld\n", static_cast<long long>(run.fed.microphone),
                static_cast<long long>(run.fed.system));
    std::printf("  sources against CLOCK_MONOTONIC: microphone %+.0f ppm, system %+.0f ppm; system starts %+.1f ms "
                "after the microphone\n",
                run.microphonePpm, run.systemPpm, run.systemStartMs);
    if (!run.alignment.isEmpty())
        std::printf("  %s\n", qPrintable(run.alignment));
    std::printf("  warnings: capture %d, chunk queue %d, acks for unknown chunks %lld\n", run.captureWarnings, run.senderWarnings,
                static_cast<long long>(run.acksForUnknownChunks));
}

void printCostRow(const QString& name, const std::vector<Cost>& costs)
{
    std::vector<double> process, server, total, wakeUps, serverWakeUps, preemptions;
    for (const Cost& c : costs) {
        process.push_back(c.processCpu);
        server.push_back(c.serverCpu);
        total.push_back(c.total());
        wakeUps.push_back(c.wakeUpsPerSecond);
        serverWakeUps.push_back(c.serverWakeUpsPerSecond);
        preemptions.push_back(c.preemptionsPerSecond);
    }
    std::printf("  %-36s %7.2f %7.2f %7.2f   %7.0f %7.0f   %7.0f\n", qPrintable(name), median(process), median(server),
                median(total), median(wakeUps), median(serverWakeUps), median(preemptions));
}

int report(const Options& options, const std::vector<OurRun>& ours, const std::vector<PeerRun>& peers, const IdleServer& idle)
{
    std::printf("\npipeline: %d s of audio per run, %d round%s; the sound server alone with the players: %.3f s CPU and "
                "%.0f wake-ups per second\n",
                options.seconds, options.rounds, options.rounds == 1 ? "" : "s", idle.cpuPerSecond, idle.wakeUpsPerSecond);
    std::printf("CPU seconds per run and wake-ups per second%s\n", options.rounds > 1 ? " (medians over the rounds)" : "");
    std::printf("  %-36s %7s %7s %7s   %7s %7s   %7s\n", "", "process", "server", "total", "wake-up", "server", "preempt");
    const auto costsOf = [&](bool echoCancellation, bool ourSide) {
        std::vector<Cost> costs;
        if (ourSide) {
            for (const OurRun& run : ours)
                if (run.echoCancellation == echoCancellation)
                    costs.push_back(run.cost);
        } else {
            for (const PeerRun& run : peers)
                if (run.echoCancellation == echoCancellation)
                    costs.push_back(run.cost);
        }
        return costs;
    };
    const auto medianTotal = [](const std::vector<Cost>& costs) {
        std::vector<double> totals;
        for (const Cost& c : costs)
            totals.push_back(c.total());
        return median(totals);
    };
    const auto medianProcess = [](const std::vector<Cost>& costs) {
        std::vector<double> values;
        for (const Cost& c : costs)
            values.push_back(c.processCpu);
        return median(values);
    };
    for (const bool ourSide : {true, false}) {
        for (const bool echoCancellation : {false, true}) {
            const auto costs = costsOf(echoCancellation, ourSide);
            if (!costs.empty())
                printCostRow(runName(echoCancellation, ourSide), costs);
        }
    }
    std::printf("  (server: its CPU time and wake-ups over the run less what it spends with only the players)\n");
    if (options.rounds > 1) {
        // Every round apart, for the spread behind the medians: ours and the
        // peer of the same mode ran one after the other.
        std::printf("each round: total CPU s, ours / peer = ratio; server wake-ups/s, ours / peer\n");
        for (const bool echoCancellation : {false, true}) {
            const auto mine = costsOf(echoCancellation, true);
            const auto theirs = costsOf(echoCancellation, false);
            for (std::size_t i = 0; i < std::min(mine.size(), theirs.size()); ++i)
                std::printf("  %-36s round %zu: %5.2f / %5.2f = %.3f; %4.0f / %4.0f\n",
                            qPrintable(runName(echoCancellation, true)), i + 1, mine[i].total(), theirs[i].total(),
                            mine[i].total() / theirs[i].total(), mine[i].serverWakeUpsPerSecond,
                            theirs[i].serverWakeUpsPerSecond);
        }
    }

    std::printf("ratio of the totals, ours / the peer's (process alone in brackets)\n");
    std::printf("  %-36s %-26s %-26s\n", "", qPrintable(runName(false, false)), qPrintable(runName(true, false)));
    for (const bool echoCancellation : {false, true}) {
        const auto mine = costsOf(echoCancellation, true);
        if (mine.empty())
            continue;
        std::printf("  %-36s", qPrintable(runName(echoCancellation, true)));
        for (const bool peerEchoCancellation : {false, true}) {
            const auto theirs = costsOf(peerEchoCancellation, false);
            if (theirs.empty()) {
                std::printf(" %-26s", "-");
                continue;
            }
            char cell[64];
            std::snprintf(cell, sizeof cell, "%.3f (%.3f)", medianTotal(mine) / medianTotal(theirs),
                          medianProcess(mine) / medianProcess(theirs));
            std::printf(" %-26s", cell);
        }
        std::printf("\n");
    }
    std::printf("wake-ups per second of the peers' processes\n");
    for (const PeerRun& run : peers) {
        const double seconds = double(options.seconds);
        std::printf("  %-36s parec: microphone %5.0f, system %5.0f; ffmpeg %5.0f; %lld B\n",
                    qPrintable(runName(run.echoCancellation, false)), double(run.parecMicrophone.wakeUps) / seconds,
                    double(run.parecSystem.wakeUps) / seconds, double(run.ffmpeg.wakeUps) / seconds,
                    static_cast<long long>(run.bytes));
    }
    bool complete = true;
    for (const OurRun& run : ours)
        complete = complete && run.complete;

    // The verdicts: each mode against the peer of the same mode, on the
    // medians over the rounds.
    std::printf("\n");
    for (const bool echoCancellation : {false, true}) {
        const auto mine = costsOf(echoCancellation, true);
        const auto theirs = costsOf(echoCancellation, false);
        const std::string mode = echoCancellation ? "echo_on" : "echo_off";
        if (!mine.empty() && !theirs.empty()) {
            printVerdict("pipeline.cpu_" + mode + "_vs_peer", medianTotal(mine) / medianTotal(theirs), Goal::atMost,
                         echoCancellation ? ratioGoalWithEchoCancellation : ratioGoal, 2);
            const auto serverWakeUps = [](const std::vector<Cost>& costs) {
                std::vector<double> values;
                for (const Cost& c : costs)
                    values.push_back(c.serverWakeUpsPerSecond);
                return median(values);
            };
            printVerdict("pipeline.server_wakeups_" + mode + "_vs_peer",
                         serverWakeUps(mine) / std::max(1.0, serverWakeUps(theirs)), Goal::atMost, 1.0, 2);
        }
        std::vector<double> delayP99;
        for (const OurRun& run : ours)
            if (run.echoCancellation == echoCancellation)
                delayP99.push_back(run.firstSampleToAck.p99);
        if (!delayP99.empty())
            printVerdict("pipeline.delay_p99_ms_" + mode, median(delayP99) * 1000, Goal::atMost, delayGoalSeconds * 1000, 0);
    }
    if (!complete)
        std::printf("pipeline: not every chunk was acknowledged and deleted\n");
    return complete ? 0 : 1;
}

QCoro::Task<int> run(Options options)
{
    QTemporaryDir dir;
    require(dir.isValid(), "no temporary folder");
    const int trackSeconds = options.seconds + 15;
    std::printf("pipeline: making %d s of audio\n", trackSeconds);
    std::fflush(stdout);
    Tracks tracks;
    tracks.system =
        makeTrack(dir.path(), QStringLiteral("system"), QStringLiteral("en-us"),
                  QStringLiteral("Welcome everyone to the weekly planning meeting. Today we go through the budget for the "
                                 "next quarter, the hiring plan, and the open questions from the design review. Please keep "
                                 "your updates short so that we have time for the discussion at the end."),
                  trackSeconds)
            .toStdString();
    tracks.microphone =
        makeTrack(dir.path(), QStringLiteral("mic"), QStringLiteral("en+f3"),
                  QStringLiteral("Thanks. From our side the release is on track, two bugs are left and both have owners. I "
                                 "would like to ask about the test servers, because they were slow again this week."),
                  trackSeconds)
            .toStdString();
    const pid_t server = soundServerPid();

    RealtimePeer peer(ORVANE_PEERS_DIR);
    const QString peerURL = QStringLiteral("http://127.0.0.1:") + QString::number(peer.port());
    {
        QNetworkAccessManager network;
        // Acks every chunk and keeps none of them in memory.
        co_await postJson(network, QUrl(peerURL + QStringLiteral("/__ack")), R"({"mode":"auto","record":false})");
    }

    const IdleServer idle = co_await measureIdleServer(tracks, server, std::min(options.seconds, 60));
    std::vector<OurRun> ours;
    std::vector<PeerRun> peers;
    for (int round = 1; round <= options.rounds; ++round) {
        for (const bool echoCancellation : {false, true}) {
            if (echoCancellation ? !options.withEchoCancellation : !options.withoutEchoCancellation)
                continue;
            ours.push_back(co_await recordOurs(options, echoCancellation, round, peerURL, tracks, server, idle));
            printOurRun(ours.back(), round);
            peers.push_back(co_await recordPeer(options, echoCancellation, round, dir.path(), tracks, server, idle));
        }
    }

    peer.process().signal(SIGTERM);
    peer.process().wait();
    const int status = report(options, ours, peers, idle);
    std::printf("  socket.io peer (not counted): %.2f s CPU over all runs\n", peer.process().usage().total());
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
            if (value != "on" && value != "off" && value != "both")
                return false;
            options.withoutEchoCancellation = value != "on";
            options.withEchoCancellation = value != "off";
        } else if (arg == "--rounds" && hasValue) {
            options.rounds = std::atoi(argv[++i]);
            if (options.rounds <= 0)
                return false;
        } else if (arg == "--trace" && hasValue) {
            options.tracePrefix = argv[++i];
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
        std::fprintf(stderr,
                     "usage: PipelineBench [--seconds N (300)] [--echo-cancellation off|on|both (both)] [--rounds N (1)]\n"
                     "                     [--trace PREFIX]\n");
        return 2;
    }
    int exitCode = 2;
    QCoro::Task<void> task = drive(options, exitCode);
    if (!task.isReady())
        app.exec();
    return exitCode;
}
