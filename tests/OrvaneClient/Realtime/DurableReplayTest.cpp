/*
 * Tests of chunk replay that run a real socket and durable sender against a scripted peer. A
 * Session wires a database queue, a socket and a sender together, and a Link coroutine feeds the
 * socket's events to the sender: a connect starts the replay, and an ack settles a chunk. The
 * tests check the chain from both ends, through what the peer recorded and through what is still
 * pending in the queue. Time moves only when a test advances the manual clock, so a lost
 * connection stays down until the test lets the reconnection run.
 */
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvaneClient/Realtime/OrvaneSocket.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvanePlatform/ManualClock.h"
#include "RealtimePeer.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSet>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <optional>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace std::chrono_literals;
using orvane::test::RealtimePeer;
using orvane::test::waitUntil;

namespace {

// The bytes depend only on the index and n, so the receiving side of a test can rebuild a chunk
// and compare it instead of storing it. Byte 0 of chunk 1 is 7 and byte 10 is (310 + 7) & 0xff =
// 61. Because 7 is odd, chunk numbers below 256 all give different content.
QByteArray chunkAudio(int n)
{
    QByteArray audio(8192, Qt::Uninitialized);
    for (int i = 0; i < audio.size(); ++i)
        audio[i] = char((i * 31 + n * 7) & 0xff);
    return audio;
}

// Drives a sender from the socket's events the way a recording does.
struct Link {
    // These are strong references, so a Link keeps the socket and sender alive until Session's
    // destructor resets them.
    std::shared_ptr<OrvaneSocket> socket;
    std::shared_ptr<DurableChunkSender> sender;
    QList<std::int64_t> handledAcks;
    int connects = 0;

