// The chunk queue against its peers. Three sides run the queue's own
// statements with the queue's own pragmas:
//   - ours: ChunkQueueDatabase on SQLCipher, with its connection, record of
//     pending chunks and shrinking;
//   - the format's floor: the same statements on a bare SQLCipher connection
//     of the same build, no queue code: the page cipher and HMAC the file
//     format fixes;
//   - plain SQLite: the same statements on Debian's libsqlite3.
// Speed: one 8 KB chunk stored, then deleted on its ack, 3,600 times (an hour
// of one-second chunks), in a folder on disk, where the sync dominates, and
// on tmpfs, where syncing costs nothing and the cipher and our code show. The
// sides take turns in blocks of 200 chunks, so that the load of a shared
// machine falls on all of them alike.
// Disk written: what each side hands to write(2) per second of audio for a
// live recording (each chunk acked before the next, its delete carried by the
// next store) and for an offline backlog delivered afterwards in the sender's
// delete batches, with the largest size of the files and their size once
// everything is delivered.
// Prints one line per goal: "ratio <name> <value> goal <≤|≥><value> met|MISSED".
//   queue_bench [tmpfs folder]     (default /dev/shm)
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvanePlatform/SecureRandom.h"

#include "BareSqliteQueue.h"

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

using orvane::ChunkQueueDatabase;
using orvane::bench::BareSqliteQueue;
using orvane::bench::SqliteBuild;

constexpr int chunkCount = 3600;
constexpr int chunkBytes = 8192;
constexpr int blockChunks = 200;
constexpr long tmpfsMagic = 0x01021994;
const QString recording = QStringLiteral("bench-recording");

