// The durable sender against a real socket.io 4 server, 3,600 chunks of 8 KB
// (one hour of audio), each run until every chunk is acknowledged and, where
// stored, deleted:
//   - ours, store/send/delete: DurableChunkSender stores each chunk in the
//     encrypted queue, sends it, and deletes it on its ack;
//   - the node peer, store/send/delete: node-client.mjs given a database
//     file, which makes it durable: the npm socket.io-client with
//     better-sqlite3-multiple-ciphers doing the same durable work with the
//     same statements, journal mode, sync level, secure delete and log bounds;
//   - ours, durable replay: the same chunks already stored, replayed after a
//     connect and deleted on their acks;
//   - our socket alone and node-client.mjs without a database: nothing stored.
// Every kind runs once per round, three rounds, so that the load of a shared
// machine falls on all of them alike; the best round of each counts. Prints
// chunks per second of each and one line per goal:
// "ratio <name> <value> goal <≤|≥><value> met|MISSED".
// Every node process runs in a process group of its own that the bench ends
// on every way out, a kill of the bench included.
#include "common/ChildGroups.h"

#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvaneClient/Realtime/OrvaneSocket.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/QueuedChunk.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace orvane;
using orvane::bench::ChildGroups;

namespace {

constexpr int chunkCount = 3600;
constexpr int chunkBytes = 8192;

QByteArray chunkAudio(int n)
{
    QByteArray audio(chunkBytes, Qt::Uninitialized);
    for (int i = 0; i < audio.size(); ++i)
        audio[i] = char((i * 31 + n * 7) & 0xff);
    return audio;
}

// Spins the event loop until the predicate holds; false after the time-out.
template <typename Predicate>
bool spinUntil(Predicate done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// A node process in a group of its own, ended with its group.
class NodeProcess {
public:
    explicit NodeProcess(const QStringList& arguments, const QString& workingDirectory = {})
    {
        const pid_t bench = ::getpid();
        m_process.setChildProcessModifier([bench] { ChildGroups::ownGroupInChild(bench); });
        if (!workingDirectory.isEmpty())
            m_process.setWorkingDirectory(workingDirectory);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("node"), arguments);
        if (!m_process.waitForStarted(10000))
            throw std::runtime_error("node did not start");
        m_group = pid_t(m_process.processId());
        ChildGroups::add(m_group);
    }
    ~NodeProcess() { end(); }
    NodeProcess(const NodeProcess&) = delete;
    NodeProcess& operator=(const NodeProcess&) = delete;

    QProcess& process() { return m_process; }

    // A peer that closes its server on SIGTERM is asked first; whatever of
    // the group is left then goes.
    void end(int graceMs = 0)
    {
        if (m_group <= 0)
            return;
        if (graceMs > 0 && m_process.state() != QProcess::NotRunning) {
            ::kill(-m_group, SIGTERM);
            m_process.waitForFinished(graceMs);
        }
        ChildGroups::end(std::exchange(m_group, 0));
        m_process.waitForFinished(3000);
    }

private:
    QProcess m_process;
    pid_t m_group = 0;
};

// The realtime peer of the tests, on a free loopback port.
class Peer {
public:
    Peer() : m_node({QStringLiteral(ORVANE_PEERS_DIR "/realtime.mjs")}, QStringLiteral(ORVANE_PEERS_DIR))
    {
        QProcess& process = m_node.process();
        while (m_port == 0 && process.waitForReadyRead(20000)) {
            while (process.canReadLine()) {
                const QByteArray line = process.readLine().trimmed();
                if (line.startsWith("listening "))
                    m_port = quint16(line.mid(10).toUInt());
            }
        }
        if (m_port == 0)
            throw std::runtime_error("realtime peer did not report its port");
    }
    ~Peer() { m_node.end(3000); }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }

