/*
 * Runs whole recordings against a scripted back-end and a realtime peer, cuts the connection or
 * fills the chunk queue's disk, and checks that the audio still arrives and the gap is reported
 * truthfully. Chunks wait in the durable queue, or in memory when it cannot store, and are
 * replayed after the reconnect; with a queue the report follows the replay. A state request made
 * on connecting settles pause, resume or teardown. Time is split: clock times spans and drains,
 * socketClock the socket's own reconnection, and waitUntil runs on real time. Tests therefore cut
 * first, move clock by the length of the gap, then reconnect.
 */
#include "OrvaneRecordingCore/CoordinatorRig.h"

#include "OrvaneClient/Realtime/SegmentPump.h"

#include <QNetworkReply>
#include <QSet>

#include <sqlite3.h>

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;

namespace {

// The three paths below spell this id out again, so a change here must be made in all four
// strings.
const QString kInput = QStringLiteral("0123456789abcdef");
const QString kStatePath = QStringLiteral("/api/notes/inputs/0123456789abcdef/state");
const QString kSpanPath = QStringLiteral("/api/notes/inputs/0123456789abcdef/offline-span");
const QString kEnsurePath = QStringLiteral("/api/notes/inputs/0123456789abcdef/ensure-stream-worker");

// Adds the offline steps to the rig: cutting the line, coming back and filling the queue's disk.
// cutConnection() and advanceUntil() can move the manual clock that spans are measured with, while
// reconnect() leaves it alone, so a gap lasts exactly as long as the test advances that clock in
// between.
struct RecordingOfflineSpanTest : CoordinatorRig {
    // Turns the event loop and the manual clock (100 ms a turn) until the
    // condition holds; while hold() is true the clock waits for the peer.
    bool advanceUntil(const std::function<bool()>& condition, const std::function<bool()>& hold = {})
    {
        // Bounds the wait at 3000 turns of 100 ms, 300 s of manual time, so a condition that stays
        // false ends the wait instead of hanging the test.
        for (int turn = 0; turn < 3000; ++turn) {
            // Gives the peer up to 5 s of real time before the clock moves. If hold() is still
            // true after that, the clock moves anyway, so a silent peer cannot block the loop.
            if (hold)
                waitUntil([&] { return condition() || !hold(); }, 5s);
            // The condition is looked at before the clock moves, so on success the clock still
            // shows the moment at which it came true.
            if (waitUntil(condition, 2ms))
                return true;
            clock.advance(100ms);
        }
        // The last turn moves the clock without looking again, so its effect is checked here.
        return condition();
    }

    // Lets the socket try again: its own reconnection waits on the socket
    // clock, a retry after a refused handshake on the scheduler.
    void retryConnection()
    {
        // With an alarm pending, the socket's own wait is skipped by moving its clock. The early
        // return keeps one call from also running the scheduled retries.
        if (socketClock.pendingAlarms() > 0) {
            socketClock.advance(std::chrono::seconds(30));
            return;
        }
        // The list is emptied before its entries run, so a retry that schedules another adds it to
        // the new list and not to the one being walked.
        auto retries = std::exchange(scheduledRetries, {});
        for (auto& retry : retries)
            retry();
    }

    // Cuts the connection at the peer; the socket reports the loss at once.
    void cutConnection()
    {
        realtime().dropConnections();
        // A failed assertion here leaves this helper and not the calling test, which goes on with
        // its next statement.
        ASSERT_TRUE(waitUntil([&] { return !coordinator->socket()->isConnected(); })) << logs.join(u"\n"_s).toStdString();
        ASSERT_TRUE(advanceUntil([&] { return coordinator->offlineSpanStartedAt().has_value(); }))
            << logs.join(u"\n"_s).toStdString();
        EXPECT_FALSE(coordinator->socketConnected());
    }

    // Lets the socket try again until the coordinator hears of a connection.
    // The connect event counts, not the state: a reconciliation that tears
    // the recording down can open and close the connection between two looks.
    bool reconnect()
    {
        bool connected = false;
        const QMetaObject::Connection watch =
            QObject::connect(coordinator.get(), &RecordingCoordinator::socketConnectedChanged, coordinator.get(),
                             [&] { connected = connected || coordinator->socketConnected(); });
        // One attempt may be refused or take longer than its 500 ms, so up to 20 are made, about
        // 10 s of real time, before the caller is told false.
        for (int attempt = 0; attempt < 20 && !connected; ++attempt) {
            retryConnection();
            waitUntil([&] { return connected; }, 500ms);
        }
        // The lambda refers to a local of this call, so the connection must end before the call
        // returns.
        QObject::disconnect(watch);
        return connected;
    }

