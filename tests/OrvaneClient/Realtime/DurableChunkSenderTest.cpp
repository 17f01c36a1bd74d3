/*
 * Exercises the sender that stores recorded chunks in a queue database, streams them and removes
 * them once the server acknowledges them. The fixture joins a real queue in a temporary directory,
 * a transport that just records, and a manual clock that drives the timeouts. emitChunk stores and
 * then streams; replayAfterConnect sends one probe, whose verdict releases the rest; handleAck and
 * handleRejection delete, move or strand rows; drain waits for what is outstanding. Deletes of
 * acknowledged chunks are gathered, so a test must let the event loop turn, advance the clock or
 * call the sender again before the rows are gone.
 */
#include "OrvaneClient/Realtime/DurableChunkSender.h"

#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/QueuedChunk.h"
#include "OrvanePlatform/ManualClock.h"

#include "OrvaneClient/Storage/StorageTestSupport.h"
#include "support/FullDisk.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <array>
#include <chrono>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace std::chrono_literals;
using orvane::test::countCommits;
using orvane::test::FullDisk;
using orvane::test::runTask;
using orvane::test::waitUntil;

namespace {

// The transport side the sender uses, recording what it was handed.
struct RecordingTransport : AudioChunkTransport {
    // Read by the sender through isConnected. The transport records a chunk even while this is
    // false, so a sender that streamed offline would show up in the sent list.
    bool connected = true;
    // Kept in the order of the calls and with repeats, so a test can tell a replayed chunk from
    // one sent once.
    std::vector<QueuedChunk> sent;