    // Acks every chunk without keeping the chunks in memory.
    void reset() const
    {
        post(QStringLiteral("/__reset"), "{}");
        post(QStringLiteral("/__ack"), R"({"mode":"auto","record":false})");
    }

private:
    void post(const QString& path, const QByteArray& body) const
    {
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(url().toString() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = nam.post(request, body);
        spinUntil([&] { return reply->isFinished(); }, 10000);
        reply->deleteLater();
    }

    NodeProcess m_node;
    quint16 m_port = 0;
};

Peer* peer = nullptr;
const QByteArray queueKey(32, '\x5a');

// The hour of stored audio, written once and copied for every run.
QString storedQueue()
{
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString path = dir.filePath(QStringLiteral("template.db"));
        ChunkQueueDatabase queue(path, queueKey);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int n = 0; n < chunkCount; ++n)
            queue.insertChunk(QueuedChunk{QStringLiteral("rec-bench"), 0, n, 1000, QStringLiteral("audio/mp4"), chunkAudio(n)},
                              now);
        queue.close();
        return path;
    }();
    return file;
}
std::optional<double> bestOurs;
std::optional<double> bestOursStoring;
std::optional<double> bestNodeDurable;
std::optional<double> bestNode;
std::optional<double> bestSocketOnly;
bool nodeUnavailable = false;

QCoro::Task<void> consumeAcks(Channel<OrvaneSocketEvent> events, std::weak_ptr<DurableChunkSender> weak, int& acked)
{
    while (auto event = co_await events.next()) {
        const auto sender = weak.lock();
        if (!sender)
            co_return;
        if (const auto* ack = event->as<OrvaneSocketEvent::Ack>()) {
            sender->handleAck(ack->delivery);
            ++acked;
        }
    }
}

QCoro::Task<void> countAcks(Channel<OrvaneSocketEvent> events, int& acked)
{
    while (auto event = co_await events.next())
        acked += event->as<OrvaneSocketEvent::Ack>() ? 1 : 0;
}

QString firstText(SQLCipherConnection& connection, const QString& sql)
{
    const auto rows = connection.query(sql, {}, [](sqlite3_stmt* s) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        return text ? QString::fromUtf8(text) : QString();
    });
    return rows.value(0);
}

std::shared_ptr<OrvaneSocket> connectedSocket(OfflineSimulation& offline, Channel<OrvaneSocketEvent>& events)
{
    Configuration configuration;
    configuration.socketURL = peer->url();
    configuration.frontendURL = QUrl(QStringLiteral("https://app.orvane.example"));
    auto socket = std::make_shared<OrvaneSocket>(configuration, false, false, std::nullopt, std::nullopt, offline);
    events = socket->events();
    socket->connect(QStringLiteral("bench"));
    bool connected = false;
    spinUntil(
        [&] {
            while (auto e = events.tryNext())
                connected = connected || e->as<OrvaneSocketEvent::Connected>() != nullptr;
            return connected;
        },
        10000);
    return connected ? socket : nullptr;
}

// One durable run per iteration: a queue file that `prepare` fills, a
// connected socket and a sender, to which `work` hands the chunks; timed
// until every chunk is acknowledged and deleted. Acks reach the sender
// through a consumer of the event stream, as in a recording.
void runDurable(benchmark::State& state, const std::function<void(const QString& file)>& prepare,
                const std::function<void(DurableChunkSender&)>& work, std::optional<double>& best)
{
    for (auto _ : state) {
        state.PauseTiming();
        peer->reset();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("org.db"));
        prepare(file);
        auto queue = std::make_shared<ChunkQueueDatabase>(file, queueKey);
        OfflineSimulation offline;
        Channel<OrvaneSocketEvent> events;
        auto socket = connectedSocket(offline, events);
        if (!socket) {
            state.SkipWithError("socket did not connect");
            return;
        }
        auto sender =
            std::make_shared<DurableChunkSender>(QStringLiteral("rec-bench"), queue, socket, 524'288'000, nullptr, nullptr, 2.0);
        int acked = 0;
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        auto consumer = consumeAcks(events, sender, acked);
        work(*sender);
        const bool done = spinUntil([&] { return acked >= chunkCount && sender->queuedChunkCount() == 0; }, 600000);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.PauseTiming();
        if (!done) {
            std::fprintf(stderr, "acked %d, queued %lld, dropped events %llu\n", acked,
                         static_cast<long long>(sender->queuedChunkCount()),
                         static_cast<unsigned long long>(events.droppedCount()));
        }
        socket->disconnect();
        sender.reset();
        socket.reset();
        spinUntil([&] { return consumer.isReady(); }, 5000);
        state.ResumeTiming();
        if (!done) {
            state.SkipWithError("not every chunk was acknowledged and deleted");
            return;
        }
        const double rate = chunkCount / seconds;
        best = std::max(best.value_or(0), rate);
        state.counters["chunks_per_s"] = rate;
    }
}