    // A recording whose offline spans go to the back-end peer, three
    // seconds into it.
    void startReportingToThePeer()
    {
        script(u"GET"_s, kStatePath, 200, QJsonObject{{u"input_id"_s, kInput}, {u"status"_s, u"active"_s}});
        script(u"POST"_s, kSpanPath, 204);
        script(u"POST"_s, kEnsurePath, 204);
        // With the override cleared the report goes out as a POST that requestsTo() can find.
        // Tests that leave the override in place read the report from spans instead.
        coordinator->reportOfflineSpanOverride = nullptr;
        startRecording(kInput);
        feed(3.2);
    }

    // The data folder full, as the queue meets it: no page beyond the file's
    // present size can be written; fillDisk(false) frees the space again.
    void fillDisk(bool full = true)
    {
        // SQLite keeps the page limit per connection, so it has to be set on the queue's own one.
        // The limit stops the file from growing but not the reuse of free pages inside it, which
        // is why some chunks can still be stored on a "full" disk.
        SQLCipherConnection& c = queue->connection();
        const auto pages = c.query(u"PRAGMA page_count"_s, {}, [](sqlite3_stmt* s) { return sqlite3_column_int64(s, 0); });
        const qint64 limit = full ? pages.value(0) : 1'073'741'823;
        c.query(u"PRAGMA max_page_count = "_s + QString::number(limit), {}, [](sqlite3_stmt*) { return 0; });
    }

    // The peer records a request's body as text. Text that is not JSON comes out as an empty
    // object, so a malformed report shows up as missing keys.
    static QJsonObject bodyOf(const QJsonValue& request)
    {
        return QJsonDocument::fromJson(request.toObject().value(u"body"_s).toString().toUtf8()).object();
    }
};

TEST_F(RecordingOfflineSpanTest, ATwentySecondCutIsStoredReplayedAndReportedWithEveryChunkDelivered)
{
    startReportingToThePeer();
    // The cut must start from an empty queue, so that whatever is pending later can be counted as
    // stored during the cut.
    ASSERT_TRUE(waitUntil([&] { return coordinator->chunkCount() >= 3 && !chunksPending(); }));
    const qint64 chunksBeforeCut = coordinator->chunkCount();

    cutConnection();
    // The clock has not moved since the span was seen to open, so the current time and the span's
    // start must agree to the millisecond.
    const QDateTime cutAt = SystemClock::toDateTime(clock.now());
    ASSERT_EQ(*coordinator->offlineSpanStartedAt(), cutAt);
    // The server refuses the first attempt to come back.
    realtime().refuseHandshakes({{u"mode"_s, u"refuse"_s}, {u"message"_s, u"offline"_s}, {u"times"_s, 1}});
    // Called directly and not through reconnect(), which would go on trying until it got past the
    // refusal.
    retryConnection();
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& h : realtime().handshakes())
            if (h.toObject().value(u"refused"_s).toBool())
                return true;
        return false;
    }));
    ASSERT_FALSE(coordinator->socketConnected());

    // Twenty seconds of audio while offline, the watchdog ticking through them.
    for (int halfSecond = 0; halfSecond < 40; ++halfSecond) {
        clock.advance(500ms);
        // Two steps of 500 ms go by for each second of sound, so the 40 steps bring 20 feeds and
        // the chunks keep pace with the clock.
        if (halfSecond % 2 == 1)
            feed(1.0);
        QCoreApplication::processEvents();
    }
    // Capture goes on without the network, and its chunks keep the heartbeat fresh, so being
    // offline must not read as a stall.
    EXPECT_FALSE(coordinator->captureStalled());
    EXPECT_TRUE(coordinator->offlineSpanStartedAt().has_value());
    ASSERT_TRUE(waitUntil([&] { return coordinator->chunkCount() == qint64(capture().mediaSegments().size()); }));
    const qint64 storedDuringCut = coordinator->chunkCount() - chunksBeforeCut;
    // Twenty seconds of sound give about twenty chunks; the bound allows one less for where the
    // chunk borders fall.
    EXPECT_GE(storedDuringCut, 19);
    // The sender's count and the store's must both equal the chunks made since the cut: none was
    // acknowledged while offline, and none failed to be stored.
    EXPECT_EQ(chunkSender()->queuedChunkCount(), storedDuringCut);
    EXPECT_EQ(queue->pendingChunkCount(kInput), storedDuringCut);

    ASSERT_TRUE(reconnect()) << logs.join(u"\n"_s).toStdString();
    const QDateTime backAt = SystemClock::toDateTime(clock.now());
    ASSERT_TRUE(advanceUntil([&] { return !requestsTo(u"POST"_s, kSpanPath).isEmpty(); }, [&] { return chunksPending(); }))
        << logs.join(u"\n"_s).toStdString();

    const QJsonArray reports = requestsTo(u"POST"_s, kSpanPath);
    ASSERT_EQ(reports.size(), 1);
    const QJsonObject body = bodyOf(reports[0]);
    // QJsonObject returns its keys sorted, hence the alphabetical list. Comparing the whole list
    // also rules out extra keys such as chunks_lost.
    EXPECT_EQ(body.keys(),
              (QStringList{u"chunks_buffered"_s, u"chunks_replayed"_s, u"offline_duration_ms"_s, u"offline_ended_at"_s,
                           u"offline_started_at"_s, u"outcome"_s, u"replay_duration_ms"_s, u"trigger"_s}));
    EXPECT_EQ(body.value(u"offline_started_at"_s).toString(), OfflineSpanBody::formatTimestamp(cutAt));
    EXPECT_EQ(body.value(u"offline_ended_at"_s).toString(), OfflineSpanBody::formatTimestamp(backAt));
    // Exactly the 40 steps of 500 ms: the refused attempt and the reconnect move socketClock or
    // run scheduled retries, not the clock that spans are timed with.
    EXPECT_EQ(body.value(u"offline_duration_ms"_s).toInteger(), 20'000);
    EXPECT_EQ(body.value(u"outcome"_s).toString(), u"replayed"_s);
    EXPECT_EQ(body.value(u"trigger"_s).toString(), u"socket_disconnect"_s);
    EXPECT_EQ(body.value(u"chunks_buffered"_s).toInteger(), storedDuringCut);
    EXPECT_EQ(body.value(u"chunks_replayed"_s).toInteger(), storedDuringCut);
    // The replay began at the connect, and the clock stood still while the
    // backlog waited for its acks: it ends at the drain's first look after
    // the last ack, one turn of the clock at most.
    EXPECT_LE(body.value(u"replay_duration_ms"_s).toInteger(), 100);
    EXPECT_TRUE(logsContaining(u"offline span reported with the queue still draining"_s).isEmpty());
    EXPECT_FALSE(coordinator->offlineSpanReplayInFlight());

    // Each connect's reconciliation found the input active on the server.
    EXPECT_TRUE(waitUntil([&] { return requestsTo(u"POST"_s, kEnsurePath).size() == 2; }));
    // One line comes from the first connect and one from the reconnect.
    EXPECT_EQ(
        logsContaining(u"socket reconnected — REST says input "_s + kInput + u" status=active; local isPaused=false"_s).size(),
        2);

    feed(1.2);
    drive(coordinator->stop(), [&] { return chunksPending(); });
    // A set, because a replay may deliver a chunk the server already had. The check is for gaps,
    // not for repeats.
    QSet<qint64> numbers;
    for (const auto& chunk : receivedChunks())
        numbers.insert(chunk.chunk);
    ASSERT_FALSE(numbers.isEmpty());
    const qint64 highest = *std::max_element(numbers.begin(), numbers.end());
    // Chunks are numbered from 0, so 24 recorded segments would mean a highest number of 23. This
    // catches a lost last chunk, which the loop below cannot see.
    EXPECT_EQ(highest + 1, qint64(capture().mediaSegments().size()));
    for (qint64 n = 0; n <= highest; ++n)
        EXPECT_TRUE(numbers.contains(n)) << "chunk " << n << " never reached the server";
    EXPECT_EQ(queue->pendingChunkCount(kInput), 0);
}