    bool isConnected() const override { return connected; }
    void emitChunk(const QString& recordingID, std::int64_t chunkNumber, std::int64_t segmentNumber, std::int64_t durationMs,
                   const QString& mimeType, const QByteArray& audio) override
    {
        // The call passes the chunk number before the segment, while QueuedChunk takes the segment
        // first. Both are std::int64_t, so a swap would compile unnoticed.
        sent.push_back({recordingID, segmentNumber, chunkNumber, durationMs, mimeType, audio});
    }
    // Pairs are (segment, chunk), the order in which the queue sorts its backlog, so expected
    // lists read in replay order.
    std::vector<std::pair<std::int64_t, std::int64_t>> addresses() const
    {
        std::vector<std::pair<std::int64_t, std::int64_t>> out;
        for (const auto& c : sent)
            out.emplace_back(c.segmentNumber, c.chunkNumber);
        return out;
    }
};

using Addresses = std::vector<std::pair<std::int64_t, std::int64_t>>;

struct DurableChunkSenderTest : ::testing::Test {
    QTemporaryDir dir;
    // Initialised from dir, so dir has to be declared above it. Members are destroyed in reverse
    // order, which also lets go of the fixture's queue before the directory is removed.
    std::shared_ptr<ChunkQueueDatabase> queue =
        std::make_shared<ChunkQueueDatabase>(dir.filePath(u"org.db"_s), QByteArray(32, '\x42'));
    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
    // Both clocks of the sender; readings start in 2026.
    ManualClock clock{std::chrono::seconds(1'780'000'000)};
    QStringList logs;
    // Counts the calls of the backstop callback, which is due once when the queue reaches its byte
    // limit and not for each chunk over it.
    int boundExceeded = 0;

    // The default backstop is 500 MiB (500 * 1,048,576 bytes), far above what the tests store, so
    // the limit plays no part unless a test passes its own. The 2.0 is the wait for the probe's
    // verdict in seconds. The callbacks capture the fixture, so a sender must not outlive it. Rows
    // stored before this call are in the new sender's counts from the start.
    std::unique_ptr<DurableChunkSender> makeSender(std::int64_t backstop = 524'288'000, const QString& id = u"rec-1"_s)
    {
        return std::make_unique<DurableChunkSender>(
            id, queue, transport, backstop, [this] { ++boundExceeded; }, [this](const QString& l) { logs << l; }, 2.0, clock,
            clock);
    }

    // Writes to the queue behind the sender's back: nothing is streamed or logged, as with chunks
    // left by an earlier run. The row gets the machine's time, not that of the manual clock.
    void store(std::int64_t segment, std::int64_t chunk, QByteArray audio = "abcd", const QString& id = u"rec-1"_s)
    {
        queue->insertChunk(QueuedChunk{id, segment, chunk, 1000, u"audio/mp4"_s, audio}, QDateTime::currentDateTimeUtc());
    }

    // Reads the queue directly and not through the sender, so a chunk whose delete is still
    // waiting is listed here.
    Addresses pending(const QString& id = u"rec-1"_s)
    {
        Addresses out;
        for (const auto& c : queue->pendingChunks(id))
            out.emplace_back(c.segmentNumber, c.chunkNumber);
        return out;
    }

    // A full disk, as the queue meets it: no page beyond the file's present
    // size can be written; `fillDisk(false)` frees the space again.
    void fillDisk(bool full = true)
    {
        SQLCipherConnection& c = queue->connection();
        const auto pages = c.query(u"PRAGMA page_count"_s, {}, [](sqlite3_stmt* s) { return sqlite3_column_int64(s, 0); });
        // SQLite refuses to grow a file beyond max_page_count. With the limit at the present page
        // count, a write that needs a new page fails as on a full disk, while deletes and writes
        // that fit into existing pages can still succeed. The tests that use this therefore emit
        // chunks of 6000 bytes. The other value, 2^30 - 1, leaves ample room again.
        const qint64 limit = full ? pages.value(0) : 1'073'741'823;
        c.query(u"PRAGMA max_page_count = "_s + QString::number(limit), {}, [](sqlite3_stmt*) { return 0; });
    }

    // The defaults describe the plain good case: stored, for rec-1, with a whole address. The
    // segment comes first, as in the queue.
    static AckDelivery ack(std::int64_t segment, std::int64_t chunk, std::optional<bool> stored = true,
                           std::optional<QString> id = QStringLiteral("rec-1"))
    {
        return AckDelivery{id, segment, chunk, stored, true};
    }
};

} // namespace

TEST_F(DurableChunkSenderTest, StoresEveryChunkBeforeStreamingItWhileConnected)
{
    auto sender = makeSender();
    sender->emitChunk(u"rec-1"_s, 0, 0, 1000, "first");
    // From here the second chunk can only be stored; the first was both stored and streamed.
    transport->connected = false;
    sender->emitChunk(u"rec-1"_s, 1, 0, 1000, "second");
    EXPECT_EQ(pending(), (Addresses{{0, 0}, {0, 1}}));
    // Asserted and not just expected, because the next line indexes the list.
    ASSERT_EQ(transport->sent.size(), 1u);
    EXPECT_EQ(transport->sent[0], (QueuedChunk{u"rec-1"_s, 0, 0, 1000, u"audio/mp4"_s, "first"}));
    EXPECT_EQ(queue->pendingChunks(u"rec-1"_s)[1], (QueuedChunk{u"rec-1"_s, 0, 1, 1000, u"audio/mp4"_s, "second"}));
    EXPECT_EQ(sender->queuedChunkCount(), 2);
    // The bytes are those of the audio alone: 5 for "first" and 6 for "second".
    EXPECT_EQ(sender->pendingBytes(), 11);
    EXPECT_TRUE(logs.isEmpty());

    // A chunk handed in under another id is kept and sent as this recording's.
    transport->connected = true;
    sender->emitChunk(u"rec-other"_s, 2, 0, 1000, "third");
    EXPECT_EQ(logs, QStringList{u"⚠ durability degraded: chunk for recording rec-other arrived at the sender for rec-1; "_s
                                u"queuing it under rec-1"_s});
    EXPECT_EQ(pending(), (Addresses{{0, 0}, {0, 1}, {0, 2}}));
    EXPECT_EQ(transport->sent.back().recordingID, u"rec-1"_s);
    EXPECT_TRUE(queue->pendingChunks(u"rec-other"_s).isEmpty());
}

TEST_F(DurableChunkSenderTest, LogsTheOfflineDepthAtEvery25thStoredChunk)
{
    // Rows from before the sender count towards the depth. Emitting 20 to 50 takes it from 21 to
    // 51, so the lines come at 25 and 50, not at the 25th chunk this sender stored. At 4 bytes
    // each they report 100 B and 200 B.
    for (int i = 0; i < 20; ++i)
        store(0, i);
    transport->connected = false;
    auto sender = makeSender();
    EXPECT_EQ(sender->queuedChunkCount(), 20);
    for (int i = 20; i < 51; ++i)
        sender->emitChunk(u"rec-1"_s, i, 0, 1000, "abcd");
    EXPECT_EQ(logs, (QStringList{u"queue depth: 25 chunk(s) buffered while offline (100 B)"_s,
                                 u"queue depth: 50 chunk(s) buffered while offline (200 B)"_s}));
    logs.clear();
    transport->connected = true;
    // Takes the depth from 52 to 80 and so past 75, but the line belongs to being offline and must
    // not appear while connected.
    for (int i = 51; i < 80; ++i)
        sender->emitChunk(u"rec-1"_s, i, 0, 1000, "abcd");
    EXPECT_TRUE(logs.isEmpty());
}

TEST_F(DurableChunkSenderTest, ByteBackstopStreamsWithoutStoringAndWarnsOnce)
{
    const std::int64_t backstop = 2 * 1'048'576 + 524'288; // 2.5 MiB reads as 2 MB
    // Fills the queue to 20 bytes below the limit, so a chunk of 10 fits and leaves room for 10
    // more, and one of 11 is a single byte too much.
    store(0, 0, QByteArray(int(backstop - 20), 'x'));
    auto sender = makeSender(backstop);
    EXPECT_EQ(sender->pendingBytes(), backstop - 20);

    sender->emitChunk(u"rec-1"_s, 1, 0, 1000, QByteArray(10, 'a')); // exactly 10 below: stored
    EXPECT_EQ(sender->pendingBytes(), backstop - 10);
    sender->emitChunk(u"rec-1"_s, 2, 0, 1000, QByteArray(11, 'b')); // one over: streamed only
    sender->emitChunk(u"rec-1"_s, 3, 0, 1000, QByteArray(11, 'c'));
    transport->connected = false;
    // Over the limit and offline, this chunk is neither stored nor sent, and appears in neither
    // list below.
    sender->emitChunk(u"rec-1"_s, 4, 0, 1000, QByteArray(11, 'd'));
    EXPECT_EQ(pending(), (Addresses{{0, 0}, {0, 1}}));
    EXPECT_EQ(transport->addresses(), (Addresses{{0, 1}, {0, 2}, {0, 3}}));
    // Counts the chunks the queue did not take, 2, 3 and 4, though 2 and 3 did reach the
    // transport.
    EXPECT_EQ(sender->droppedChunkCount(), 3);
    EXPECT_EQ(boundExceeded, 1);
    EXPECT_EQ(logs, QStringList{u"⚠ durability degraded: queue hit the 2 MB backstop — chunks are streamed but not stored "_s
                                u"while over it"_s});

    // Acknowledgements bring the queue under the limit again.
    sender->handleAck(ack(0, 0));
    transport->connected = true;
    sender->emitChunk(u"rec-1"_s, 5, 0, 1000, QByteArray(11, 'e'));
    EXPECT_EQ(pending(), (Addresses{{0, 1}, {0, 5}}));
    // Falling below the limit does not call back again; the count stays at the one warning.
    EXPECT_EQ(boundExceeded, 1);
}

TEST_F(DurableChunkSenderTest, ReplaysOneProbeAndTheRestAfterItsVerdict)
{
    auto sender = makeSender();
    // An empty queue sends no probe and writes no line.
    sender->replayAfterConnect();
    EXPECT_TRUE(transport->sent.empty());
    EXPECT_TRUE(logs.isEmpty());

    store(0, 0);
    sender->replayAfterConnect();
    EXPECT_EQ(transport->addresses(), (Addresses{{0, 0}}));
    // With a single chunk the probe is the whole backlog, so there is no rest to hold back and
    // nothing to wait for.
    EXPECT_FALSE(sender->awaitingProbeVerdict());
    EXPECT_EQ(logs, QStringList{u"chunk queue: replaying 1 pending chunk after connect"_s});
    sender->handleAck(ack(0, 0));
    transport->sent.clear();
    logs.clear();

    // Stored out of order on purpose: the chunk with the lowest segment, 0, comes second and must
    // still be the probe.
    store(1, 1, "p1");
    store(0, 2, "p0");
    store(1, 3, "p3");
    sender->replayAfterConnect();
    // Ordered by segment, then chunk; only the probe goes out first.
    EXPECT_EQ(transport->addresses(), (Addresses{{0, 2}}));
    // The total runs across replays: one chunk from the first replay and the probe of this one.
    EXPECT_EQ(sender->replayedChunkTotal(), 2);
    EXPECT_TRUE(sender->awaitingProbeVerdict());
    EXPECT_EQ(logs, QStringList{u"chunk queue: replaying 3 pending chunks after connect"_s});
    // A live chunk streams while the replay waits for the verdict; stored,
    // it also goes with the rest of the backlog.
    sender->emitChunk(u"rec-1"_s, 4, 1, 1000, "live");
    EXPECT_EQ(transport->addresses(), (Addresses{{0, 2}, {1, 4}}));
    EXPECT_TRUE(sender->awaitingProbeVerdict());
    sender->handleAck(ack(0, 2));
    // The verdict sends what is left after the acknowledged probe. Chunk 4 of segment 1 appears
    // twice, first live and then as part of the backlog, because it is stored and not yet
    // acknowledged.
    EXPECT_EQ(transport->addresses(), (Addresses{{0, 2}, {1, 4}, {1, 1}, {1, 3}, {1, 4}}));
    // The two probes plus the three chunks just released; the live chunk's second sending counts
    // as a replay.
    EXPECT_EQ(sender->replayedChunkTotal(), 5);
    EXPECT_EQ(sender->queuedChunkCount(), 3);
    // The fallback was cancelled: time passing sends nothing more.
    clock.advance(10s);
    EXPECT_EQ(transport->sent.size(), 5u);
}

TEST_F(DurableChunkSenderTest, WithoutAVerdictTheWholeBacklogGoesAfterTheProbeTimeout)
{
    for (int i = 0; i < 3; ++i)
        store(0, i);
    auto sender = makeSender();
    sender->replayAfterConnect();
    EXPECT_EQ(sender->replayedChunkTotal(), 1);
    // One millisecond short of the two seconds, so just the probe has gone out.
    clock.advance(1999ms);
    EXPECT_EQ(transport->sent.size(), 1u);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return transport->sent.size() == 4u; }));
    // The probe is sent again with the rest, as it is still unacknowledged: one probe and three
    // chunks make four sendings.
    EXPECT_EQ(transport->addresses(), (Addresses{{0, 0}, {0, 0}, {0, 1}, {0, 2}}));
    EXPECT_EQ(sender->replayedChunkTotal(), 4);
    EXPECT_FALSE(sender->awaitingProbeVerdict());
    EXPECT_TRUE(logs.contains(u"chunk queue: no verdict on the replay probe within 2 s — sending the rest of the backlog"_s));
}

