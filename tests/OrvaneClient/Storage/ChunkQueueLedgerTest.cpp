#include "OrvaneClient/Storage/ChunkQueueLedger.h"
#include "OrvaneClient/Storage/QueuedChunk.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace orvane;

namespace {

QueuedChunk chunk(const QString& recording, std::int64_t number)
{
    return {recording, 0, number, 1000, u"audio/mp4"_s, QByteArray(8192, char(number))};
}

qsizetype linesIn(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : -1;
}

} // namespace

// Records written before keep proving their chunks only while the digest
// reads the same fields the same way.
TEST(ChunkQueueLedgerTest, TheDigestCoversTheChunksFieldsAsRecordsAlreadyHoldIt)
{
    const QueuedChunk c{u"rec-ø"_s, 3, 7, 1000, u"audio/mp4"_s, QByteArray(8192, '\x07')};
    EXPECT_EQ(ChunkQueueLedger::digest(c.recordingID, c.chunkNumber, c.durationMs, c.mimeType, c.audio).toHex(),
              "f70bc2570b08dc77d474df9982c0ecc7");
}

// The live pattern, each chunk acked before the next is stored, appends two
// lines a chunk for hours; the record must stay short and still read back
// exactly what is pending, with its digests.
TEST(ChunkQueueLedgerTest, ALongLiveRecordingKeepsTheRecordShortAndReadsBackWhatIsPending)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"queue.db.pending"_s);
    const QString rec = u"rec 1/ø"_s;
    const QString done = u"rec-2"_s;
    constexpr std::int64_t chunks = 5000;
    const QSet<std::int64_t> unacked{17, chunks - 1};

    ChunkQueueLedger ledger(path);
    EXPECT_FALSE(ledger.known());
    ledger.storing(chunk(done, 0));
    ledger.removing(done, {0});
    for (std::int64_t n = 0; n < chunks; ++n) {
        ledger.storing(chunk(rec, n));
        if (!unacked.contains(n))
            ledger.removing(rec, {n});
    }

    const ChunkQueueLedger::Chunks expected{{rec, unacked}};
    EXPECT_EQ(ledger.pending(), expected);
    EXPECT_LT(linesIn(path), 4200) << "the record was never written whole again";

    ChunkQueueLedger reread(path);
    EXPECT_TRUE(reread.known());
    EXPECT_EQ(reread.pending(), expected);
    for (const std::int64_t n : unacked) {
        const QueuedChunk c = chunk(rec, n);
        EXPECT_EQ(reread.digest(rec, n), ChunkQueueLedger::digest(rec, n, c.durationMs, c.mimeType, c.audio));
    }
    EXPECT_EQ(reread.digest(rec, 18), std::nullopt);
    EXPECT_EQ(reread.digest(done, 0), std::nullopt);

    reread.removingRecording(rec);
    EXPECT_TRUE(reread.pending().isEmpty());
    EXPECT_TRUE(ChunkQueueLedger(path).pending().isEmpty());
}