void verdict(const char* name, double value, bool atMost, double goal)
{
    const bool met = atMost ? value <= goal : value >= goal;
    std::printf("ratio %s %.3f goal %s%.2f %s\n", name, value, atMost ? "≤" : "≥", goal, met ? "met" : "MISSED");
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

// The pragmas a queue runs with, as statements for the bare sides.
std::string queueSettings(orvane::SQLCipherConnection& queue)
{
    QString settings;
    for (const char* name : {"journal_mode", "synchronous", "wal_autocheckpoint", "journal_size_limit", "secure_delete"}) {
        QString value = firstText(queue, QStringLiteral("PRAGMA ") + QLatin1String(name));
        // The pragma reads FAST back as 2, and takes 2 as plain ON.
        if (qstrcmp(name, "secure_delete") == 0 && value == QLatin1String("2"))
            value = QStringLiteral("FAST");
        // The queue leaves its checkpoints to its log keeper's thread, which
        // runs one at this many pages; the bare sides run theirs inline.
        if (qstrcmp(name, "wal_autocheckpoint") == 0)
            value = QString::number(ChunkQueueDatabase::logCheckpointPages);
        settings += QStringLiteral("PRAGMA %1 = %2; ").arg(QLatin1String(name), value);
    }
    return settings.toStdString();
}

std::string queueSchema()
{
    return (ChunkQueueDatabase::createChunksTable + u';' + ChunkQueueDatabase::createChunksIndex + u';' +
            ChunkQueueDatabase::createRecordingsTable + u';' + ChunkQueueDatabase::addResumePending +
            QStringLiteral("; PRAGMA user_version = %1;").arg(ChunkQueueDatabase::schemaVersion))
        .toStdString();
}

double now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// One side of a comparison: the queue's operations on one file.
struct Side {
    std::string name;
    std::function<void(int chunk)> store;
    // A store that carries the delete of an acked chunk in its transaction.
    std::function<void(int chunk, int acked)> storeAcking;
    std::function<void(int chunk)> ack;
    // A batch of acks: chunks first to first + count - 1.
    std::function<void(int first, int count)> ackBatch;
    std::function<void()> deliveredAll;
    // After each ack or batch: ours gives back the disk when the queue is empty.
    std::function<void()> afterAck = [] {};
    QString file;
};

struct Sides {
    explicit Sides(const QString& folderPattern) : dir(folderPattern) {}

    QTemporaryDir dir;
    std::unique_ptr<ChunkQueueDatabase> queue;
    std::unique_ptr<BareSqliteQueue> floor;
    std::unique_ptr<BareSqliteQueue> plain;
    std::vector<Side> sides;
    std::int64_t freshBytes = 0;
};

std::int64_t filesSize(const QString& database)
{
    std::int64_t total = 0;
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        total += QFileInfo(database + suffix).size();
    return total;
}

// Ours, the floor and plain SQLite, each on a fresh file in a fresh folder
// under parent, with the same pragmas.
std::unique_ptr<Sides> makeSides(const QString& parent, const QString& stem, const std::shared_ptr<const SqliteBuild>& cipher,
                                 const std::shared_ptr<const SqliteBuild>& plainBuild)
{
    auto s = std::make_unique<Sides>(QDir(parent).filePath(stem + QStringLiteral("-XXXXXX")));
    const QByteArray key = orvane::SecureRandom::bytes(32);
    const QString ours = s->dir.filePath(QStringLiteral("queue.db"));
    s->queue = std::make_unique<ChunkQueueDatabase>(ours, key);
    s->freshBytes = filesSize(ours);
    const std::string settings = queueSettings(s->queue->connection());
    const QString floorFile = s->dir.filePath(QStringLiteral("floor.db"));
    const QString plainFile = s->dir.filePath(QStringLiteral("plain.db"));
    s->floor = std::make_unique<BareSqliteQueue>(cipher, floorFile.toStdString(), key.toStdString(), queueSchema(), settings);
    s->plain = std::make_unique<BareSqliteQueue>(plainBuild, plainFile.toStdString(), std::string(), queueSchema(), settings);

    static const QByteArray audio = orvane::SecureRandom::bytes(chunkBytes);
    static const std::string bareAudio(audio.constData(), std::size_t(audio.size()));
    static const std::string bareRecording = recording.toStdString();
    ChunkQueueDatabase& q = *s->queue;
    s->sides.push_back(Side{
        "ChunkQueueDatabase (ours)",
        [&q](int i) {
            q.insertChunk({recording, 0, i, 1000, QStringLiteral("audio/mp4"), audio}, QDateTime::currentDateTimeUtc());
        },
        [&q](int i, int acked) {
            q.insertChunk({recording, 0, i, 1000, QStringLiteral("audio/mp4"), audio}, QDateTime::currentDateTimeUtc(),
                          {{0, acked}});
        },
        [&q](int i) { q.deleteChunk(recording, 0, i); },
        [&q](int first, int count) {
            QList<ChunkQueueDatabase::ChunkAddress> batch;
            for (int i = first; i < first + count; ++i)
                batch.append({0, i});
            q.deleteChunks(recording, batch);
        },
        [&q] { q.deleteRecording(recording); },
        [&q] { q.shrinkWhenEmpty(); },
        ours,
    });
    for (const auto& [bare, file] : {std::pair{s->floor.get(), floorFile}, std::pair{s->plain.get(), plainFile}}) {
        BareSqliteQueue* b = bare;
        s->sides.push_back(Side{
            (b == s->floor.get() ? cipher : plainBuild)->label,
            [b](int i) { b->insertChunk(bareRecording, 0, i, bareAudio, now()); },
            [b](int i, int acked) { b->insertChunk(bareRecording, 0, i, bareAudio, now(), acked); },
            [b](int i) { b->deleteChunk(bareRecording, 0, i); },
            [b](int first, int count) { b->deleteChunks(bareRecording, 0, first, count); },
            [b] { b->deleteRecording(bareRecording); },
            [] {},
            file,
        });
    }
    return s;
}

struct Timing {
    std::vector<double> latencies;
    double seconds = 0;
};

// Store then ack each chunk, the sides taking turns in blocks, each block
// starting with the next side. The total time of each side.
std::vector<double> storeAndAck(const char* where, Sides& s)
{
    using Clock = std::chrono::steady_clock;
    std::vector<Timing> timings(s.sides.size());
    for (int start = 0, block = 0; start < chunkCount; start += blockChunks, ++block) {
        for (std::size_t turn = 0; turn < s.sides.size(); ++turn) {
            const std::size_t k = (turn + std::size_t(block)) % s.sides.size();
            Side& side = s.sides[k];
            for (int i = start; i < std::min(start + blockChunks, chunkCount); ++i) {
                const auto before = Clock::now();
                side.store(i);
                side.ack(i);
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
                timings[k].latencies.push_back(ms);
                timings[k].seconds += ms / 1000.0;
            }
        }
    }
    std::printf("%s (%s), %d chunks of %d B stored then acked, in turns of %d:\n", where, qPrintable(s.dir.path()), chunkCount,
                chunkBytes, blockChunks);
    std::vector<double> totals;
    for (std::size_t k = 0; k < s.sides.size(); ++k) {
        std::vector<double>& l = timings[k].latencies;
        std::sort(l.begin(), l.end());
        std::printf("  %-34s %9.1f chunks/s   p99 %7.3f ms   total %6.2f s\n", s.sides[k].name.c_str(),
                    chunkCount / timings[k].seconds, l[std::size_t(chunkCount * 0.99) - 1], timings[k].seconds);
        totals.push_back(timings[k].seconds);
    }
    std::printf("  ours / floor %.2fx, ours / plain %.2fx, floor / plain %.2fx\n", totals[0] / totals[1], totals[0] / totals[2],
                totals[1] / totals[2]);
    return totals;
}

// What this process has written so far: the bytes handed to write(2)
// ("wchar") and the page-cache pages it dirtied for a disk ("write_bytes").
std::pair<std::int64_t, std::int64_t> bytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    std::pair<std::int64_t, std::int64_t> out;
    if (!io.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            out.first = line.mid(6).trimmed().toLongLong();
        else if (line.startsWith("write_bytes:"))
            out.second = line.mid(12).trimmed().toLongLong();
    }
    return out;
}

