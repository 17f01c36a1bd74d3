// The main thread's longest stall per minute while a recording's chunks go
// into the encrypted queue on a disk that takes 50 ms for every sync (a
// network home folder, a USB stick): once a second a chunk of a second's
// audio is stored and the one before it, acknowledged, deleted, as the
// sender does on the main thread; a timer on that thread every 5 ms notes
// how late it runs. The goal is one frame (16 ms): a longer stall shows as
// a jerk in every window.
//   store_stall_bench                      two minutes, 50 ms per sync
//   ORVANE_BENCH_SECONDS=300 ORVANE_BENCH_SYNC_MS=20 store_stall_bench
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/QueuedChunk.h"

#include "common/Setting.h"
#include "common/Verdict.h"
#include "support/FullDisk.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace orvane;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long seconds = bench::setting("ORVANE_BENCH_SECONDS", 120);
    const long syncMs = bench::setting("ORVANE_BENCH_SYNC_MS", 50);

    test::FullDisk disk;
    disk.setSyncDelay(std::chrono::milliseconds(syncMs));
    QTemporaryDir folder;
    QByteArray key(32, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), int(key.size()));
    ChunkQueueDatabase queue(folder.filePath(QStringLiteral("queue.sqlite")), key);

    // A second of AAC at 64 kbit/s, incompressible as encoded audio is.
    QByteArray audio(8000, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(audio.data()), int(audio.size()));

    std::vector<double> worstPerMinute(std::size_t((seconds + 59) / 60), 0.0);
    std::vector<int> longPerMinute(worstPerMinute.size(), 0);
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.nsecsElapsed();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double lateMs = double(now - lastTick) / 1e6 - 5.0;
        lastTick = now;
        const std::size_t minute = std::min(worstPerMinute.size() - 1, std::size_t(now / 60'000'000'000LL));
        worstPerMinute[minute] = std::max(worstPerMinute[minute], lateMs);
        if (lateMs > 16.0)
            ++longPerMinute[minute];
    });

    std::int64_t next = 0;
    QTimer recorder;
    recorder.setInterval(1000);
    QObject::connect(&recorder, &QTimer::timeout, [&] {
        const QueuedChunk chunk{QStringLiteral("bench-recording"), 0, next, 1000, QStringLiteral("audio/mp4"), audio};
        QList<ChunkQueueDatabase::ChunkAddress> acknowledged;
        if (next > 0)
            acknowledged.append({0, next - 1});
        queue.insertChunk(chunk, QDateTime::currentDateTimeUtc(), acknowledged);
        ++next;
    });

    std::printf("storing a chunk a second for %ld s, %ld ms per sync\n", seconds, syncMs);
    std::fflush(stdout);
    ticker.start();
    recorder.start();
    QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
    app.exec();

    double worst = 0;
    for (std::size_t minute = 0; minute < worstPerMinute.size(); ++minute) {
        std::printf("minute %zu: longest stall %.1f ms, %d stalls over a frame\n", minute + 1, worstPerMinute[minute],
                    longPerMinute[minute]);
        worst = std::max(worst, worstPerMinute[minute]);
    }
    std::printf("chunks stored: %lld\n", static_cast<long long>(next));
    bench::printVerdict("queue.main_thread_stall_max_ms", worst, bench::Goal::atMost, 16.0, 1);
    return 0;
}
