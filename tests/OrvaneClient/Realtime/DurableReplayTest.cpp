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

using namespace orvane;
using namespace std::chrono_literals;
using orvane::test::RealtimePeer;
using orvane::test::waitUntil;

namespace {

QByteArray chunkAudio(int n)
{
    QByteArray audio(8192, Qt::Uninitialized);
    for (int i = 0; i < audio.size(); ++i)
        audio[i] = char((i * 31 + n * 7) & 0xff);
    return audio;
}

// Drives a sender from the socket's events the way a recording does.
struct Link {
    std::shared_ptr<OrvaneSocket> socket;
    std::shared_ptr<DurableChunkSender> sender;
    QList<std::int64_t> handledAcks;
    int connects = 0;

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
    QTemporaryDir dir;
    std::shared_ptr<ChunkQueueDatabase> queue =
        std::make_shared<ChunkQueueDatabase>(dir.filePath("org.db"), QByteArray(32, '\x07'));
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
        configuration.frontendURL = QUrl("https://app.orvane.example");
        socket = std::make_shared<OrvaneSocket>(configuration, false, reconnects, std::nullopt, std::nullopt, offline,
                                                OrvaneSocket::defaultScheduleRetry(), clock);
        sender = std::make_shared<DurableChunkSender>("rec-1", queue, socket, 524'288'000, nullptr,
                                                      [this](const QString& l) { logs << l; }, 2.0, clock, clock);
        link = Link{socket, sender};
        loop.emplace(Link::run(socket->events(), sender, &link));
    }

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
    peer.setAckPolicy(QJsonObject{{"mode", "auto"}, {"dropAfterChunks", 8}});
    Session session(peer.url(), true);
    auto& [dir, queue, clock, offline, socket, logs, sender, link, loop] = session;

    socket->connect("tok");
    ASSERT_TRUE(waitUntil([&] { return link.connects == 1; }));
    constexpr int total = 20;
    for (int n = 0; n < total; ++n) {
        sender->emitChunk("rec-1", n, 0, 1000, chunkAudio(n));
        // Let the server answer (or the connection fall) before the next second of audio.
        waitUntil([&] { return link.handledAcks.size() == n + 1 || !socket->isConnected(); }, 2s);
    }
    ASSERT_FALSE(socket->isConnected());
    const QSet<std::int64_t> ackedBeforeReconnect(link.handledAcks.begin(), link.handledAcks.end());
    EXPECT_GE(ackedBeforeReconnect.size(), 7);
    EXPECT_LT(ackedBeforeReconnect.size(), total);
    EXPECT_EQ(queue->pendingChunkCount("rec-1"), total - ackedBeforeReconnect.size());

    // The client's own reconnection runs on the injected clock.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() > 0; }));
    clock.advance(10s);
    ASSERT_TRUE(waitUntil([&] { return link.connects == 2; }));
    ASSERT_TRUE(waitUntil([&] { return queue->pendingChunkCount("rec-1") == 0; }));
    EXPECT_EQ(sender->queuedChunkCount(), 0);
    EXPECT_EQ(sender->pendingBytes(), 0);

    const QJsonArray chunks = peer.eventsNamed("audio_chunk");
    const QString firstSocket = chunks.first().toObject().value("socket").toString();
    QList<std::int64_t> replayed;
    QSet<std::int64_t> received;
    for (const auto& e : chunks) {
        const QJsonObject item = e.toObject().value("args").toArray().at(0).toObject();
        const std::int64_t n = item.value("chunk_num").toInteger();
        SCOPED_TRACE(n);
        EXPECT_EQ(item.value("recording_id").toString(), "rec-1");
        EXPECT_EQ(item.value("segment_number").toInteger(), 0);
        EXPECT_EQ(item.value("duration_ms").toInteger(), 1000);
        EXPECT_EQ(item.value("mime_type").toString(), "audio/mp4");
        EXPECT_EQ(QByteArray::fromBase64(item.value("audio").toObject().value("_binaryBase64").toString().toLatin1()),
                  chunkAudio(int(n)));
        received.insert(n);
        if (e.toObject().value("socket").toString() != firstSocket)
            replayed << n;
    }
    EXPECT_EQ(received.size(), total);
    // Nothing acknowledged before the reconnect goes out again, and the
    // backlog goes out in order: every chunk the server has not answered.
    QList<std::int64_t> expectedReplay;
    for (int n = 0; n < total; ++n)
        if (!ackedBeforeReconnect.contains(n))
            expectedReplay << n;
    EXPECT_EQ(replayed, expectedReplay);
    EXPECT_EQ(sender->replayedChunkTotal(), expectedReplay.size());
    EXPECT_TRUE(logs.contains(QStringLiteral("chunk queue: replaying %1 pending chunks after connect").arg(expectedReplay.size())));
}

TEST(DurableReplay, AHostilePeerWhoseStoredIsNotTrueKeepsEveryChunkQueued)
{
    struct Case {
        const char* name;
        // None: the peer leaves "stored" out.
        std::optional<QJsonValue> stored;
        bool kept;
    };
    const std::array cases{Case{"\"false\" as text", QJsonValue(QStringLiteral("false")), true},
                           Case{"0", QJsonValue(0), true}, Case{"null", QJsonValue(QJsonValue::Null), true},
                           Case{"absent", std::nullopt, false}};
    RealtimePeer peer;
    constexpr int total = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer.post(QStringLiteral("/__reset"));
        if (c.stored) {
            peer.setAckPolicy(QJsonObject{{"mode", "auto"}, {"stored", *c.stored}});
        } else {
            QJsonObject payloads;
            for (int n = 0; n < total; ++n)
                payloads.insert(QString::number(n), QJsonObject{{"recording_id", "rec-1"}, {"chunk_num", n}, {"segment_number", 0}});
            peer.setAckPolicy(QJsonObject{{"mode", "none"}, {"payloads", payloads}});
        }
        Session session(peer.url(), false);
        auto& [dir, queue, clock, offline, socket, logs, sender, link, loop] = session;
        for (int n = 0; n < total; ++n)
            queue->insertChunk(QueuedChunk{"rec-1", 0, n, 1000, "audio/mp4", chunkAudio(n)}, QDateTime::currentDateTimeUtc());
        socket->connect("tok");

        // The probe's answer lets the rest of the backlog go, the probe too
        // when it was kept.
        const qsizetype answers = c.kept ? 1 + total : total;
        ASSERT_TRUE(waitUntil([&] { return link.handledAcks.size() == answers; }));
        QCoreApplication::processEvents();
        if (c.kept) {
            EXPECT_EQ(queue->pendingChunkCount("rec-1"), total);
            EXPECT_EQ(sender->queuedChunkCount(), total);
            EXPECT_TRUE(logs.contains(QStringLiteral("⚠ ack with stored=false for seg=0 chunk=0 — keeping the chunk queued; it "
                                                     "replays on the next connect")))
                << logs.join('\n').toStdString();
        } else {
            EXPECT_EQ(queue->pendingChunkCount("rec-1"), 0);
        }
    }
}
