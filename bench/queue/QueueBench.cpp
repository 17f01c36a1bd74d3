// Store one 8 KB chunk, then delete it on its acknowledgement, 3,600 times
// (an hour of one-second chunks): through ChunkQueueDatabase on SQLCipher,
// and through Debian's plain SQLite running the same statements with the
// same (default) journal and sync settings. Prints chunks per second, the
// p99 latency of one store-and-ack and the ratio. Goal: within 1.5x.
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvanePlatform/SecureRandom.h"

#include "PlainSqliteQueue.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int chunkCount = 3600;
constexpr int chunkBytes = 8192;

struct Result {
    double chunksPerSecond = 0;
    double p99Milliseconds = 0;
    double totalSeconds = 0;
};

Result measure(const std::function<void(int)>& storeAndAck)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> latencies;
    latencies.reserve(chunkCount);
    const auto start = Clock::now();
    for (int i = 0; i < chunkCount; ++i) {
        const auto before = Clock::now();
        storeAndAck(i);
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
    }
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    return {chunkCount / total, latencies[std::size_t(chunkCount * 0.99) - 1], total};
}

void print(const char* name, const Result& r)
{
    std::printf("%-28s %9.1f chunks/s   p99 %7.3f ms   total %6.2f s\n", name, r.chunksPerSecond, r.p99Milliseconds, r.totalSeconds);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QStringLiteral("orvane-queue-bench-XXXXXX"));
    const QByteArray audio = orvane::SecureRandom::bytes(chunkBytes);
    const std::string plainAudio(audio.constData(), std::size_t(audio.size()));
    const QString recording = QStringLiteral("bench-recording");

    orvane::ChunkQueueDatabase queue(dir.filePath(QStringLiteral("cipher.db")), orvane::SecureRandom::bytes(32));
    const Result cipher = measure([&](int i) {
        queue.insertChunk({recording, 0, i, 1000, QStringLiteral("audio/mp4"), audio}, QDateTime::currentDateTimeUtc());
        queue.deleteChunk(recording, 0, i);
    });

    orvane::bench::PlainSqliteQueue plain(ORVANE_PLAIN_SQLITE_LIBRARY, dir.filePath(QStringLiteral("plain.db")).toStdString());
    const std::string plainRecording = recording.toStdString();
    const Result reference = measure([&](int i) {
        const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        plain.insertChunk(plainRecording, 0, i, plainAudio, now);
        plain.deleteChunk(plainRecording, 0, i);
    });

    std::printf("%d chunks of %d bytes, store then ack-delete each\n", chunkCount, chunkBytes);
    print("ChunkQueueDatabase (SQLCipher)", cipher);
    print(("plain SQLite " + plain.version()).c_str(), reference);
    const double ratio = cipher.totalSeconds / reference.totalSeconds;
    std::printf("ratio %.2fx (goal: at most 1.50x) %s\n", ratio, ratio <= 1.5 ? "met" : "NOT met");
    return 0;
}