// Whether the space comes back before the network does.
struct RecordingFullDiskTest : RecordingOfflineSpanTest, ::testing::WithParamInterface<bool> {};

// Runs in both orders, space freed before the reconnect and reconnect before the space is freed.
// Either way, what the store refuses has to stay in memory until it is stored or delivered.
TEST_P(RecordingFullDiskTest, AFullDiskDuringACutHoldsTheAudioInMemoryAndDeliversEveryChunk)
{
    const struct {
        bool spaceFirst;
    } c{GetParam()};
    {
        startReportingToThePeer();
        ASSERT_TRUE(waitUntil([&] { return coordinator->chunkCount() >= 3 && !chunksPending(); }));
        const qint64 chunksBeforeCut = coordinator->chunkCount();
        // Counts changes in both directions, so one failure that begins and ends makes two.
        int warnings = 0;
        const QMetaObject::Connection watch = QObject::connect(
            coordinator.get(), &RecordingCoordinator::storageFailingChanged, coordinator.get(), [&] { ++warnings; });

        cutConnection();
        fillDisk();
        for (int second = 0; second < 15; ++second) {
            clock.advance(1s);
            feed(1.0);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(waitUntil([&] { return coordinator->chunkCount() == qint64(capture().mediaSegments().size()); }));
        const qint64 heldDuringCut = coordinator->chunkCount() - chunksBeforeCut;
        EXPECT_GE(heldDuringCut, 14);
        // The first chunks took the pages the acked ones left free; the
        // rest could not be stored and wait in memory, and the user is told.
        EXPECT_GE(chunkSender()->heldChunkCount(), 10);
        // A chunk waits either in the queue or in memory, so the two counts must add up to the
        // chunks made since the cut. A smaller sum would mean dropped audio, a larger one a chunk
        // kept twice.
        EXPECT_EQ(queue->pendingChunkCount(kInput) + chunkSender()->heldChunkCount(), heldDuringCut);
        EXPECT_TRUE(coordinator->storageFailing());
        EXPECT_FALSE(coordinator->isPaused());

        if (c.spaceFirst) {
            fillDisk(false);
            // Another second of sound brings one more chunk. The held ones go into the store along
            // with it, which gives the + 1 in the pending count below.
            feed(1.0);
            ASSERT_TRUE(waitUntil([&] { return chunkSender()->heldChunkCount() == 0; }));
            EXPECT_FALSE(coordinator->storageFailing());
            EXPECT_EQ(queue->pendingChunkCount(kInput), heldDuringCut + 1);
            EXPECT_EQ(chunkSender()->heldChunkCount(), 0);
        }
        ASSERT_TRUE(reconnect()) << logs.join(u"\n"_s).toStdString();
        ASSERT_TRUE(advanceUntil([&] { return !requestsTo(u"POST"_s, kSpanPath).isEmpty(); }, [&] { return chunksPending(); }))
            << logs.join(u"\n"_s).toStdString();
        const QJsonObject body = bodyOf(requestsTo(u"POST"_s, kSpanPath).at(0));
        EXPECT_EQ(body.value(u"outcome"_s).toString(), u"replayed"_s);
        EXPECT_EQ(body.value(u"chunks_replayed"_s).toInteger(), body.value(u"chunks_buffered"_s).toInteger());
        // Not an equality, because the order that frees space first adds a chunk after
        // heldDuringCut was taken.
        EXPECT_GE(body.value(u"chunks_buffered"_s).toInteger(), heldDuringCut);
        EXPECT_FALSE(body.contains(u"chunks_lost"_s));
        if (!c.spaceFirst) {
            // Delivered from memory; the stores still fail until space returns.
            EXPECT_TRUE(waitUntil([&] { return chunkSender()->heldChunkCount() == 0; }));
            EXPECT_TRUE(coordinator->storageFailing());
            fillDisk(false);
            // Memory is empty by now, so a new chunk gives the queue a store that can succeed and
            // end the warning.
            feed(1.0);
            ASSERT_TRUE(waitUntil([&] { return !coordinator->storageFailing(); }));
        }

        feed(1.2);
        drive(coordinator->stop(), [&] { return chunksPending(); });
        // The lambda refers to the local counter, while the coordinator belongs to the fixture and
        // outlives the test body.
        QObject::disconnect(watch);
        EXPECT_EQ(warnings, 2) << "the warning came once and went once";
        QSet<qint64> numbers;
        for (const auto& chunk : receivedChunks())
            numbers.insert(chunk.chunk);
        // Counts up to what was recorded and not up to what arrived, so missing chunks at the end
        // are noticed too.
        const qint64 recorded = qint64(capture().mediaSegments().size());
        for (qint64 n = 0; n < recorded; ++n)
            EXPECT_TRUE(numbers.contains(n)) << "chunk " << n << " never reached the server";
        EXPECT_EQ(queue->pendingChunkCount(kInput), 0);
        EXPECT_TRUE(logsContaining(u"audio lost"_s).isEmpty()) << logs.join(u"\n"_s).toStdString();
        EXPECT_FALSE(coordinator->lastStatus().contains(u"tapt"_s)) << coordinator->lastStatus().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(SpaceOrNetworkFirst, RecordingFullDiskTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // GoogleTest appends these to the test name, so they must differ from
                             // each other and hold no spaces or dashes.
                             return std::string(info.param ? "SpaceReturnsFirst" : "NetworkReturnsFirst");
                         });

// Filling the memory for real would take ten minutes of sound, so the test calls the handler
// itself. It keeps two flags apart: storageFailing tells of the store, storagePausedFull of the
// pause that followed, and the user's resume clears only the second.
TEST_F(RecordingOfflineSpanTest, AFullMemoryHoldPausesTheRecordingUntilTheUserResumes)
{
    startRecording(kInput);
    feed(1.2);
    cutConnection();
    fillDisk();
    feed(2.0);
    ASSERT_TRUE(waitUntil([&] { return coordinator->storageFailing(); }));
    // A failing store alone does not pause the recording; that takes a full memory.
    EXPECT_FALSE(coordinator->storagePausedFull());

    // What the sender asks for once its ten minutes of memory are taken.
    coordinator->handleMemoryHoldFull();
    EXPECT_TRUE(coordinator->isPaused());
    EXPECT_TRUE(coordinator->storagePausedFull());
    EXPECT_EQ(logsContaining(u"⚠ paused: the chunk queue cannot store and the server cannot take the audio"_s).size(), 1);

    // Resuming is the user's word; the stores may still fail.
    ASSERT_EQ(coordinator->setPaused(false).kind, RecordingActionOutcome::Kind::ok);
    EXPECT_FALSE(coordinator->storagePausedFull());
    EXPECT_TRUE(coordinator->storageFailing());
    fillDisk(false);
}

// Paused for a full disk while offline, the message asks to free space or
// come back online and then continue: freeing space secures what memory
// held, the network's return delivers it, and neither continues the
// recording by itself.
TEST_F(RecordingOfflineSpanTest, SpaceFreedWhilePausedOfflineIsNoticedAndOnlyTheUserContinues)
{
    startReportingToThePeer();
    ASSERT_TRUE(waitUntil([&] { return coordinator->chunkCount() >= 3 && !chunksPending(); }));
    cutConnection();
    fillDisk();
    // The first chunks take the pages the acknowledged ones left free.
    for (int second = 0; second < 15; ++second) {
        clock.advance(1s);
        feed(1.0);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return coordinator->chunkCount() == qint64(capture().mediaSegments().size()); }));
    ASSERT_TRUE(coordinator->storageFailing());
    // Taken before the pause, so the test can check that exactly this many chunks move from memory
    // into the queue once space returns.
    const qint64 held = chunkSender()->heldChunkCount();
    ASSERT_GE(held, 1);
    coordinator->handleMemoryHoldFull();
    ASSERT_TRUE(coordinator->isPaused());

    // No chunk comes while paused; the space is noticed all the same.
    const qint64 pendingBefore = queue->pendingChunkCount(kInput);
    fillDisk(false);
    // No hold is passed here: offline the chunks stay pending, and each turn would spend its 5 s
    // waiting for a peer that cannot answer.
    ASSERT_TRUE(advanceUntil([&] { return chunkSender()->heldChunkCount() == 0; })) << logs.join(u"\n"_s).toStdString();
    EXPECT_EQ(queue->pendingChunkCount(kInput), pendingBefore + held);
    EXPECT_FALSE(coordinator->storageFailing());
    EXPECT_TRUE(coordinator->storagePausedFull());
    EXPECT_TRUE(coordinator->isPaused());
    // The pause waited out its drain and could not reach the server.
    const auto drainOver = clock.now() + std::chrono::seconds(qint64(coordinator->pauseDrainTimeout) + 1);
    ASSERT_TRUE(advanceUntil([&] { return clock.now() >= drainOver; }));
    // The pause is remembered as undelivered. That is what lets the reconnect below push it,
    // although the server still says active.
    EXPECT_TRUE(coordinator->pauseEmitPending());

    // Back online the server still has the input active: it hears of the
    // pause instead of the recording going on.
    ASSERT_TRUE(reconnect()) << logs.join(u"\n"_s).toStdString();
    ASSERT_TRUE(advanceUntil([&] { return !realtime().eventsNamed(u"pause"_s).isEmpty(); }, [&] { return chunksPending(); }))
        << logs.join(u"\n"_s).toStdString();
    EXPECT_EQ(logsContaining(u"undelivered offline pause — pushing it instead of adopting the stale resume"_s).size(), 1);
    ASSERT_TRUE(advanceUntil([&] { return !chunksPending(); }, [&] { return chunksPending(); }));
    // Thirty more seconds, 300 turns of the clock, give a mistaken resume time to show up before
    // the checks that there was none.
    const auto later = clock.now() + 30s;
    advanceUntil([&] { return clock.now() >= later; });
    EXPECT_TRUE(coordinator->isPaused());
    EXPECT_TRUE(logsContaining(u"remote resume"_s).isEmpty()) << logs.join(u"\n"_s).toStdString();
    EXPECT_TRUE(realtime().eventsNamed(u"resume"_s).isEmpty());

    ASSERT_EQ(coordinator->setPaused(false).kind, RecordingActionOutcome::Kind::ok);
    EXPECT_FALSE(coordinator->storagePausedFull());
    ASSERT_TRUE(waitUntil([&] { return !realtime().eventsNamed(u"resume"_s).isEmpty(); }));
    feed(1.2);
    drive(coordinator->stop(), [&] { return chunksPending(); });
    EXPECT_EQ(queue->pendingChunkCount(kInput), 0);
    EXPECT_TRUE(logsContaining(u"audio lost"_s).isEmpty()) << logs.join(u"\n"_s).toStdString();
}