// Every chunk stored, sent and deleted on its ack, the way a live recording
// hands chunks to the sender: one chunk per turn of the event loop, so that
// acks and the heartbeat are handled meanwhile.
void BM_DurableStoreSendDelete(benchmark::State& state)
{
    std::vector<QByteArray> chunks;
    for (int n = 0; n < chunkCount; ++n)
        chunks.push_back(chunkAudio(n));
    runDurable(
        state, [](const QString&) {},
        [&](DurableChunkSender& sender) {
            for (int n = 0; n < chunkCount; ++n) {
                sender.emitChunk(QStringLiteral("rec-bench"), n, 0, 1000, chunks[size_t(n)]);
                QCoreApplication::processEvents();
            }
        },
        bestOursStoring);
}

// The hour already stored, replayed after a connect.
void BM_DurableReplay(benchmark::State& state)
{
    runDurable(
        state, [](const QString& file) { QFile::copy(storedQueue(), file); },
        [](DurableChunkSender& sender) { sender.replayAfterConnect(); }, bestOurs);
}

// The same chunks through the socket alone, nothing stored or deleted: the
// transport's share of the replay, comparable with the node client.
void BM_OrvaneSocketOnly(benchmark::State& state)
{
    std::vector<QByteArray> chunks;
    for (int n = 0; n < chunkCount; ++n)
        chunks.push_back(chunkAudio(n));
    for (auto _ : state) {
        state.PauseTiming();
        peer->reset();
        OfflineSimulation offline;
        Configuration configuration;
        configuration.socketURL = peer->url();
        configuration.frontendURL = QUrl(QStringLiteral("https://app.orvane.example"));
        auto socket = std::make_shared<OrvaneSocket>(configuration, false, false, std::nullopt, std::nullopt, offline);
        Channel<OrvaneSocketEvent> events = socket->events();
        socket->connect(QStringLiteral("bench"));
        if (!spinUntil([&] { return socket->isConnected(); }, 10000)) {
            state.SkipWithError("socket did not connect");
            return;
        }
        while (events.tryNext()) {}
        int acked = 0;
        auto consumer = countAcks(events, acked);
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        for (int n = 0; n < chunkCount; ++n)
            socket->emitChunk(QStringLiteral("rec-bench"), n, 0, 1000, chunks[size_t(n)]);
        const bool done = spinUntil([&] { return acked >= chunkCount; }, 120000);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        if (!done) {
            // The consumer counts into this frame; let it end first.
            socket.reset();
            spinUntil([&] { return consumer.isReady(); }, 5000);
            state.SkipWithError("not every chunk was acknowledged");
            return;
        }
        const double rate = chunkCount / seconds;
        bestSocketOnly = std::max(bestSocketOnly.value_or(0), rate);
        state.counters["chunks_per_s"] = rate;
        state.PauseTiming();
        socket.reset();
        spinUntil([&] { return consumer.isReady(); }, 5000);
        state.ResumeTiming();
    }
}

// One run of node-client.mjs per iteration; extra arguments make it durable.
void runNodeClient(benchmark::State& state, const std::function<QStringList()>& extraArguments, std::optional<double>& best)
{
    for (auto _ : state) {
        const QStringList extra = extraArguments();
        peer->reset();
        NodeProcess client(QStringList{QStringLiteral(ORVANE_REPLAY_DIR "/node-client.mjs"), QStringLiteral(ORVANE_PEERS_DIR),
                                       peer->url().toString(), QString::number(chunkCount), QString::number(chunkBytes)} +
                           extra);
        QProcess& node = client.process();
        if (!node.waitForFinished(600000)) {
            client.end();
            state.SkipWithError("node client did not finish");
            return;
        }
        const QByteArray out = node.readAllStandardOutput();
        if (node.exitCode() == 3) {
            nodeUnavailable = true;
            state.SkipWithError("socket.io-client or better-sqlite3-multiple-ciphers is not installed in tests/peers");
            return;
        }
        const qsizetype at = out.indexOf("elapsed_ms ");
        if (node.exitCode() != 0 || at < 0) {
            state.SkipWithError("node client failed");
            return;
        }
        const double seconds = out.mid(at + 11).trimmed().toDouble() / 1000.0;
        state.SetIterationTime(seconds);
        const double rate = chunkCount / seconds;
        best = std::max(best.value_or(0), rate);
        state.counters["chunks_per_s"] = rate;
    }
}