// Ten minutes of audio.
constexpr int writtenChunks = 600;
constexpr int deleteBatch = 256;

struct Written {
    double perAudio = 0;
    double floorPerAudio = 0;
    double afterVsFresh = 0;
};

// One pattern on every side; ours' figures and the floor's bytes written.
Written written(const char* pattern, Sides& s, const std::function<void(Side&, std::int64_t& largest)>& drive)
{
    Written ours;
    const double audioBytes = double(writtenChunks) * chunkBytes;
    std::printf("  %s:\n", pattern);
    for (Side& side : s.sides) {
        std::int64_t largest = 0;
        const auto before = bytesWritten();
        drive(side, largest);
        const auto after = bytesWritten();
        const double perAudio = double(after.first - before.first) / audioBytes;
        const std::int64_t delivered = filesSize(side.file);
        std::printf("    %-32s %6.0f B/s (%.2fx the audio; pages dirtied %.2fx)   files at most %8lld B, after delivery %7lld B\n",
                    side.name.c_str(), perAudio * chunkBytes, perAudio, double(after.second - before.second) / audioBytes,
                    static_cast<long long>(largest), static_cast<long long>(delivered));
        if (&side == &s.sides[0])
            ours = {perAudio, 0, double(delivered) / double(s.freshBytes)};
        else if (&side == &s.sides[1])
            ours.floorPerAudio = perAudio;
    }
    return ours;
}