TEST_F(DurableChunkSenderTest, TheRestOfALongBacklogGoesOutAPageATurnAndLiveChunksFollowIt)
{
    constexpr int page = int(DurableChunkSender::replayPageChunks);
    // Two full pages and a short third, so the paging has to go on over several turns and end on a
    // partly filled page.
    constexpr int backlog = 2 * page + 10;
    for (int i = 0; i < backlog; ++i)
        store(0, i);
    auto sender = makeSender();
    sender->replayAfterConnect();
    transport->sent.clear();

    // The probe's verdict sends the first page at once, the rest a page a turn.
    sender->handleAck(ack(0, 0));
    // The first page goes out inside handleAck itself, before the event loop turns.
    EXPECT_EQ(transport->sent.size(), std::size_t(page));
    // Between pages: a chunk acknowledged before its page went, and a live one.
    sender->handleAck(ack(0, page + 5));
    // Stored but not streamed at once, or it would overtake the older chunks of the pages still to
    // come. The count on the next line is therefore unchanged.
    sender->emitChunk(u"rec-1"_s, backlog, 0, 1000, "live");
    EXPECT_EQ(transport->sent.size(), std::size_t(page));
    // Chunk 0 went as the probe and was cleared from the list. Of chunks 1 to backlog, the live
    // one included, one was acknowledged early, which leaves backlog - 1.
    ASSERT_TRUE(waitUntil([&] { return !sender->awaitingProbeVerdict() && transport->sent.size() == std::size_t(backlog - 1); }));

    Addresses expected;
    for (int i = 1; i <= backlog; ++i) {
        if (i != page + 5)
            expected.emplace_back(0, i);
    }
    EXPECT_EQ(transport->addresses(), expected);
    // One probe, then the backlog without the probe and without the chunk acknowledged early.
    EXPECT_EQ(sender->replayedChunkTotal(), 1 + backlog - 2) << "the live chunk is no replay";
    // The backlog plus one live chunk, less the two that were acknowledged.
    EXPECT_EQ(sender->queuedChunkCount(), backlog - 1);

    // Once the backlog is out, live chunks stream again.
    sender->emitChunk(u"rec-1"_s, backlog + 1, 0, 1000, "live");
    const std::pair<std::int64_t, std::int64_t> next{0, backlog + 1};
    EXPECT_EQ(transport->addresses().back(), next);
}

TEST_F(DurableChunkSenderTest, AServerErrorWhileWaitingHoldsTheBacklogUntilTheNextVerdict)
{
    for (int i = 0; i < 4; ++i)
        store(0, i);
    auto sender = makeSender();
    // A server error can have other causes than the replay, so without a probe under way it must
    // not put the queue on hold.
    sender->noteReplayRefused(); // not waiting: nothing changes
    EXPECT_FALSE(sender->replayRefused());
    EXPECT_TRUE(logs.isEmpty());

    sender->replayAfterConnect();
    sender->noteReplayRefused();
    EXPECT_TRUE(sender->replayRefused());
    EXPECT_TRUE(logs.contains(u"chunk queue: replay refused by the server — holding 4 chunk(s) instead of sending them "_s
                              u"into the same refusal"_s));
    // Longer than the probe timeout: the refusal has to cancel the fallback, which would otherwise
    // send the backlog after two seconds.
    clock.advance(5s);
    EXPECT_EQ(transport->sent.size(), 1u);
    // Ends although the clock stands still, since a held backlog is not sent and no ack is to be
    // expected. The report gives whether the queue emptied, how many chunks are left and how many
    // were delivered during the drain.
    const DrainReport report = runTask(sender->drain(10));
    EXPECT_EQ(report, (DrainReport{false, 4, 0}));

    // An ack of another recording neither clears the hold nor sends anything.
    sender->handleAck(ack(0, 0, true, QStringLiteral("rec-2")));
    EXPECT_TRUE(sender->replayRefused());
    EXPECT_EQ(transport->sent.size(), 1u);
    // This recording's next ack replays the backlog with its reason.
    sender->handleAck(ack(0, 0));
    EXPECT_FALSE(sender->replayRefused());
    EXPECT_TRUE(logs.contains(u"chunk queue: replaying 3 pending chunks after a verdict cleared the refusal"_s));
    EXPECT_EQ(transport->addresses(), (Addresses{{0, 0}, {0, 1}}));
    EXPECT_TRUE(sender->awaitingProbeVerdict());
}

