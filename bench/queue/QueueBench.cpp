// Store one 8 KB chunk, then delete it on its acknowledgement, 3,600 times
// (an hour of one-second chunks): through ChunkQueueDatabase on SQLCipher,
// and through Debian's plain SQLite running the same statements with the
// journal mode, sync level and secure delete the queue itself runs with. Twice: in a folder
// on disk, where the sync dominates, and on tmpfs, where syncing costs
// nothing and the cipher shows. Prints chunks per second, the p99 latency of
// one store-and-ack and the ratios. Goal: within 1.5x in both.
// Then what the queue writes to disk for a second of audio, as the sender
// drives it: a live recording (store, ack-delete, shrink when empty) and an
// offline backlog delivered afterwards in the sender's delete batches, with
// the largest size of the queue's files and their size after delivery.
// Goal: the log stays under 1 MB while live, and the files are back under
// 100 KB once everything is delivered. Each second is written about seven
// times over: the stored chunk (its overflow pages and three b-tree leaves),
// its delete (the leaves again, the freed pages overwritten by the secure
// delete) and the checkpoint that writes both back from the log.
//   queue_bench [tmpfs folder]     (default /dev/shm)
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvanePlatform/SecureRandom.h"

#include "PlainSqliteQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/vfs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int chunkCount = 3600;
constexpr int chunkBytes = 8192;
constexpr long tmpfsMagic = 0x01021994;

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

void print(const std::string& name, const Result& r)
{
    std::printf("  %-34s %9.1f chunks/s   p99 %7.3f ms   total %6.2f s\n", name.c_str(), r.chunksPerSecond, r.p99Milliseconds,
                r.totalSeconds);
}

QString firstText(orvane::SQLCipherConnection& connection, const QString& sql)
{
    const auto rows = connection.query(sql, {}, [](sqlite3_stmt* s) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        return text ? QString::fromUtf8(text) : QString();
    });
    return rows.value(0);
}

bool isTmpfs(const QString& folder)
{
    struct statfs info {};
    return statfs(QFile::encodeName(folder).constData(), &info) == 0 && long(info.f_type) == tmpfsMagic;
}

// One run of both sides in a fresh folder under parent; the ratio of ours to
// plain SQLite.
double compare(const char* where, const QString& parent)
{
    QTemporaryDir dir(QDir(parent).filePath(QStringLiteral("orvane-queue-bench-XXXXXX")));
    const QByteArray audio = orvane::SecureRandom::bytes(chunkBytes);
    const std::string plainAudio(audio.constData(), std::size_t(audio.size()));
    const QString recording = QStringLiteral("bench-recording");

    orvane::ChunkQueueDatabase queue(dir.filePath(QStringLiteral("cipher.db")), orvane::SecureRandom::bytes(32));
    const QString journal = firstText(queue.connection(), QStringLiteral("PRAGMA journal_mode"));
    const QString sync = firstText(queue.connection(), QStringLiteral("PRAGMA synchronous"));
    // SQLCipher overwrites deleted content by default; the plain side does
    // the same work.
    const QString secureDelete = firstText(queue.connection(), QStringLiteral("PRAGMA secure_delete"));
    const QString provider = firstText(queue.connection(), QStringLiteral("PRAGMA cipher_provider")) + QLatin1Char(' ') +
                             firstText(queue.connection(), QStringLiteral("PRAGMA cipher_provider_version"));
    const Result cipher = measure([&](int i) {
        queue.insertChunk({recording, 0, i, 1000, QStringLiteral("audio/mp4"), audio}, QDateTime::currentDateTimeUtc());
        queue.deleteChunk(recording, 0, i);
    });

    const std::string settings = QStringLiteral("PRAGMA journal_mode = %1; PRAGMA synchronous = %2; PRAGMA secure_delete = %3;")
                                     .arg(journal, sync, secureDelete)
                                     .toStdString();
    orvane::bench::PlainSqliteQueue plain(ORVANE_PLAIN_SQLITE_LIBRARY, dir.filePath(QStringLiteral("plain.db")).toStdString(),
                                          settings);
    const std::string plainRecording = recording.toStdString();
    const Result reference = measure([&](int i) {
        const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        plain.insertChunk(plainRecording, 0, i, plainAudio, now);
        plain.deleteChunk(plainRecording, 0, i);
    });

    std::printf("%s (%s): journal_mode=%s synchronous=%s secure_delete=%s, cipher provider %s\n", where, qPrintable(dir.path()),
                qPrintable(journal), qPrintable(sync), qPrintable(secureDelete), qPrintable(provider));
    print("ChunkQueueDatabase (SQLCipher)", cipher);
    print("plain SQLite " + plain.version(), reference);
    const double ratio = cipher.totalSeconds / reference.totalSeconds;
    std::printf("  ratio %.2fx (goal: at most 1.50x) %s\n", ratio, ratio <= 1.5 ? "met" : "NOT met");
    return ratio;
}

