// A chunk queue written in a process of its own, for a test to kill:
//   chunk-queue-writer <queue file> <hex key>
// Stores 8 KB chunks of one recording. Every third is acked right after it is
// stored, and the one after it is acked in the next chunk's store, as a live
// recording deletes; one line on standard output after each call returned
// ("deleted N" before "stored N+1" for a delete that rode with a store),
// until it is killed.
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"

#include "QueueWriterAudio.h"

#include <QDateTime>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    orvane::ChunkQueueDatabase queue(QString::fromLocal8Bit(argv[1]), QByteArray::fromHex(argv[2]));
    const QString recording = QStringLiteral("rec");
    const auto stored = [](std::int64_t n) {
        std::printf("stored %lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    };
    const auto deleted = [](std::int64_t n) {
        std::printf("deleted %lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    };
    for (std::int64_t n = 0;; ++n) {
        const orvane::QueuedChunk chunk{recording, 0, n, 1000, QStringLiteral("audio/mp4"), orvane::test::queueWriterAudio(n)};
        if (n % 3 == 2) {
            queue.insertChunk(chunk, QDateTime::currentDateTimeUtc(), {{0, n - 1}});
            deleted(n - 1);
        } else {
            queue.insertChunk(chunk, QDateTime::currentDateTimeUtc());
        }
        stored(n);
        if (n % 3 == 0) {
            queue.deleteChunk(recording, 0, n);
            deleted(n);
        }
    }
}