TEST_F(DurableChunkSenderTest, AppliesAcknowledgementsByTheirRecordingAndStoredFlag)
{
    struct Case {
        const char* label;
        AckDelivery ack;
        Addresses pendingAfter;
        const char* logLine; // nullptr: none
    };
    // The queue holds chunks 0 to 2 of segment 0. An ack for a row that does not exist must leave
    // the counts alone, as subtracting blindly would make 2 of 3. The ack without an address
    // carries 0 and 0, which is a real row here, so going by its numbers would delete it. The id
    // with percent signs has to reach the log unchanged, though it looks like placeholders of
    // QString::arg.
    const std::array cases{
        Case{"stored true deletes", ack(0, 1, true), {{0, 0}, {0, 2}}, nullptr},
        Case{"stored absent deletes like true", ack(0, 1, std::nullopt), {{0, 0}, {0, 2}}, nullptr},
        Case{"no recording id is this recording's", ack(0, 1, true, std::nullopt), {{0, 0}, {0, 2}}, nullptr},
        Case{"stored false keeps the chunk",
             ack(0, 1, false),
             {{0, 0}, {0, 1}, {0, 2}},
             "⚠ ack with stored=false for seg=0 chunk=1 — keeping the chunk queued; it replays on the next connect"},
        Case{"another recording is ignored",
             ack(0, 1, true, QStringLiteral("rec-9")),
             {{0, 0}, {0, 1}, {0, 2}},
             "chunk queue: ignoring ack for rec-9 (seg=0 chunk=1) — this sender is rec-1"},
        Case{"an outside id with placeholders stays verbatim",
             ack(0, 1, true, QStringLiteral("rec-%2%4")),
             {{0, 0}, {0, 1}, {0, 2}},
             "chunk queue: ignoring ack for rec-%2%4 (seg=0 chunk=1) — this sender is rec-1"},
        Case{"a chunk no longer stored leaves the counts", ack(4, 4, true), {{0, 0}, {0, 1}, {0, 2}}, nullptr},
        Case{"an ack without a whole chunk address never deletes",
             AckDelivery{QStringLiteral("rec-1"), 0, 0, true, false},
             {{0, 0}, {0, 1}, {0, 2}},
             "⚠ ack without a whole chunk_num and segment_number — keeping the queue as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from an empty recording and a new sender, so no counts or waiting
        // deletes carry over from the one before.
        queue->deleteRecording(u"rec-1"_s);
        logs.clear();
        for (int i = 0; i < 3; ++i)
            store(0, i, "12345");
        auto sender = makeSender();
        sender->handleAck(c.ack);
        // The delete of an acknowledged chunk runs at the end of the turn, so the rows are
        // compared after one.
        QCoreApplication::processEvents();
        EXPECT_EQ(pending(), c.pendingAfter);
        EXPECT_EQ(sender->queuedChunkCount(), std::int64_t(c.pendingAfter.size()));
        // Each chunk holds the five bytes of "12345", so the bytes follow from the number of rows
        // left.
        EXPECT_EQ(sender->pendingBytes(), std::int64_t(c.pendingAfter.size() * 5));
        EXPECT_EQ(logs, c.logLine ? QStringList{QString::fromUtf8(c.logLine)} : QStringList{});
    }
}

TEST_F(DurableChunkSenderTest, AppliesSegmentRejections)
{
    struct Case {
        const char* label;
        SegmentRejection rejection;
        Addresses pendingAfter;
        std::int64_t strandedAfter;
        QStringList logLines;
        Addresses sent;
    };
    const std::optional<QString> mine = QStringLiteral("rec-1");
    // Each case starts with (1, 0), (4, 1) and (5, 2). In the first, the server is on segment 3,
    // so the chunks of 4 and 5 move down to 3 while (1, 0) stays; the replay then sends its probe
    // alone. With the server on 7 nothing lies above it, so nothing moves. In the case that is not
    // finalized, chunk 0 is named with the server on 5, and its copy in segment 1 is stranded. A
    // missing number changes nothing, whatever the other fields say.
    const std::array cases{
        Case{"client ahead: the tail moves onto the server's segment and replays",
             SegmentRejection{mine, 5, 2, 3, false, std::nullopt, true, true},
             {{1, 0}, {3, 1}, {3, 2}},
             0,
             {u"chunk queue: client was ahead of the server — re-addressed 2 chunks onto segment 3 and re-sent them"_s,
              u"chunk queue: replaying 3 pending chunks after re-addressing onto segment 3"_s},
             {{1, 0}}},
        Case{"client ahead with nothing above the server's segment does nothing",
             SegmentRejection{mine, 9, 2, 7, false, std::nullopt, true, true},
             {{1, 0}, {4, 1}, {5, 2}},
             0,
             {},
             {}},
        Case{"finalized and stored: deleted",
             SegmentRejection{mine, 4, 1, 6, true, true, true, true},
             {{1, 0}, {5, 2}},
             0,
             {u"chunk queue: rejected chunk seg=4 chunk=1 already in the server ledger — deleted locally"_s},
             {}},
        Case{"finalized and not stored: stranded",
             SegmentRejection{mine, 4, 1, 6, true, false, true, true},
             {{1, 0}, {5, 2}},
             1,
             {u"chunk queue: stranded chunk seg=4 chunk=1 — segment finalized server-side, kept for salvage"_s},
             {}},
        Case{"finalized with stored absent: stranded",
             SegmentRejection{mine, 4, 1, 6, true, std::nullopt, true, true},
             {{1, 0}, {5, 2}},
             1,
             {u"chunk queue: stranded chunk seg=4 chunk=1 — segment finalized server-side, kept for salvage"_s},
             {}},
        Case{"not finalized: copies of the chunk number below the server's segment are stranded",
             SegmentRejection{mine, 1, 0, 5, false, std::nullopt, true, true},
             {{4, 1}, {5, 2}},
             1,
             {},
             {}},
        Case{"another recording is ignored",
             SegmentRejection{QStringLiteral("rec-2"), 4, 1, 6, true, true, true, true},
             {{1, 0}, {4, 1}, {5, 2}},
             0,
             {u"chunk queue: ignoring rejection for rec-2 (seg=4 chunk=1) — this sender is rec-1"_s},
             {}},
        Case{"an outside id with placeholders stays verbatim",
             SegmentRejection{QStringLiteral("rec-%2%4"), 4, 1, 6, true, true, true, true},
             {{1, 0}, {4, 1}, {5, 2}},
             0,
             {u"chunk queue: ignoring rejection for rec-%2%4 (seg=4 chunk=1) — this sender is rec-1"_s},
             {}},
        Case{"without the server's segment nothing is re-addressed or stranded",
             SegmentRejection{mine, 5, 2, 0, false, std::nullopt, true, false},
             {{1, 0}, {4, 1}, {5, 2}},
             0,
             {u"⚠ segment mismatch without a whole server_current_segment, chunk_num and segment_number — keeping the "_s
              u"queue as it is"_s},
             {}},
        Case{"without a whole chunk address nothing is deleted",
             SegmentRejection{mine, 0, 0, 6, true, true, false, true},
             {{1, 0}, {4, 1}, {5, 2}},
             0,
             {u"⚠ segment mismatch without a whole server_current_segment, chunk_num and segment_number — keeping the "_s
              u"queue as it is"_s},
             {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        queue->deleteRecording(u"rec-1"_s);
        logs.clear();
        transport->sent.clear();
        store(1, 0);
        store(4, 1);
        store(5, 2);
        auto sender = makeSender();
        // Unlike the delete after an ack, the changes made here are in the queue when the call
        // returns, so no event loop turn follows.
        sender->handleRejection(c.rejection);
        EXPECT_EQ(pending(), c.pendingAfter);
        EXPECT_EQ(queue->strandedChunkCount(u"rec-1"_s), c.strandedAfter);
        // The sender keeps its own count of stranded chunks, which has to agree with the rows.
        EXPECT_EQ(sender->strandedChunkCount(), c.strandedAfter);
        EXPECT_EQ(logs, c.logLines);
        EXPECT_EQ(transport->addresses(), c.sent);
    }
}

TEST_F(DurableChunkSenderTest, AChunkItStreamedThatTheServerFinalizedWithoutGoesAgainInTheServersSegment)
{
    // Chunk 0 of segment 0 was left by an earlier run; this sender streams
    // chunks 0 and 1 of segment 3 and chunks 2 and 3 of segment 4, where
    // the server acknowledged chunk 2.
    store(0, 0, "left");
    auto sender = makeSender();
    sender->emitChunk(u"rec-1"_s, 0, 3, 1000, "head+zero");
    sender->emitChunk(u"rec-1"_s, 1, 3, 1000, "one");
    sender->emitChunk(u"rec-1"_s, 2, 4, 1000, "two");
    sender->emitChunk(u"rec-1"_s, 3, 4, 1000, "three");
    // Marks segment 4 as one where the server acknowledged a chunk of this sender. The first case
    // below depends on it.
    sender->handleAck(ack(4, 2));
    transport->sent.clear();

    struct Case {
        const char* label;
        SegmentRejection rejection;
        bool resends;
    };
    const std::optional<QString> mine = QStringLiteral("rec-1");
    // A resend needs a chunk this sender streamed, a finalized segment and a server on a later
    // one. If stored is true, it also matters whether the server acknowledged anything of this
    // sender's in that segment: for 4 it did, so chunk 3 is not sent again; for 3 it did not, so
    // the stored bytes are not taken as proof that this chunk arrived. A missing recording id
    // counts as this recording's. Later steps pick cases 5, 6 and 7 by index, so new rows belong
    // at the end.
    const std::array cases{
        Case{"stored in a segment where the server acknowledged this sender's chunks",
             SegmentRejection{mine, 4, 3, 5, true, true, true, true}, false},
        Case{"not finalized", SegmentRejection{mine, 3, 0, 5, false, false, true, true}, false},
        Case{"the client ahead", SegmentRejection{mine, 4, 3, 3, true, false, true, true}, false},
        Case{"the server on the chunk's segment", SegmentRejection{mine, 3, 0, 3, true, false, true, true}, false},
        Case{"another recording", SegmentRejection{QStringLiteral("rec-2"), 3, 0, 5, true, false, true, true}, false},
        Case{"left by an earlier run", SegmentRejection{mine, 0, 0, 5, true, false, true, true}, false},
        Case{"streamed by this sender", SegmentRejection{mine, 3, 0, 5, true, false, true, true}, true},
        Case{"stored absent", SegmentRejection{std::nullopt, 3, 1, 5, true, std::nullopt, true, true}, true},
        Case{"the same bytes stored in a segment none of this sender's reached",
             SegmentRejection{mine, 3, 0, 5, true, true, true, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(sender->resendsInServerSegment(c.rejection), c.resends);
    }

    sender->handleRejection(cases[6].rejection);
    sender->handleRejection(cases[7].rejection);
    // Chunks 0 and 1 moved from segment 3 to 5 with their numbers kept. Chunk 2 was acknowledged,
    // chunk 3 was not touched by a rejection, and the one from the earlier run still waits in
    // segment 0.
    EXPECT_EQ(pending(), (Addresses{{0, 0}, {4, 3}, {5, 0}, {5, 1}}));
    EXPECT_EQ(queue->strandedChunkCount(u"rec-1"_s), 0);
    ASSERT_EQ(transport->addresses(), (Addresses{{5, 0}, {5, 1}}));
    // The audio goes out as it was first emitted; just the segment has changed.
    EXPECT_EQ(transport->sent[0].audio, QByteArray("head+zero"));
    EXPECT_EQ(transport->sent[1].audio, QByteArray("one"));
    EXPECT_EQ(logs.filter(u"re-sent in segment 5"_s),
              (QStringList{u"chunk queue: chunk seg=3 chunk=0 refused — segment finalized server-side without it, re-sent in "_s
                           u"segment 5"_s,
                           u"chunk queue: chunk seg=3 chunk=1 refused — segment finalized server-side without it, re-sent in "_s
                           u"segment 5"_s}));
    // Moved, the chunk is still this sender's: refused in its new segment
    // too, it follows the server again; once acknowledged, it is not.
    EXPECT_TRUE(sender->resendsInServerSegment(SegmentRejection{mine, 5, 0, 6, true, false, true, true}));
    // With the ack the sender stops treating the chunk as its own to resend, so the same rejection
    // now gives the opposite answer.
    sender->handleAck(ack(5, 0));
    EXPECT_FALSE(sender->resendsInServerSegment(SegmentRejection{mine, 5, 0, 6, true, false, true, true}));
    // The chunk an earlier run left is stranded, as before.
    sender->handleRejection(cases[5].rejection);
    EXPECT_EQ(queue->strandedChunkCount(u"rec-1"_s), 1);
}

TEST_F(DurableChunkSenderTest, DrainWaitsForAcknowledgementsUntilItsDeadline)
{
    auto sender = makeSender();
    // With nothing outstanding the drain finishes without the clock moving.
    EXPECT_EQ(runTask(sender->drain(10)), (DrainReport{true, 0, 0}));

    for (int i = 0; i < 10; ++i)
        store(0, i);
    auto drain = sender->drain(10);
    // Wait until the drain has set its alarm on the clock; time advanced before that would not
    // count towards its deadline.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() == 1; }));
    for (int i = 0; i < 6; ++i)
        sender->handleAck(ack(0, i));
    // Together with the 100 ms below this makes exactly the ten seconds, so the drain must still
    // be open here.
    clock.advance(9900ms);
    EXPECT_FALSE(drain.isReady());
    clock.advance(100ms);
    EXPECT_EQ(runTask(std::move(drain)), (DrainReport{false, 4, 6}));

    // Acks arriving during the drain end it as soon as the queue is empty.
    auto second = sender->drain(10);
    for (int i = 6; i < 10; ++i)
        sender->handleAck(ack(0, i));
    clock.advance(100ms);
    // Four, not ten: the report counts what was delivered during this drain and not during the one
    // before.
    EXPECT_EQ(runTask(std::move(second)), (DrainReport{true, 0, 4}));
}

TEST_F(DurableChunkSenderTest, AcksOfOneEventLoopTurnAreDeletedTogetherAndNeverResent)
{
    for (int i = 0; i < 5; ++i)
        store(0, i);
    auto sender = makeSender();
    int commits = 0;
    // Attached after the rows are stored, so the counter sees just the commits that the acks
    // cause.
    countCommits(queue->connection(), commits);

    // The acks of one turn wait for its end and go in one transaction.
    for (int i = 0; i < 5; ++i)
        sender->handleAck(ack(0, i));
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(pending().size(), 5u);
    QCoreApplication::processEvents();
    EXPECT_EQ(commits, 1);
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(sender->queuedChunkCount(), 0);
    EXPECT_EQ(sender->pendingBytes(), 0);

    // Whatever the sender reads next sees the waiting deletes done first, so
    // an acknowledged chunk is never replayed; so does a sender let go.
    for (int i = 5; i < 8; ++i)
        store(0, i);
    sender->handleAck(ack(0, 5));
    sender->handleAck(ack(0, 6));
    transport->sent.clear();
    // No event loop turn lies between the acks and this call, so the replay itself has to carry
    // out the waiting deletes before it reads the queue.
    sender->replayAfterConnect();
    EXPECT_EQ(transport->addresses(), (Addresses{{0, 7}}));
    sender->handleAck(ack(0, 7));
    // The destructor does the waiting delete, or the chunk would be replayed by the next sender.
    sender.reset();
    EXPECT_TRUE(pending().empty());
    // Runs whatever was still posted for the end of the turn, which must not reach the sender that
    // is gone.
    QCoreApplication::processEvents();
}

TEST_F(DurableChunkSenderTest, WhileMoreAcksAreDueTheirDeletesWaitForAFullBatchOrTheDelay)
{
    auto sender = makeSender();
    constexpr int sent = 300;
    // Enough chunks that ten acks, and then a full batch, still leave others due. That is what
    // keeps the deletes waiting beyond the end of the turn.
    for (int i = 0; i < sent; ++i)
        sender->emitChunk(u"rec-1"_s, i, 0, 1000, "abcd");
    int commits = 0;
    countCommits(queue->connection(), commits);

    // The delay runs from the first ack that waits.
    for (int i = 0; i < 10; ++i)
        sender->handleAck(ack(0, i));
    QCoreApplication::processEvents();
    // One millisecond short of the delay, counted from the first of the ten acks; the turn ending
    // does not release them.
    clock.advance(DurableChunkSender::ackedDeleteDelay - 1ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(commits, 0);
    // The count follows the rows, so acknowledged chunks stay in it until their delete has been
    // committed.
    EXPECT_EQ(sender->queuedChunkCount(), sent);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return commits == 1; }));
    EXPECT_EQ(pending().size(), std::size_t(sent - 10));
    EXPECT_EQ(sender->queuedChunkCount(), sent - 10);

    // A full batch goes at once.
    const int fullBatchEnd = 10 + int(DurableChunkSender::ackedDeleteBatch);
    for (int i = 10; i < fullBatchEnd; ++i)
        sender->handleAck(ack(0, i));
    // Checked without a turn or any clock movement in between: reaching the batch size is enough
    // on its own.
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(pending().size(), std::size_t(sent - fullBatchEnd));

    // The ack of the last chunk due lets the batch go at the end of its turn,
    // and its delay no longer runs.
    for (int i = fullBatchEnd; i < sent; ++i)
        sender->handleAck(ack(0, i));
    EXPECT_EQ(commits, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(commits, 3);
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(sender->queuedChunkCount(), 0);
    EXPECT_EQ(sender->pendingBytes(), 0);
    EXPECT_TRUE(waitUntil([&] { return clock.pendingAlarms() == 0; }));

    // A chunk stored before the end of the turn takes the waiting delete
    // into its own commit.
    sender->emitChunk(u"rec-1"_s, sent, 0, 1000, "abcd");
    sender->handleAck(ack(0, sent));
    const int before = commits;
    sender->emitChunk(u"rec-1"_s, sent + 1, 0, 1000, "abcd");
    // A single commit both removes the acknowledged chunk and adds the new one; two would mean
    // that the delete went separately.
    EXPECT_EQ(commits, before + 1);
    EXPECT_EQ(pending(), (Addresses{{0, sent + 1}}));
    EXPECT_EQ(sender->queuedChunkCount(), 1);
    QCoreApplication::processEvents();
    // Neither the end of the turn nor the delay may bring another commit, as the delete has
    // already been done.
    clock.advance(DurableChunkSender::ackedDeleteDelay);
    QCoreApplication::processEvents();
    EXPECT_EQ(commits, before + 1);
}

TEST_F(DurableChunkSenderTest, ALiveRecordingsAcksRideInItsNextStoreOrGoOnceThatIsOverdue)
{
    auto sender = makeSender();
    int commits = 0;
    countCommits(queue->connection(), commits);

    // One chunk a second, each acked a moment after it went out.
    sender->emitChunk(u"rec-1"_s, 0, 0, 1000, "abcd");
    clock.advance(1s);
    sender->emitChunk(u"rec-1"_s, 1, 0, 1000, "abcd");
    clock.advance(50ms);
    // Both chunks are acknowledged and no further ack is due, yet the turn ending commits nothing:
    // the two commits so far are the two stores.
    sender->handleAck(ack(0, 0));
    sender->handleAck(ack(0, 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(pending().size(), 2u);

    // Adds up with the 50 ms above to one second after the last store, when the next chunk of a
    // live recording comes.
    clock.advance(950ms);
    sender->emitChunk(u"rec-1"_s, 2, 0, 1000, "abcd");
    // The third commit carries the new row and both deletes, so a steady recording costs one
    // commit a chunk.
    EXPECT_EQ(commits, 3);
    EXPECT_EQ(pending(), (Addresses{{0, 2}}));
    EXPECT_EQ(sender->queuedChunkCount(), 1);
    EXPECT_EQ(sender->pendingBytes(), 4);

    // The recording stops: the last delete waits until the next store would
    // be half a second late, then goes alone.
    sender->handleAck(ack(0, 2));
    QCoreApplication::processEvents();
    // The chunk lasts 1000 ms and half a second is allowed on top, so the delete is due at 1500
    // ms; this stops one short.
    clock.advance(1499ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(commits, 3);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return commits == 4; }));
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(sender->queuedChunkCount(), 0);
    EXPECT_EQ(sender->pendingBytes(), 0);
    EXPECT_EQ(transport->addresses(), (Addresses{{0, 0}, {0, 1}, {0, 2}}));
}

TEST_F(DurableChunkSenderTest, ADrainDoesNotWaitForABacklogItCannotRead)
{
    for (int i = 0; i < 3; ++i)
        store(0, i);
    auto sender = makeSender();
    // With the column renamed, reading the chunks fails while the connection and the rows stay
    // intact. That gives a backlog that is known to exist but cannot be loaded.
    queue->connection().execute(u"ALTER TABLE queued_chunks RENAME COLUMN mime_type TO mime_hidden"_s);
    sender->replayAfterConnect();
    EXPECT_TRUE(sender->backlogUnreadable());
    EXPECT_TRUE(transport->sent.empty());
    // Nothing was sent, so no ack can come: the drain ends without waiting.
    auto drain = sender->drain(10);
    ASSERT_TRUE(drain.isReady());
    // The three rows are still reported as outstanding, so the caller can tell this from an
    // emptied queue.
    EXPECT_EQ(runTask(std::move(drain)), (DrainReport{false, 3, 0}));

    queue->connection().execute(u"ALTER TABLE queued_chunks RENAME COLUMN mime_hidden TO mime_type"_s);
    // A replay that can read the queue clears the flag and starts with its probe as usual.
    sender->replayAfterConnect();
    EXPECT_FALSE(sender->backlogUnreadable());
    EXPECT_EQ(transport->addresses(), (Addresses{{0, 0}}));
}

TEST_F(DurableChunkSenderTest, ACancelledDrainStillEndsOnlyByItsConditions)
{
    store(0, 0);
    auto sender = makeSender();
    CancellationToken token;
    auto drain = sender->drain(1, token);
    // Cancelled before any time has passed. A wait tied to this token would return at once, and
    // the drain would then spin or end early.
    token.cancel();
    // No busy loop: it keeps waiting on the clock until the deadline.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() == 1; }));
    EXPECT_FALSE(drain.isReady());
    clock.advance(1s);
    // The result is that of an expired deadline, with the chunk still outstanding; the
    // cancellation does not show in it.
    EXPECT_EQ(runTask(std::move(drain)), (DrainReport{false, 1, 0}));
}

TEST_F(DurableChunkSenderTest, MarksStatusResumeMarkerAndTidiesTheRow)
{
    auto sender = makeSender();
    // The recording has no row until its first chunk is stored, so there is nothing to mark; this
    // is no error and writes no line.
    sender->markPendingFinalize(QStringLiteral("notes"));
    EXPECT_TRUE(queue->recordings().isEmpty());
    EXPECT_TRUE(logs.isEmpty());

    sender->emitChunk(u"rec-1"_s, 0, 0, 1000, "a");
    sender->setResumePending(true);
    ASSERT_EQ(queue->recordings().size(), 1);
    EXPECT_EQ(queue->recordings()[0].status, QueuedRecordingStatus::active);
    EXPECT_EQ(queue->recordings()[0].userNotes, std::nullopt);
    EXPECT_TRUE(queue->recordings()[0].resumePending);
    // The notes hold a character outside ASCII, which has to come back from the database
    // unchanged.
    sender->markPendingFinalize(QStringLiteral("mine ✓"));
    EXPECT_EQ(queue->recordings()[0].status, QueuedRecordingStatus::pendingFinalize);
    EXPECT_EQ(queue->recordings()[0].userNotes, std::optional<QString>(u"mine ✓"_s));

    // Has no effect while a chunk is stored, so the row stays until the audio is delivered.
    sender->removeRecordingIfEmpty();
    EXPECT_EQ(queue->recordings().size(), 1);
    sender->handleAck(ack(0, 0));
    // Comes right after the ack without a turn between them: the waiting delete has to be done
    // first, or the recording would not count as empty.
    sender->removeRecordingIfEmpty();
    EXPECT_TRUE(queue->recordings().isEmpty());
    EXPECT_TRUE(logs.isEmpty());
}

TEST_F(DurableChunkSenderTest, QueueFailuresAreLoggedAndNeverEscape)
{
    store(0, 0, "xyz");
    store(0, 1, "xyz");
    auto sender = makeSender();
    // Makes each queue operation below fail with the same error, so the log lines can be compared
    // whole. The two chunks stored before are in the sender's counts by now.
    queue->close();
    const QString closed = SQLCipherConnectionError::closed().description();

    sender->emitChunk(u"rec-1"_s, 2, 0, 1000, "live");
    sender->replayAfterConnect();
    sender->handleAck(ack(0, 0));
    // Finalized without the chunk, which this sender did not stream itself, so it tries to strand
    // it. The next rejection has segment 3 above the server's 1 and tries to move the tail
    // instead.
    sender->handleRejection(SegmentRejection{QStringLiteral("rec-1"), 0, 1, 0, true, false, true, true});
    sender->handleRejection(SegmentRejection{QStringLiteral("rec-1"), 3, 1, 1, false, std::nullopt, true, true});
    sender->markPendingFinalize(std::nullopt);
    sender->setResumePending(true);
    sender->removeRecordingIfEmpty();
    // With a deadline of zero the drain ends without the clock being advanced.
    const DrainReport report = runTask(sender->drain(0));

    EXPECT_EQ(logs, (QStringList{
                        u"⚠ durability degraded: could not persist chunk seg=0 chunk=2 (4 B): "_s + closed,
                        u"⚠ durability degraded: holding 1 chunk (1 s) in memory until the queue or the server takes them"_s,
                        u"⚠ durability degraded: could not read the queue for replay: "_s + closed,
                        u"chunk queue: replaying 1 chunk held in memory after connect"_s,
                        u"⚠ durability degraded: could not delete acked chunk seg=0 chunk=0: "_s + closed,
                        u"⚠ durability degraded: could not strand chunk 1 (server segment 0): "_s + closed,
                        u"⚠ durability degraded: could not re-address the tail onto server segment 1: "_s + closed,
                        u"⚠ durability degraded: could not mark recording pending_finalize: "_s + closed,
                        u"⚠ could not record the undelivered-resume marker for rec-1: "_s + closed,
                        u"⚠ could not tidy the queued recording row for rec-1: "_s + closed,
                    }));
    // The unstored live chunk still streamed, and again from memory at the
    // replay; the counts kept their last values, and the held chunk counts
    // as outstanding.
    EXPECT_EQ(transport->addresses(), (Addresses{{0, 2}, {0, 2}}));
    EXPECT_EQ(sender->droppedChunkCount(), 1);
    EXPECT_EQ(sender->queuedChunkCount(), 2);
    EXPECT_EQ(sender->heldChunkCount(), 1);
    // Three outstanding: the two rows last counted and the one chunk held in memory.
    EXPECT_EQ(report, (DrainReport{false, 3, 0}));
    // A queue that fails for another cause than space is no full disk.
    EXPECT_TRUE(sender->storeFailing());
    EXPECT_FALSE(sender->diskFull());
}

TEST_F(DurableChunkSenderTest, AChunkTheQueueCannotStoreWaitsInMemoryUntilTheQueueTakesIt)
{
    transport->connected = false;
    auto sender = makeSender();
    QList<bool> failing;
    // The first callback is told when storing starts or stops failing, the second when the memory
    // hold is full.
    sender->setStoreWatch([&](bool f) { failing << f; }, [] {});
    const QByteArray audio(6000, 'a');
    // Stored while there is still room, so the hold starts behind a chunk that is already in the
    // queue.
    sender->emitChunk(u"rec-1"_s, 0, 0, 1000, audio);
    fillDisk();
    for (int i = 1; i < 4; ++i)
        sender->emitChunk(u"rec-1"_s, i, 0, 1000, audio);
    EXPECT_EQ(pending(), (Addresses{{0, 0}}));
    EXPECT_EQ(sender->heldChunkCount(), 3);
    EXPECT_TRUE(sender->storeFailing());
    EXPECT_TRUE(sender->diskFull());
    // Three chunks fail, but the watcher hears of the change and not of each failure.
    EXPECT_EQ(failing, QList<bool>{true});
    // One line for each chunk the queue did not take, with the disk's error.
    const QStringList notPersisted = logs.filter(u"could not persist chunk"_s);
    ASSERT_EQ(notPersisted.size(), 3) << logs.join(u'\n').toStdString();
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Comparing the part after the closing bracket checks that the later chunks report the
        // same error as the first, without fixing its exact text here.
        EXPECT_TRUE(notPersisted[i - 1].startsWith(u"⚠ durability degraded: could not persist chunk seg=0 chunk=%1 (6000 B): "_s.arg(i)));
        EXPECT_EQ(notPersisted[i - 1].section(u"): "_s, 1), notPersisted[0].section(u"): "_s, 1));
    }
    EXPECT_TRUE(notPersisted[0].contains(u"full"_s, Qt::CaseInsensitive)) << notPersisted[0].toStdString();
    EXPECT_TRUE(logs.contains(u"⚠ durability degraded: holding 1 chunk (1 s) in memory until the queue or the server takes them"_s));

    // Space returns: what waited goes in first, in its order.
    logs.clear();
    fillDisk(false);
    // A new chunk is what makes the sender try the queue again. The three held ones are written
    // before it, which keeps the rows in recording order.
    sender->emitChunk(u"rec-1"_s, 4, 0, 1000, audio);
    EXPECT_EQ(pending(), (Addresses{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}));
    EXPECT_EQ(sender->heldChunkCount(), 0);
    EXPECT_EQ(sender->queuedChunkCount(), 5);
    EXPECT_FALSE(sender->storeFailing());
    EXPECT_FALSE(sender->diskFull());
    EXPECT_EQ(failing, (QList<bool>{true, false}));
    EXPECT_EQ(logs, QStringList{u"chunk queue: stored 3 chunks held in memory; 0 still held"_s});
    EXPECT_EQ(sender->lostChunkCount(), 0);
    EXPECT_TRUE(transport->sent.empty());
}

// Connected with the disk full, acknowledged chunks are delivered though
// their rows cannot be deleted yet: the drain does not wait for them, a
// replay leaves them out, and their rows go once the disk takes writes again.
TEST_F(DurableChunkSenderTest, AcknowledgedChunksWhoseDeleteTheFullDiskRefusesCountAsDelivered)
{
    // Refuses deletes as well as inserts, which fillDisk does not, and so brings about
    // acknowledged chunks whose rows stay behind.
    FullDisk disk;
    queue = std::make_shared<ChunkQueueDatabase>(dir.filePath(u"full.db"_s), QByteArray(32, '\x42'));
    // Counts the rows in the table itself, since the sender's own counts leave out acknowledged
    // chunks that are still stored.
    const auto rows = [&] {
        return queue->connection()
            .query(u"SELECT COUNT(*) FROM queued_chunks"_s, {}, [](sqlite3_stmt* s) { return sqlite3_column_int64(s, 0); })
            .value(0);
    };
    auto sender = makeSender();
    for (int i = 0; i < 3; ++i)
        sender->emitChunk(u"rec-1"_s, i, 0, 1000, "abcd");
    disk.fill();
    sender->emitChunk(u"rec-1"_s, 3, 0, 1000, "held");
    ASSERT_EQ(sender->heldChunkCount(), 1);

    // The last acks come together, as they do at a stop.
    auto drain = sender->drain(10);
    for (int i = 0; i < 4; ++i)
        sender->handleAck(ack(0, i));
    clock.advance(DurableChunkSender::ackedDeleteDelay);
    ASSERT_TRUE(waitUntil([&] { return drain.isReady(); }));
    // Four delivered: the three stored chunks, although their rows remain, and the one held in
    // memory.
    EXPECT_EQ(runTask(std::move(drain)), (DrainReport{true, 0, 4}));
    EXPECT_FALSE(logs.filter(u"could not delete acked chunk"_s).isEmpty()) << logs.join(u"\n"_s).toStdString();
    EXPECT_TRUE(sender->owesDeletes());
    EXPECT_EQ(sender->queuedChunkCount(), 0);
    EXPECT_EQ(sender->pendingBytes(), 0);
    EXPECT_EQ(sender->heldChunkCount(), 0);
    EXPECT_EQ(rows(), 3);

    transport->sent.clear();
    // The three rows are still in the table, so the sender has to remember that they were
    // acknowledged, or it would send them again.
    sender->replayAfterConnect();
    EXPECT_TRUE(transport->sent.empty());
    EXPECT_EQ(runTask(sender->drain(10)), (DrainReport{true, 0, 0}));
    EXPECT_EQ(rows(), 3);

    disk.fill(false);
    // The drain retries the owed deletes before it reports. It counts none as delivered, as they
    // were counted in the first drain.
    EXPECT_EQ(runTask(sender->drain(10)), (DrainReport{true, 0, 0}));
    EXPECT_FALSE(sender->owesDeletes());
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(logs.contains(u"chunk queue: deleted the acked chunks the disk had refused"_s));
}

TEST_F(DurableChunkSenderTest, HeldChunksGoOutWithTheReplayAndLeaveMemoryWhenAcknowledged)
{
    transport->connected = false;
    auto sender = makeSender();
    const QByteArray audio(6000, 'b');
    // This one is stored; the two after the disk fills are held in memory.
    sender->emitChunk(u"rec-1"_s, 0, 0, 1000, audio);
    fillDisk();
    sender->emitChunk(u"rec-1"_s, 1, 0, 1000, audio);
    sender->emitChunk(u"rec-1"_s, 2, 0, 1000, audio);

    // The network returns before the space: the stored probe, then the rest
    // of the backlog and what memory holds.
    transport->connected = true;
    sender->replayAfterConnect();
    // The one stored chunk is the whole stored backlog, so no verdict is awaited and the held
    // chunks follow at once, in order.
    EXPECT_EQ(transport->addresses(), (Addresses{{0, 0}, {0, 1}, {0, 2}}));
    EXPECT_EQ(sender->replayedChunkTotal(), 3);
    auto drain = sender->drain(10);
    for (int chunk = 0; chunk < 3; ++chunk)
        sender->handleAck(ack(0, chunk));
    clock.advance(DurableChunkSender::ackedDeleteDelay);
    ASSERT_TRUE(waitUntil([&] { return drain.isReady(); }));
    EXPECT_EQ(runTask(std::move(drain)), (DrainReport{true, 0, 3}));
    EXPECT_EQ(sender->heldChunkCount(), 0);
    // The stored row could be deleted although no new page can be written; the held chunks left
    // memory with their acks.
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(sender->lostChunkCount(), 0);
}

TEST_F(DurableChunkSenderTest, AFullMemoryHoldAsksOnceForAPauseAndCountsWhatItCannotKeep)
{
    transport->connected = false;
    auto sender = makeSender();
    int holdFull = 0;
    // The first callback is left empty, so the sender has to cope with a watcher that asks for
    // just one of the two events.
    sender->setStoreWatch({}, [&] { ++holdFull; });
    // With the queue closed no chunk can be stored, so the memory hold fills from the first one.
    queue->close();
    // Three chunks of 200 s fill the ten minutes.
    constexpr std::int64_t longChunk = DurableChunkSender::memoryHoldLimitMs / 3;
    for (int i = 0; i < 3; ++i)
        sender->emitChunk(u"rec-1"_s, i, 0, longChunk, "held");
    // The request comes as the third chunk fills the hold, before any audio is lost, which leaves
    // time to pause.
    EXPECT_EQ(holdFull, 1);
    EXPECT_EQ(sender->lostChunkCount(), 0);
    // Offline, not storable and with no room in the hold, this chunk is gone. It adds its 200 s to
    // the lost duration and does not ask for a pause again.
    sender->emitChunk(u"rec-1"_s, 3, 0, longChunk, "gone");
    EXPECT_EQ(holdFull, 1);
    EXPECT_EQ(sender->heldChunkCount(), 3);
    EXPECT_EQ(sender->lostChunkCount(), 1);
    EXPECT_EQ(sender->lostDurationMs(), longChunk);
    EXPECT_EQ(logs.last(), u"⚠ audio lost: chunk seg=0 chunk=3 could be neither stored, held nor sent — 1 chunk lost so far"_s);

    // Connected, a chunk over the bound still streams and is not counted
    // lost; an ack makes room again.
    transport->connected = true;
    sender->emitChunk(u"rec-1"_s, 4, 0, longChunk, "live");
    EXPECT_EQ(sender->lostChunkCount(), 1);
    // Removes chunk 0 from memory and leaves 1 and 2, which are the two reported when the sender
    // ends: 2 * 200 s = 400 s.
    sender->handleAck(ack(0, 0));
    EXPECT_EQ(sender->heldChunkCount(), 2);

    // What is still held when the sender ends is lost, and said so.
    sender.reset();
    EXPECT_EQ(logs.last(), u"⚠ audio lost: 2 chunks (400 s) held in memory were neither stored nor acknowledged "_s
                           u"when the sender for rec-1 ended"_s);
}

// While the backlog goes out in pages, a live chunk waits for its page; one
// the queue could not store and the full hold could not keep has no page to
// wait for, and streams at once rather than vanish uncounted.
TEST_F(DurableChunkSenderTest, AChunkNeitherStoredNorHeldStreamsAtOnceWhileTheBacklogGoesOutInPages)
{
    constexpr int backlog = 2 * int(DurableChunkSender::replayPageChunks) + 10;
    for (int i = 0; i < backlog; ++i)
        store(0, i);
    auto sender = makeSender();
    sender->replayAfterConnect();
    // The verdict sends the first page at once; the rest needs further turns, so the chunks below
    // arrive in the middle of the paging.
    sender->handleAck(ack(0, 0));
    ASSERT_FALSE(sender->awaitingProbeVerdict()) << "the pages go out";
    // Filled after the backlog is stored, so the pages can still be read while new chunks are
    // refused.
    fillDisk();
    // Three chunks of 200 s fill the hold; the fourth finds it full.
    constexpr std::int64_t longChunk = DurableChunkSender::memoryHoldLimitMs / 3;
    const QByteArray audio(6000, 'a');
    for (int i = 0; i < 4; ++i)
        sender->emitChunk(u"rec-1"_s, backlog + i, 0, longChunk, audio);

    EXPECT_EQ(sender->heldChunkCount(), 3);
    const std::pair<std::int64_t, std::int64_t> unkept{0, backlog + 3};
    // Chunk backlog + 3 overtakes the three before it, which wait in the hold behind the pages. It
    // was sent, so it does not count as lost.
    EXPECT_EQ(transport->addresses().back(), unkept);
    EXPECT_EQ(sender->lostChunkCount(), 0);
    // The held ones still follow the backlog.
    const std::pair<std::int64_t, std::int64_t> lastHeld{0, backlog + 2};
    ASSERT_TRUE(waitUntil([&] { return transport->addresses().back() == lastHeld; }));
}