TEST_F(RecordingOfflineSpanTest, WithoutADurableQueueTheSpanIsReportedAtOnceAndNotAsReplayed)
{
    durable = false;
    startRecording(kInput);
    feed(1.2);
    cutConnection();
    const QDateTime cutAt = SystemClock::toDateTime(clock.now());
    clock.advance(std::chrono::milliseconds(7'250));
    ASSERT_TRUE(reconnect());
    // Waits without moving the clock: with no queue to drain, the report must not depend on a
    // replay being over.
    ASSERT_TRUE(waitUntil([&] { return !spans.isEmpty(); }));

    ASSERT_EQ(spans.size(), 1);
    const OfflineSpanBody& body = spans[0].second;
    EXPECT_EQ(spans[0].first, kInput);
    EXPECT_EQ(body.offlineStartedAt, cutAt);
    EXPECT_EQ(body.offlineDurationMs, 7'250);
    // The audio of the gap went into a dead connection: nothing was replayed.
    EXPECT_EQ(body.outcome, u"stopped_preserved"_s);
    EXPECT_EQ(body.chunksBuffered, 0);
    // Both stay empty instead of 0. The outcome depends on it: 0 buffered and 0 replayed would
    // count as replayed, as in the next test.
    EXPECT_FALSE(body.chunksReplayed);
    EXPECT_FALSE(body.replayDurationMs);
    EXPECT_EQ(logsContaining(u"⚠ offline window ended with durability off — 0 chunks buffered; audio in the gap is "_s
                             "unrecoverable")
                  .size(),
              1);
}

TEST_F(RecordingOfflineSpanTest, TheFirstConnectOpensNoSpanAndAGapWithNothingBufferedCountsAsReplayed)
{
    startRecording(kInput);
    EXPECT_FALSE(coordinator->offlineSpanStartedAt());
    EXPECT_EQ(coordinator->lastStatus(), u"socket connected"_s);
    // The first connect is reconciled too.
    ASSERT_TRUE(waitUntil([&] { return !requestsTo(u"GET"_s, kStatePath).isEmpty(); }));
    EXPECT_TRUE(spans.isEmpty());

    cutConnection();
    const QDateTime firstCut = *coordinator->offlineSpanStartedAt();
    clock.advance(2s);
    ASSERT_TRUE(reconnect());
    // With a durable queue the end of the drain is noticed on the manual clock, so the clock has
    // to move before the report comes, even with nothing to send.
    ASSERT_TRUE(advanceUntil([&] { return !spans.isEmpty(); }));
    EXPECT_EQ(spans[0].second.offlineStartedAt, firstCut);
    EXPECT_EQ(spans[0].second.outcome, u"replayed"_s);
    EXPECT_EQ(spans[0].second.chunksBuffered, 0);
    // An empty optional does not equal 0, so this also shows that a count was given.
    EXPECT_EQ(spans[0].second.chunksReplayed, 0);
}

// Two gaps overlap with one replay. The first report waits for its chunks to be acknowledged, and
// the second gap must keep its own start and end until its turn comes.
TEST_F(RecordingOfflineSpanTest, AGapThatOpensDuringAReplayIsReportedAfterIt)
{
    startRecording(kInput);
    feed(1.2);
    ASSERT_TRUE(waitUntil([&] { return coordinator->chunkCount() == 1 && !chunksPending(); }));

    // Set before the cut, so the chunks replayed after the first reconnect stay unacknowledged and
    // that replay is still running at the second cut.
    realtime().setAckPolicy({{u"mode"_s, u"none"_s}});
    cutConnection();
    const QDateTime firstCut = *coordinator->offlineSpanStartedAt();
    feed(2.0);
    clock.advance(3s);
    ASSERT_TRUE(reconnect());
    const QDateTime firstBack = SystemClock::toDateTime(clock.now());
    // Nothing is acknowledged, so the replay goes on while the line drops again.
    ASSERT_TRUE(coordinator->offlineSpanReplayInFlight());
    cutConnection();
    const QDateTime secondCut = *coordinator->offlineSpanStartedAt();
    clock.advance(2s);
    // Acks have to work again before the second reconnect; without them the first replay could not
    // finish, and the second span would stay blocked behind it.
    realtime().setAckPolicy({{u"mode"_s, u"auto"_s}});
    ASSERT_TRUE(reconnect());
    const QDateTime secondBack = SystemClock::toDateTime(clock.now());
    // The second gap is over but the first is not yet reported. Its end is kept here, so that the
    // later report does not stretch the gap to the time of sending.
    EXPECT_EQ(coordinator->blockedSpanEndedAt(), secondBack);
    EXPECT_TRUE(spans.isEmpty());

    ASSERT_TRUE(advanceUntil([&] { return spans.size() == 2; }, [&] { return chunksPending(); }))
        << logs.join(u"\n"_s).toStdString();
    EXPECT_EQ(spans[0].second.offlineStartedAt, firstCut);
    EXPECT_EQ(spans[0].second.offlineEndedAt, firstBack);
    // The 3.2 s of sound make three chunks; the first was acknowledged before the cut, which
    // leaves two for this gap.
    EXPECT_EQ(spans[0].second.chunksBuffered, 2);
    EXPECT_EQ(spans[0].second.chunksReplayed, 2);
    EXPECT_EQ(spans[0].second.outcome, u"replayed"_s);
    EXPECT_EQ(spans[1].second.offlineStartedAt, secondCut);
    EXPECT_EQ(spans[1].second.offlineEndedAt, secondBack);
    EXPECT_FALSE(coordinator->offlineSpanReplayInFlight());
    EXPECT_FALSE(coordinator->offlineSpanStartedAt());
    EXPECT_FALSE(coordinator->blockedSpanEndedAt());
}

// A server that says paused, active or cancelled is followed, unless a resume decided here while
// offline is still undelivered: then the local decision is pushed. Completed leaves the running
// recording alone.
TEST_F(RecordingOfflineSpanTest, AReconnectBringsThePauseStateInLineWithTheServer)
{
    struct Case {
        const char* name;
        QString serverStatus;
        bool pausedLocally;
        bool resumeDecidedOffline;
        bool expectPaused;
        bool expectActive;
        QString expectLine;
        bool expectResumeEmitted;
        bool expectEnsure;
    };
    const std::array cases{
        Case{"paused on the server, running here", u"paused"_s, false, false, true, true,
             u"remote pause reconciled on reconnect"_s, false, false},
        Case{"paused on the server, resumed here offline", u"paused"_s, true, true, false, true,
             u"undelivered offline resume — pushing it instead of adopting the stale pause"_s, true, true},
        Case{"active on the server, paused here", u"active"_s, true, false, false, true,
             u"remote resume reconciled on reconnect"_s, false, true},
        Case{"cancelled on the server", u"cancelled"_s, false, false, false, false,
             u"server moved ahead while we were offline — tearing down"_s, false, false},
        Case{"completed on the server", u"completed"_s, false, false, false, true, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both peers forget earlier requests and events, so the counts below start from zero in
        // each case.
        s_backend->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        realtime().post(u"/__reset"_s);
        logs.clear();
        QStringList ensured;
        coordinator->ensureStreamWorkerOverride = [&](const QString& id) { ensured << id; };
        script(u"GET"_s, kStatePath, 200, QJsonObject{{u"input_id"_s, kInput}, {u"status"_s, u"active"_s}});
        startRecording(kInput);
        // The first connect's reconciliation must be over before the local pause; its active
        // answer could otherwise be taken as a remote resume and undo the pause.
        ASSERT_TRUE(waitUntil([&] { return !logsContaining(u"REST says input"_s).isEmpty(); }));
        feed(1.2);
        ASSERT_TRUE(waitUntil([&] { return !chunksPending(); }));
        if (c.pausedLocally) {
            coordinator->setPaused(true);
            // The pause has to reach the server before the cut. One still undelivered would be
            // pushed on reconnect, and the server's active status would not be adopted.
            ASSERT_TRUE(waitUntil([&] { return !realtime().eventsNamed(u"pause"_s).isEmpty(); }));
        }
        cutConnection();
        if (c.resumeDecidedOffline) {
            coordinator->setPaused(false);
            ASSERT_TRUE(coordinator->resumeEmitPending());
        }
        ensured.clear();
        // Clears the scripted active status as well, so the next state request gets this case's
        // answer.
        s_backend->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        script(u"GET"_s, kStatePath, 200, QJsonObject{{u"input_id"_s, kInput}, {u"status"_s, c.serverStatus}});
        // Taken after any local resume, so the comparison below shows the effect of the reconnect
        // alone.
        const std::int64_t segmentBefore = segmentPump()->currentSegment();
        // Long enough that a heartbeat left at the pause would read as a stall.
        clock.advance(std::chrono::seconds(30));
        const QDateTime reconnectedAt = SystemClock::toDateTime(clock.now());
        logs.clear();
        ASSERT_TRUE(reconnect());
        // For the cancelled input the log line is not enough, since the teardown may finish after
        // it.
        ASSERT_TRUE(advanceUntil([&] {
            return !logsContaining(u"REST says input "_s + kInput + u" status="_s + c.serverStatus).isEmpty() &&
                   (c.expectActive || !coordinator->hasActiveRecording());
        }));
        if (!c.expectLine.isEmpty()) {
            EXPECT_EQ(logsContaining(c.expectLine).size(), 1);
        }
        EXPECT_EQ(coordinator->hasActiveRecording(), c.expectActive);
        if (c.expectActive) {
            EXPECT_EQ(coordinator->isPaused(), c.expectPaused);
            EXPECT_FALSE(coordinator->resumeEmitPending());
            // Clearing a pause on reconnect keeps the segment number.
            EXPECT_EQ(segmentPump()->currentSegment(), segmentBefore);
            // Applies to the one case in which the reconnect itself ends the pause. The heartbeat
            // must have been renewed by then, as 30 s have passed on the clock since the cut.
            if (c.pausedLocally && !c.resumeDecidedOffline && !c.expectPaused) {
                ASSERT_TRUE(coordinator->captureHeartbeat());
                EXPECT_FALSE(coordinator->captureHeartbeat()->isStale(reconnectedAt));
            }
        } else {
            EXPECT_EQ(coordinator->lastStatus(), u"opptak stoppet fra web (cancelled)"_s);
        }
        // A resume goes out for the decision made here offline. Adopting the server's active
        // status must not send it back as a new resume.
        EXPECT_EQ(realtime().eventsNamed(u"resume"_s).size(), c.expectResumeEmitted ? 1 : 0);
        EXPECT_EQ(ensured, c.expectEnsure ? QStringList{kInput} : QStringList{});
        // The cancelled case has already torn itself down; the others must end here so the next
        // case can start on the same input.
        if (coordinator->hasActiveRecording())
            drive(coordinator->teardown());
    }
}

TEST_F(RecordingOfflineSpanTest, AStateAnswerForARecordingThatEndedMeanwhileChangesNothing)
{
    script(u"GET"_s, kStatePath, 200, QJsonObject{{u"input_id"_s, kInput}, {u"status"_s, u"active"_s}});
    startRecording(kInput);
    ASSERT_TRUE(waitUntil([&] { return !logsContaining(u"REST says input"_s).isEmpty(); }));
    cutConnection();
    // The server answers late; the recording is gone and a new one on the
    // same input runs by the time the answer arrives.
    s_backend->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
    // Answers one state request, 400 ms late. The active status scripted after it is then left for
    // the new recording's request.
    s_backend->controlPost(
        QStringLiteral("/__script"),
        QJsonDocument(QJsonObject{{u"method"_s, u"GET"_s},
                                  {u"path"_s, kStatePath},
                                  {u"status"_s, 200},
                                  {u"delayMs"_s, 400},
                                  {u"times"_s, 1},
                                  {u"body"_s, QJsonObject{{u"input_id"_s, kInput}, {u"status"_s, u"cancelled"_s}}}}));
    script(u"GET"_s, kStatePath, 200, QJsonObject{{u"input_id"_s, kInput}, {u"status"_s, u"active"_s}});
    int stateAnswers = 0;
    QObject::connect(&nam, &QNetworkAccessManager::finished, [&](QNetworkReply* reply) {
        if (reply->url().path().endsWith(u"/state"_s))
            ++stateAnswers;
    });
    ASSERT_TRUE(reconnect());
    // The old recording's request must be out before the teardown, or there would be no late
    // answer to ignore.
    ASSERT_TRUE(waitUntil([&] { return requestsTo(u"GET"_s, kStatePath).size() == 1; }));
    drive(coordinator->teardown());
    startRecording(kInput);
    // Both requests have to finish, the late one included; otherwise the checks below could pass
    // before the outdated answer had arrived.
    ASSERT_TRUE(waitUntil([&] { return stateAnswers == 2; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(coordinator->hasActiveRecording());
    EXPECT_TRUE(logsContaining(u"server moved ahead while we were offline"_s).isEmpty());
    EXPECT_TRUE(logsContaining(u"status=cancelled"_s).isEmpty());
    // One line is from the first connect and one from the second recording; the outdated answer
    // adds none.
    EXPECT_EQ(logsContaining(u"status=active"_s).size(), 2);
}

TEST_F(RecordingOfflineSpanTest, NoStateIsAskedForWhileALocalStopRuns)
{
    // Without acks the stop cannot finish its drain early, which leaves time for the connection to
    // come back while it still runs.
    realtime().setAckPolicy({{u"mode"_s, u"none"_s}});
    coordinator->stopDrainTimeout = 3;
    startRecording(kInput);
    ASSERT_TRUE(waitUntil([&] { return !requestsTo(u"GET"_s, kStatePath).isEmpty(); }));
    feed(1.2);
    cutConnection();
    bool reconnected = false;
    // The hold callback serves as a hook into the running stop: it reconnects when the segment
    // pump is gone, trying again on a later call if that fails, and returns false so the clock is
    // not held.
    drive(coordinator->stop(), [&] {
        if (!reconnected && coordinator->localTerminalInProgress() && !segmentPump()) {
            reconnected = reconnect();
        }
        return false;
    });
    ASSERT_TRUE(reconnected);
    // Still the one request from the first connect, so the reconnect during the stop asked for
    // nothing.
    EXPECT_EQ(requestsTo(u"GET"_s, kStatePath).size(), 1);
}

} // namespace