// Bytes this process has handed to write(2) so far (its "wchar"): every
// write of the queue, its log and its index, whatever the file system.
std::int64_t bytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

std::int64_t filesSize(const QString& database)
{
    std::int64_t total = 0;
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        total += QFileInfo(database + suffix).size();
    return total;
}

// Seconds of audio in the disk-written runs: ten minutes.
constexpr int writtenChunks = 600;
constexpr std::size_t deleteBatch = 256;

void diskWritten(const QString& parent)
{
    QTemporaryDir dir(QDir(parent).filePath(QStringLiteral("orvane-queue-written-XXXXXX")));
    const QByteArray audio = orvane::SecureRandom::bytes(chunkBytes);
    const QString recording = QStringLiteral("bench-recording");
    const double audioBytes = double(writtenChunks) * chunkBytes;
    std::printf("\ndisk written per second of audio (%d chunks of %d bytes, %s):\n", writtenChunks, chunkBytes,
                qPrintable(dir.path()));

    const QString live = dir.filePath(QStringLiteral("live.db"));
    orvane::ChunkQueueDatabase queue(live, orvane::SecureRandom::bytes(32));
    std::int64_t largest = 0;
    std::int64_t before = bytesWritten();
    for (int i = 0; i < writtenChunks; ++i) {
        queue.insertChunk({recording, 0, i, 1000, QStringLiteral("audio/mp4"), audio}, QDateTime::currentDateTimeUtc());
        queue.deleteChunk(recording, 0, i);
        queue.shrinkWhenEmpty();
        largest = std::max(largest, filesSize(live));
    }
    queue.deleteRecording(recording);
    queue.shrinkWhenEmpty();
    double ratio = double(bytesWritten() - before) / audioBytes;
    std::printf("  %-34s %6.0f B/s (%.2fx the audio)   files at most %7lld B, after delivery %7lld B\n",
                "live, each chunk acked", ratio * chunkBytes, ratio, static_cast<long long>(largest),
                static_cast<long long>(filesSize(live)));
    const bool liveMet = largest < 1'048'576 && filesSize(live) < 102'400;

    const QString offline = dir.filePath(QStringLiteral("offline.db"));
    orvane::ChunkQueueDatabase backlog(offline, orvane::SecureRandom::bytes(32));
    before = bytesWritten();
    for (int i = 0; i < writtenChunks; ++i)
        backlog.insertChunk({recording, 0, i, 1000, QStringLiteral("audio/mp4"), audio}, QDateTime::currentDateTimeUtc());
    largest = filesSize(offline);
    QList<orvane::ChunkQueueDatabase::ChunkAddress> batch;
    for (int i = 0; i < writtenChunks; ++i) {
        batch.append({0, i});
        if (std::size_t(batch.size()) == deleteBatch || i + 1 == writtenChunks) {
            backlog.deleteChunks(recording, std::exchange(batch, {}));
            backlog.shrinkWhenEmpty();
        }
    }
    backlog.deleteRecording(recording);
    backlog.shrinkWhenEmpty();
    ratio = double(bytesWritten() - before) / audioBytes;
    std::printf("  %-34s %6.0f B/s (%.2fx the audio)   files at most %7lld B, after delivery %7lld B\n",
                "offline, then delivered", ratio * chunkBytes, ratio, static_cast<long long>(largest),
                static_cast<long long>(filesSize(offline)));
    const bool met = liveMet && filesSize(offline) < 102'400;
    std::printf("  goal (under 1 MB while live, under 100 KB after delivery) %s\n", met ? "met" : "NOT met");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString tmpfs = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/dev/shm");
    std::printf("%d chunks of %d bytes, store then ack-delete each\n", chunkCount, chunkBytes);

    const double disk = compare("disk", QDir::tempPath());
    std::optional<double> memory;
    if (isTmpfs(tmpfs))
        memory = compare("tmpfs", tmpfs);
    else
        std::printf("tmpfs: %s is not a tmpfs; pass one as the first argument\n", qPrintable(tmpfs));

    std::printf("\nratio on disk %.2fx", disk);
    if (memory)
        std::printf(", on tmpfs %.2fx", *memory);
    std::printf(" (goal: at most 1.50x each)\n");
    diskWritten(QDir::tempPath());
    return 0;
}