std::pair<Written, Written> diskWritten(const QString& parent, const std::shared_ptr<const SqliteBuild>& cipher,
                 const std::shared_ptr<const SqliteBuild>& plainBuild)
{
    std::printf("\ndisk written per second of audio, %d chunks of %d B (%s):\n", writtenChunks, chunkBytes, qPrintable(parent));
    // Before the deletes rode with the stores; for reading only.
    const auto apart = makeSides(parent, QStringLiteral("orvane-queue-apart"), cipher, plainBuild);
    written("live, each ack in a commit of its own", *apart, [](Side& side, std::int64_t& largest) {
        for (int i = 0; i < writtenChunks; ++i) {
            side.store(i);
            side.ack(i);
            side.afterAck();
            largest = std::max(largest, filesSize(side.file));
        }
        side.deliveredAll();
    });
    // As the sender runs a recording: each chunk's ack comes before the next
    // chunk and rides in its store; the last goes alone once the recording
    // stops.
    const auto live = makeSides(parent, QStringLiteral("orvane-queue-live"), cipher, plainBuild);
    const Written l = written("live, each ack in the next store's commit", *live, [](Side& side, std::int64_t& largest) {
        side.store(0);
        for (int i = 1; i < writtenChunks; ++i) {
            side.storeAcking(i, i - 1);
            largest = std::max(largest, filesSize(side.file));
        }
        side.ack(writtenChunks - 1);
        side.afterAck();
        side.deliveredAll();
    });
    const auto offline = makeSides(parent, QStringLiteral("orvane-queue-backlog"), cipher, plainBuild);
    const Written b = written("offline, then delivered in batches", *offline, [](Side& side, std::int64_t& largest) {
        for (int i = 0; i < writtenChunks; ++i)
            side.store(i);
        largest = filesSize(side.file);
        for (int first = 0; first < writtenChunks; first += deleteBatch) {
            side.ackBatch(first, std::min(deleteBatch, writtenChunks - first));
            side.afterAck();
        }
        side.deliveredAll();
    });
    std::printf("  a fresh queue's files: %lld B\n", static_cast<long long>(live->freshBytes));
    return {l, b};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString tmpfs = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/dev/shm");
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average: %s\n", load.readAll().trimmed().constData());
    const auto cipher = orvane::bench::linkedSqlcipher();
    const auto plain = orvane::bench::plainSqlite(ORVANE_PLAIN_SQLITE_LIBRARY);

    std::optional<std::vector<double>> memory;
    if (isTmpfs(tmpfs))
        memory = storeAndAck("tmpfs", *makeSides(tmpfs, QStringLiteral("orvane-queue-bench"), cipher, plain));
    else
        std::printf("tmpfs: %s is not a tmpfs; pass one as the first argument\n", qPrintable(tmpfs));
    const auto disk = storeAndAck("disk", *makeSides(QDir::tempPath(), QStringLiteral("orvane-queue-bench"), cipher, plain));
    {
        const auto sides = makeSides(QDir::tempPath(), QStringLiteral("orvane-queue-settings"), cipher, plain);
        std::printf("pragmas of every side: %s\n", queueSettings(sides->queue->connection()).c_str());
    }
    const auto [live, backlog] = diskWritten(QDir::tempPath(), cipher, plain);

    std::printf("\n");
    // What the format itself writes per byte of audio is no goal of ours: the
    // floor side writes as much. The goal is the ratio to that floor below.
    std::printf("written_per_audio_live %.3f (information)\n", live.perAudio);
    std::printf("written_per_audio_backlog %.3f (information)\n", backlog.perAudio);
    verdict("written_vs_floor_live", live.perAudio / live.floorPerAudio, true, 1.1);
    verdict("written_vs_floor_backlog", backlog.perAudio / backlog.floorPerAudio, true, 1.1);
    verdict("files_after_delivery_vs_fresh_live", live.afterVsFresh, true, 1.5);
    verdict("files_after_delivery_vs_fresh_backlog", backlog.afterVsFresh, true, 1.5);
    if (memory)
        verdict("queue_vs_floor_tmpfs", (*memory)[0] / (*memory)[1], true, 1.1);
    else
        std::printf("ratio queue_vs_floor_tmpfs - goal ≤1.10 MISSED (no tmpfs)\n");
    verdict("queue_vs_plain_disk", disk[0] / disk[2], true, 1.5);
    return 0;
}