void BM_NodeDurableStoreSendDelete(benchmark::State& state)
{
    // The node peer keeps the queue's own journal mode, sync level, secure
    // delete and log bounds.
    QTemporaryDir dir;
    QString journal;
    QString sync;
    QString secureDelete;
    QString autoCheckpoint;
    QString sizeLimit;
    {
        ChunkQueueDatabase probe(dir.filePath(QStringLiteral("probe.db")), queueKey);
        journal = firstText(probe.connection(), QStringLiteral("PRAGMA journal_mode"));
        sync = firstText(probe.connection(), QStringLiteral("PRAGMA synchronous"));
        secureDelete = firstText(probe.connection(), QStringLiteral("PRAGMA secure_delete"));
        // The pragma reads FAST back as 2, and takes 2 as plain ON.
        if (secureDelete == QLatin1String("2"))
            secureDelete = QStringLiteral("FAST");
        autoCheckpoint = firstText(probe.connection(), QStringLiteral("PRAGMA wal_autocheckpoint"));
        sizeLimit = firstText(probe.connection(), QStringLiteral("PRAGMA journal_size_limit"));
    }
    state.SetLabel(QStringLiteral("journal_mode=%1 synchronous=%2 secure_delete=%3 wal_autocheckpoint=%4 journal_size_limit=%5")
                       .arg(journal, sync, secureDelete, autoCheckpoint, sizeLimit)
                       .toStdString());
    int run = 0;
    runNodeClient(
        state,
        [&] {
            return QStringList{dir.filePath(QStringLiteral("node-%1.db").arg(++run)), QString::fromLatin1(queueKey.toHex()),
                               journal, sync, secureDelete, autoCheckpoint, sizeLimit};
        },
        bestNodeDurable);
}

void BM_NodeSocketIoClient(benchmark::State& state)
{
    runNodeClient(
        state, [] { return QStringList(); }, bestNode);
}

constexpr int rounds = 3;

void verdict(const char* name, const std::optional<double>& ours, const std::optional<double>& peer, double goal)
{
    if (!ours || !peer) {
        std::printf("ratio %s - goal ≥%.2f MISSED (%s)\n", name, goal,
                    nodeUnavailable ? "a package is not installed in tests/peers" : "no result");
        return;
    }
    const double ratio = *ours / *peer;
    std::printf("ratio %s %.3f goal ≥%.2f %s\n", name, ratio, goal, ratio >= goal ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    ChildGroups::endAllOnExit();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Peer realtimePeer;
    peer = &realtimePeer;
    // Registered round by round: the benchmarks run in this order.
    for (int round = 1; round <= rounds; ++round) {
        const std::string suffix = "/round:" + std::to_string(round);
        for (const auto& [name, run] : std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>>{
                 {"BM_DurableStoreSendDelete", BM_DurableStoreSendDelete},
                 {"BM_NodeDurableStoreSendDelete", BM_NodeDurableStoreSendDelete},
                 {"BM_DurableReplay", BM_DurableReplay},
                 {"BM_OrvaneSocketOnly", BM_OrvaneSocketOnly},
                 {"BM_NodeSocketIoClient", BM_NodeSocketIoClient}}) {
            benchmark::RegisterBenchmark((name + suffix).c_str(), run)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    peer = nullptr;

    std::printf("\n%d chunks of %d B, best of %d rounds:\n", chunkCount, chunkBytes, rounds);
    const auto row = [](const char* name, const std::optional<double>& rate) {
        if (rate)
            std::printf("  %-48s %8.0f chunks/s\n", name, *rate);
        else
            std::printf("  %-48s %8s\n", name, nodeUnavailable ? "not installed in tests/peers" : "no result");
    };
    row("ours: store, send, delete on ack", bestOursStoring);
    row("node peer: store, send, delete on ack", bestNodeDurable);
    row("ours: durable replay of the stored backlog", bestOurs);
    row("ours: socket alone (nothing stored)", bestSocketOnly);
    row("npm socket.io-client alone (nothing stored)", bestNode);
    // For reading only: what storing each chunk costs on top of the socket.
    if (bestOursStoring && bestSocketOnly)
        std::printf("  %-48s %8.2fx\n", "store-send-delete / our socket alone", *bestOursStoring / *bestSocketOnly);
    std::printf("\n");
    verdict("store_send_delete_vs_node_durable", bestOursStoring, bestNodeDurable, 1.0);
    verdict("durable_replay_vs_socket", bestOurs, bestSocketOnly, 0.5);
    return 0;
}
