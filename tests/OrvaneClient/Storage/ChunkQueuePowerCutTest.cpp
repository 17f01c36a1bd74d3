// A power cut around a delivery and a store: the disk keeps what each file
// held at its last sync. The queue opened after the cut must count exactly
// the chunks the cut took: none that the back-end was given (their deletes
// lost or kept), and a stored chunk whose commit never reached the disk.
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"

#include "StorageTestSupport.h"
#include "PowerCut.h"
#include "support/RunTask.h"

#include <QFile>

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;

namespace {

const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'765'000'000, Qt::UTC);
const QString rec = u"rec"_s;

QueuedChunk chunk(std::int64_t number)
{
    return {rec, 0, number, 1000, u"audio/mp4"_s, QByteArray(2000 + int(number), char('a' + number))};
}

struct ChunkQueuePowerCut : DatabaseFileTest {
    PowerCut power;

    // The queue as a start finds it: opened, and its record started again
    // from what it holds.
    std::unique_ptr<ChunkQueueDatabase> open(ChunkQueueDatabase::PendingLoss* loss = nullptr)
    {
        auto queue = std::make_unique<ChunkQueueDatabase>(path, key);
        const ChunkQueueDatabase::PendingLoss found = queue->reconcilePending();
        if (loss)
            *loss = found;
        power.track(ChunkQueueDatabase::ledgerPath(path).toStdString());
        return queue;
    }

    QList<std::int64_t> held(ChunkQueueDatabase& queue)
    {
        QList<std::int64_t> numbers;
        for (const QueuedChunk& c : queue.pendingChunks(rec))
            numbers.append(c.chunkNumber);
        return numbers;
    }
};

TEST_F(ChunkQueuePowerCut, TheLossCountedAfterACutIsExactlyWhatTheCutTook)
{
    enum class Step { deliver, store };
    struct Case {
        const char* name;
        Step step;
        // The cut falls while the queue's log is being synced, or after.
        bool duringSync;
        QList<std::int64_t> heldAfter;
        std::int64_t lost;
    };
    const std::array cases{
        Case{"five chunks delivered, their deletes on the disk", Step::deliver, false, {}, 0},
        Case{"five chunks delivered, their deletes not yet on the disk", Step::deliver, true, {0, 1, 2, 3, 4}, 0},
        Case{"a chunk stored and on the disk", Step::store, false, {0, 1, 2, 3, 4, 5}, 0},
        Case{"a chunk stored, its commit not yet on the disk", Step::store, true, {0, 1, 2, 3, 4}, 1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        path = dir.filePath(u"org-%1.db"_s.arg(i));
        {
            // A backlog left by the run before, found at this start.
            const auto before = open();
            for (int n = 0; n < 5; ++n)
                before->insertChunk(chunk(n), t0);
            before->close();
        }
        {
            const auto queue = open();
            ASSERT_EQ(held(*queue).size(), 5);
            ASSERT_TRUE(waitUntil([&] { return power.settled(); })) << power.unsettled();

            power.hold(c.duringSync);
            if (c.step == Step::deliver)
                queue->deleteChunks(rec, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}});
            else
                queue->insertChunk(chunk(5), t0);
            if (c.duringSync)
                ASSERT_TRUE(waitUntil([&] { return power.waitingSyncs() > 0; }));
            else
                ASSERT_TRUE(waitUntil([&] { return power.settled(); })) << power.unsettled();
            const PowerCut::Image cut = power.capture();
            power.hold(false);
            queue->close();
            power.restore(cut);
        }
        ChunkQueueDatabase::PendingLoss loss;
        const auto reopened = open(&loss);
        EXPECT_EQ(held(*reopened), c.heldAfter);
        EXPECT_TRUE(loss.known);
        EXPECT_EQ(loss.chunks, c.lost) << loss.ranges.toStdString();
        if (c.lost > 0) {
            EXPECT_EQ(loss.ranges, u"rec chunk 5"_s);
        }
        reopened->close();
    }
}

} // namespace
