// A chunk queue written in a process of its own, for a test to kill:
//   chunk-queue-writer <queue file> <hex key>
// Stores 8 KB chunks of one recording and acks every third right after it,
// one line on standard output after each call returned ("stored N",
// "deleted N"), until it is killed.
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
    for (std::int64_t n = 0;; ++n) {
        queue.insertChunk({recording, 0, n, 1000, QStringLiteral("audio/mp4"), orvane::test::queueWriterAudio(n)}, QDateTime::currentDateTimeUtc());
        std::printf("stored %lld\n", static_cast<long long>(n));
        std::fflush(stdout);
        if (n % 3 == 0) {
            queue.deleteChunk(recording, 0, n);
            std::printf("deleted %lld\n", static_cast<long long>(n));
            std::fflush(stdout);
        }
    }
}