    // The coroutine holds the sender weakly and locks it anew for each event, so a suspended loop
    // does not keep it alive. It ends when the channel yields nothing more or the sender is gone.
    // The raw link pointer has to stay valid until then.
    static QCoro::Task<void> run(Channel<OrvaneSocketEvent> events, std::weak_ptr<DurableChunkSender> weakSender, Link* link)
    {
        while (auto event = co_await events.next()) {
            const auto sender = weakSender.lock();
            if (!sender)
                co_return;
            if (event->as<OrvaneSocketEvent::Connected>()) {
                ++link->connects;
                sender->replayAfterConnect();
            } else if (const auto* ack = event->as<OrvaneSocketEvent::Ack>()) {
                // Recorded before the sender handles the ack, so a test that sees the count grow
                // knows the ack arrived, not that the chunk has left the queue.
                link->handledAcks << ack->delivery.chunkNumber;
                sender->handleAck(ack->delivery);
            } else if (const auto* mismatch = event->as<OrvaneSocketEvent::SegmentMismatch>()) {
                sender->handleRejection(mismatch->rejection);
            } else if (event->as<OrvaneSocketEvent::ServerError>()) {
                sender->noteReplayRefused();
            }
        }
    }
};

// A queue, a socket to the peer and the sender between them, driven by a Link.
struct Session {
    // Declared first and so destroyed last: the database file lives in this directory, and the
    // queue member has to go before it.
    QTemporaryDir dir;
    std::shared_ptr<ChunkQueueDatabase> queue =
        std::make_shared<ChunkQueueDatabase>(dir.filePath(u"org.db"_s), QByteArray(32, '\x07'));
    ManualClock clock{std::chrono::seconds(1'780'000'000)};
    OfflineSimulation offline;
    std::shared_ptr<OrvaneSocket> socket;
    QStringList logs;
    std::shared_ptr<DurableChunkSender> sender;
    Link link;
    std::optional<QCoro::Task<void>> loop;

    Session(const QUrl& peer, bool reconnects)
    {
        Configuration configuration;
        configuration.socketURL = peer;
        configuration.frontendURL = QUrl(u"https://app.orvane.example"_s);
        socket = std::make_shared<OrvaneSocket>(configuration, false, reconnects, std::nullopt, std::nullopt, offline,
                                                OrvaneSocket::defaultScheduleRetry(), clock);
        sender = std::make_shared<DurableChunkSender>(
            u"rec-1"_s, queue, socket, 524'288'000, nullptr, [this](const QString& l) { logs << l; }, 2.0, clock, clock);
        // Link has to be filled in before the loop starts, since run gets its address and writes
        // to it. That address is also why a Session must stay where it was built; the tests bind
        // its members by reference.
        link = Link{socket, sender};
        loop.emplace(Link::run(socket->events(), sender, &link));
    }

    // The order matters. The references to sender and socket held here and in the Link are dropped
    // first, which lets the event channel finish; only then can the loop be run to its end within
    // five seconds. Waiting for the loop first would leave it suspended on a channel that is still
    // open.
    ~Session()
    {
        socket->disconnect();
        sender.reset();
        link.sender.reset();
        link.socket.reset();
        socket.reset();
        orvane::test::runTask(std::move(*loop), 5s);
    }
};

} // namespace

TEST(DurableReplay, AServerThatDropsMidStreamGetsEveryUnacknowledgedChunkReplayedInOrder)
{
    RealtimePeer peer;
    // The peer acknowledges by itself and cuts the connection after eight chunks. The ack of the
    // last one may be lost with the connection, so the test accepts seven or more.
    peer.setAckPolicy(QJsonObject{{u"mode"_s, u"auto"_s}, {u"dropAfterChunks"_s, 8}});
    Session session(peer.url(), true);
    auto& [dir, queue, clock, offline, socket, logs, sender, link, loop] = session;

    socket->connect(u"tok"_s);
    ASSERT_TRUE(waitUntil([&] { return link.connects == 1; }));
    constexpr int total = 20;
    for (int n = 0; n < total; ++n) {
        // Emission goes on after the drop. From then on the wait below returns at once, and the
        // remaining chunks can only land in the queue.
        sender->emitChunk(u"rec-1"_s, n, 0, 1000, chunkAudio(n));
        // Let the server answer (or the connection fall) before the next second of audio.
        waitUntil([&] { return link.handledAcks.size() == n + 1 || !socket->isConnected(); }, 2s);
    }
    // Still down at this point, because the reconnection waits for the manual clock, which nobody
    // has advanced yet.
    ASSERT_FALSE(socket->isConnected());
    const QSet<std::int64_t> ackedBeforeReconnect(link.handledAcks.begin(), link.handledAcks.end());
    EXPECT_GE(ackedBeforeReconnect.size(), 7);
    EXPECT_LT(ackedBeforeReconnect.size(), total);
    // Acked chunks leave the queue in batches, at the end of a turn of the loop.
    EXPECT_TRUE(waitUntil([&] { return queue->pendingChunkCount(u"rec-1"_s) == total - ackedBeforeReconnect.size(); }))
        << queue->pendingChunkCount(u"rec-1"_s) << " pending";

    // The client's own reconnection runs on the injected clock.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() > 0; }));
    // Ten seconds is beyond the longest delay of a first reconnection attempt, so the alarm is
    // certain to fire.
    clock.advance(10s);
    ASSERT_TRUE(waitUntil([&] { return link.connects == 2; }));
    ASSERT_TRUE(waitUntil([&] { return queue->pendingChunkCount(u"rec-1"_s) == 0; }));
    EXPECT_EQ(sender->queuedChunkCount(), 0);
    EXPECT_EQ(sender->pendingBytes(), 0);

    const QJsonArray chunks = peer.eventsNamed(u"audio_chunk"_s);
    // The peer notes which connection brought each event. Whatever did not come over the first one
    // was sent after the reconnect, which is how replayed chunks are told apart below.
    const QString firstSocket = chunks.first().toObject().value(u"socket"_s).toString();
    QList<std::int64_t> replayed;
    QSet<std::int64_t> received;
    for (const auto& e : chunks) {
        const QJsonObject item = e.toObject().value(u"args"_s).toArray().at(0).toObject();
        const std::int64_t n = item.value(u"chunk_num"_s).toInteger();
        SCOPED_TRACE(n);
        EXPECT_EQ(item.value(u"recording_id"_s).toString(), u"rec-1"_s);
        EXPECT_EQ(item.value(u"segment_number"_s).toInteger(), 0);
        EXPECT_EQ(item.value(u"duration_ms"_s).toInteger(), 1000);
        EXPECT_EQ(item.value(u"mime_type"_s).toString(), u"audio/mp4"_s);
        EXPECT_EQ(QByteArray::fromBase64(item.value(u"audio"_s).toObject().value(u"_binaryBase64"_s).toString().toLatin1()),
                  chunkAudio(int(n)));
        received.insert(n);
        if (e.toObject().value(u"socket"_s).toString() != firstSocket)
            replayed << n;
    }
    EXPECT_EQ(received.size(), total);
    // Nothing acknowledged before the reconnect goes out again, and the
    // backlog goes out in order: every chunk the server has not answered.
    QList<std::int64_t> expectedReplay;
    // With chunks 0 to 6 acknowledged before the drop, for instance, the expected replay is 7 to
    // 19, thirteen chunks in ascending order.
    for (int n = 0; n < total; ++n)
        if (!ackedBeforeReconnect.contains(n))
            expectedReplay << n;
    EXPECT_EQ(replayed, expectedReplay);
    EXPECT_EQ(sender->replayedChunkTotal(), expectedReplay.size());
    EXPECT_TRUE(
        logs.contains(QStringLiteral("chunk queue: replaying %1 pending chunks after connect").arg(expectedReplay.size())));
}

// A "stored" value that is present but not the boolean true must not delete audio: text, a number
// and null all keep the chunk queued. Only a missing key counts as stored, so that case empties
// the queue.
TEST(DurableReplay, AHostilePeerWhoseStoredIsNotTrueKeepsEveryChunkQueued)
{
    struct Case {
        const char* name;
        // None: the peer leaves "stored" out.
        std::optional<QJsonValue> stored;
        bool kept;
    };
    const std::array cases{Case{"\"false\" as text", QJsonValue(QStringLiteral("false")), true}, Case{"0", QJsonValue(0), true},
                           Case{"null", QJsonValue(QJsonValue::Null), true}, Case{"absent", std::nullopt, false}};
    RealtimePeer peer;
    constexpr int total = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer.post(QStringLiteral("/__reset"));
        if (c.stored) {
            peer.setAckPolicy(QJsonObject{{u"mode"_s, u"auto"_s}, {u"stored"_s, *c.stored}});
        } else {
            // The automatic policy is given a value for "stored", so the case without the key
            // spells out each ack payload instead, under its chunk number.
            QJsonObject payloads;
            for (int n = 0; n < total; ++n)
                payloads.insert(QString::number(n),
                                QJsonObject{{u"recording_id"_s, u"rec-1"_s}, {u"chunk_num"_s, n}, {u"segment_number"_s, 0}});
            peer.setAckPolicy(QJsonObject{{u"mode"_s, u"none"_s}, {u"payloads"_s, payloads}});
        }
        // Without its own reconnection the socket connects once per case, so kept chunks are not
        // replayed again by a second connect while the test counts answers.
        Session session(peer.url(), false);
        auto& [dir, queue, clock, offline, socket, logs, sender, link, loop] = session;
        // The chunks go straight into the database before the connect, so the sender meets them
        // purely as a backlog to replay.
        for (int n = 0; n < total; ++n)
            queue->insertChunk(QueuedChunk{u"rec-1"_s, 0, n, 1000, u"audio/mp4"_s, chunkAudio(n)},
                               QDateTime::currentDateTimeUtc());
        socket->connect(u"tok"_s);

        // The probe's answer lets the rest of the backlog go, the probe too
        // when it was kept.
        const qsizetype answers = c.kept ? 1 + total : total;
        // With four chunks, a kept probe is sent a second time with the rest, giving 1 + 4 = 5
        // answers. A probe that was removed leaves three more, giving 4.
        ASSERT_TRUE(waitUntil([&] { return link.handledAcks.size() == answers; }));
        // Removal from the queue is batched at the end of a loop turn, so one more turn has to
        // pass before the counts below mean anything.
        QCoreApplication::processEvents();
        if (c.kept) {
            EXPECT_EQ(queue->pendingChunkCount(u"rec-1"_s), total);
            EXPECT_EQ(sender->queuedChunkCount(), total);
            EXPECT_TRUE(logs.contains(QStringLiteral("⚠ ack with stored=false for seg=0 chunk=0 — keeping the chunk queued; it "
                                                     "replays on the next connect")))
                << logs.join(u'\n').toStdString();
        } else {
            EXPECT_EQ(queue->pendingChunkCount(u"rec-1"_s), 0);
        }
    }
}
