#include "OrvaneClient/Realtime/SocketIoClient.h"

#include "OrvanePlatform/Channel.h"
#include "OrvanePlatform/ManualClock.h"
#include "RealtimePeer.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <array>
#include <chrono>

using namespace orvane;
using namespace std::chrono_literals;
using orvane::test::RealtimePeer;
using orvane::test::waitUntil;

namespace {

const QStringList clientEvents{"connect", "disconnect", "reconnect", "reconnectAttempt", "statusChange", "error", "ping", "pong"};

// Everything a client reports, in order, as "name <items as JSON>".
struct Recorder {
    QStringList seen;
    QList<SocketIoClient::EventData> data;

    void attach(SocketIoClient& client, const QStringList& names = clientEvents)
    {
        for (const QString& name : names)
            client.on(name, [this, name](const SocketIoClient::EventData& d) {
                seen << name + QLatin1Char(' ') + QString::fromUtf8(QJsonDocument(d.items).toJson(QJsonDocument::Compact));
                data << d;
            });
    }
    bool saw(const QString& line) const { return seen.contains(line); }
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const auto& s : seen)
            n += s.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

struct SocketIoClientTest : ::testing::Test {
    RealtimePeer peer;
    ManualClock clock;

    std::unique_ptr<SocketIoClient> makeClient(SocketIoClient::Options options = {})
    {
        return std::make_unique<SocketIoClient>(peer.url(), std::move(options), clock);
    }
    static QJsonObject auth(const QString& token) { return QJsonObject{{"token", token}}; }
};

} // namespace

TEST_F(SocketIoClientTest, HandshakeUsesWebSocketOnlyWithAuthAndHeaders)
{
    SocketIoClient::Options options;
    options.extraHeaders = {{"Origin", "https://app.orvane.example"}, {"X-Client-Version", "1.2 (build 3)"},
                            {"X-Client-Platform", "macos"}};
    auto client = makeClient(options);
    Recorder recorder;
    recorder.attach(*client);
    EXPECT_EQ(client->status(), SocketIoClient::Status::notConnected);

    client->connectWithPayload(auth("tok-123"));
    EXPECT_EQ(client->status(), SocketIoClient::Status::connecting);
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));

    EXPECT_EQ(recorder.seen, (QStringList{R"(statusChange ["connecting"])", R"(statusChange ["connected"])", R"(connect ["/"])"}));
    const QJsonArray handshakes = peer.handshakes();
    ASSERT_EQ(handshakes.size(), 1);
    const QJsonObject h = handshakes[0].toObject();
    EXPECT_EQ(h.value("transport").toString(), "websocket");
    EXPECT_EQ(h.value("query").toObject().value("transport").toString(), "websocket");
    EXPECT_EQ(h.value("query").toObject().value("EIO").toString(), "4");
    EXPECT_EQ(h.value("auth").toObject(), auth("tok-123"));
    const QJsonObject headers = h.value("headers").toObject();
    EXPECT_EQ(headers.value("origin").toString(), "https://app.orvane.example");
    EXPECT_EQ(headers.value("x-client-version").toString(), "1.2 (build 3)");
    EXPECT_EQ(headers.value("x-client-platform").toString(), "macos");
}

TEST_F(SocketIoClientTest, NamedEventsAndBinaryAttachmentsArriveIntact)
{
    auto client = makeClient();
    client->connectWithPayload(auth("t"));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));
    peer.setAckPolicy(QJsonObject{{"mode", "none"}});

    QByteArray every(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        every[i] = char(i);
    struct Case {
        const char* label;
        QByteArray bytes;
    };
    const std::array cases{
        Case{"empty", QByteArray()},
        Case{"every byte value", every},
        Case{"one second of audio", QByteArray(8192, '\x5a') + every},
        Case{"a megabyte", every.repeated(4096)},
    };
    for (const Case& c : cases) {
        client->emitEvent(QStringLiteral("audio_chunk"), QJsonObject{{"label", c.label}, {"n", qint64(1) << 53}},
                          {{QStringLiteral("audio"), c.bytes}});
    }
    client->emitEvent(QStringLiteral("join"), QJsonObject{{"recording_id", "rec-ü"}});
    ASSERT_TRUE(waitUntil([&] { return peer.eventsNamed("join").size() == 1; }));

    const QJsonArray chunks = peer.eventsNamed("audio_chunk");
    ASSERT_EQ(chunks.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        const QJsonObject item = chunks[qsizetype(i)].toObject().value("args").toArray().at(0).toObject();
        EXPECT_EQ(item.value("label").toString(), cases[i].label);
        EXPECT_EQ(item.value("n").toInteger(), qint64(1) << 53);
        EXPECT_EQ(QByteArray::fromBase64(item.value("audio").toObject().value("_binaryBase64").toString().toLatin1()),
                  cases[i].bytes);
    }
    EXPECT_EQ(peer.eventsNamed("join")[0].toObject().value("args").toArray(),
              (QJsonArray{QJsonObject{{"recording_id", "rec-ü"}}}));
}

TEST_F(SocketIoClientTest, ServerEventsRunHandlersInRegistrationOrder)
{
    auto client = makeClient();
    QStringList order;
    client->on("status", [&](const SocketIoClient::EventData& d) { order << "first " + d.items[0].toObject().value("input_id").toString(); });
    client->on("status", [&](const SocketIoClient::EventData& d) { order << "second " + d.items[0].toObject().value("input_id").toString(); });
    // The client's own error handler and the server-event handler share the name.
    QStringList errors;
    client->on("error", [&](const SocketIoClient::EventData& d) { errors << "client " + QString::fromUtf8(QJsonDocument(d.items).toJson(QJsonDocument::Compact)); });
    client->on("error", [&](const SocketIoClient::EventData& d) { errors << "server " + QString::fromUtf8(QJsonDocument(d.items).toJson(QJsonDocument::Compact)); });
    client->connectWithPayload(auth("t"));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));

    peer.emitToAll("status", QJsonArray{QJsonObject{{"input_id", "a"}}});
    peer.emitToAll("error", QJsonArray{QJsonObject{{"message", "boom"}, {"code", "E1"}}});
    peer.emitToAll("status", QJsonArray{QJsonObject{{"input_id", "b"}}, 2});
    ASSERT_TRUE(waitUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (QStringList{"first a", "second a", "first b", "second b"}));
    EXPECT_EQ(errors, (QStringList{R"(client [{"code":"E1","message":"boom"}])", R"(server [{"code":"E1","message":"boom"}])"}));
}

TEST_F(SocketIoClientTest, ServerBinaryEventsArriveWithTheirAttachmentsInOrder)
{
    auto client = makeClient();
    QList<SocketIoClient::EventData> received;
    client->on("blob", [&](const SocketIoClient::EventData& d) { received << d; });
    client->connectWithPayload(auth("t"));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));
    const QByteArray first("\x00\x01\x02", 3);
    const QByteArray second(70000, '\xee');
    peer.emitToAll("blob", QJsonArray{QJsonObject{{"a", QJsonObject{{"_binaryBase64", QString::fromLatin1(first.toBase64())}}},
                                                  {"b", QJsonObject{{"_binaryBase64", QString::fromLatin1(second.toBase64())}}},
                                                  {"n", 1}}});
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    ASSERT_EQ(received[0].attachments.size(), 2);
    const QJsonObject item = received[0].items.at(0).toObject();
    EXPECT_EQ(received[0].attachments[*SocketIoPacket::placeholderNumber(item.value("a"))], first);
    EXPECT_EQ(received[0].attachments[*SocketIoPacket::placeholderNumber(item.value("b"))], second);
    EXPECT_EQ(item.value("n").toInt(), 1);
}

TEST_F(SocketIoClientTest, AConsumerThatKeepsUpLosesNothingOfABurst)
{
    // A burst far beyond the stream's 256 reaches a consumer that awaits
    // the stream, event for event.
    auto client = makeClient();
    Channel<int> stream(ChannelPolicy::keepNewest(256));
    client->on("n", [&](const SocketIoClient::EventData& d) { stream.send(d.items.at(0).toInt()); });
    client->connectWithPayload(auth("t"));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));
    QList<int> seen;
    auto consumer = [](Channel<int> s, QList<int>& out) -> QCoro::Task<void> {
        while (auto v = co_await s.next())
            out << *v;
    }(stream, seen);
    peer.post("/__emit", QJsonObject{{"event", "n"}, {"args", QJsonArray{7}}, {"times", 2000}});
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2000; }));
    EXPECT_EQ(stream.droppedCount(), 0u);
    stream.finish();
    orvane::test::runTask(std::move(consumer), std::chrono::seconds(5));
}

TEST_F(SocketIoClientTest, RefusedNamespaceConnectArrivesAsErrorWhileConnecting)
{
    peer.refuseHandshakes(QJsonObject{{"mode", "refuse"}, {"message", "invalid token"}, {"data", QJsonObject{{"code", "AUTH"}}}});
    auto client = makeClient();
    Recorder recorder;
    recorder.attach(*client, {"error", "connect"});
    SocketIoClient::Status statusAtError{};
    client->on("error", [&](const SocketIoClient::EventData&) { statusAtError = client->status(); });
    client->connectWithPayload(auth("bad"));
    ASSERT_TRUE(waitUntil([&] { return !recorder.seen.isEmpty(); }));
    EXPECT_EQ(recorder.seen, (QStringList{R"(error [{"data":{"code":"AUTH"},"message":"invalid token"}])"}));
    EXPECT_TRUE(recorder.data[0].handshakeRefusal);
    EXPECT_EQ(statusAtError, SocketIoClient::Status::connecting);
    EXPECT_EQ(peer.handshakes().size(), 1);
}

TEST_F(SocketIoClientTest, EmitWhileNotConnectedIsDroppedWithAnError)
{
    auto client = makeClient();
    Recorder recorder;
    recorder.attach(*client, {"error"});
    client->emitEvent("join", QJsonObject{{"recording_id", "r"}});
    EXPECT_EQ(recorder.seen, (QStringList{R"(error ["Tried emitting join when not connected"])"}));
    EXPECT_FALSE(recorder.data[0].handshakeRefusal);

    client->connectWithPayload(auth("t"));
    client->emitEvent("pause", QJsonObject{{"recording_id", "r"}}); // still connecting
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));
    client->emitEvent("resume", QJsonObject{{"recording_id", "r"}});
    ASSERT_TRUE(waitUntil([&] { return !peer.events().isEmpty(); }));
    EXPECT_EQ(recorder.count("error"), 2);
    EXPECT_TRUE(peer.eventsNamed("join").isEmpty());
    EXPECT_TRUE(peer.eventsNamed("pause").isEmpty());
    EXPECT_EQ(peer.eventsNamed("resume").size(), 1);
}

TEST_F(SocketIoClientTest, LostTransportReportsTheDisconnectAndReconnectsByItselfOnTheInjectedClock)
{
    auto client = makeClient();
    Recorder recorder;
    recorder.attach(*client, {"connect", "disconnect", "reconnect", "reconnectAttempt"});
    client->connectWithPayload(auth("tok"));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));

    peer.dropConnections();
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connecting; }));
    EXPECT_EQ(recorder.seen, (QStringList{R"(connect ["/"])", R"(disconnect ["transport close"])",
                                          R"(reconnect ["transport close"])"}));
    ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() > 0; }));
    clock.advance(10s);
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));
    EXPECT_TRUE(recorder.saw(R"(reconnectAttempt [1])"));
    EXPECT_EQ(recorder.count("connect "), 2);
    // The rejoin carries the same auth payload.
    const QJsonArray handshakes = peer.handshakes();
    ASSERT_EQ(handshakes.size(), 2);
    EXPECT_EQ(handshakes[1].toObject().value("auth").toObject(), auth("tok"));
}

TEST_F(SocketIoClientTest, WithoutReconnectionALostTransportEndsInDisconnect)
{
    struct Case {
        const char* label;
        std::function<void(RealtimePeer&)> cut;
        const char* reason;
    };
    const std::array cases{
        Case{"network lost", [](RealtimePeer& p) { p.dropConnections(); }, "transport close"},
        Case{"server disconnect", [](RealtimePeer& p) { p.post("/__server-disconnect"); }, "io server disconnect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SocketIoClient::Options options;
        options.reconnects = false;
        auto client = makeClient(options);
        Recorder recorder;
        recorder.attach(*client, {"disconnect", "reconnect"});
        client->connectWithPayload(auth("t"));
        ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));
        c.cut(peer);
        ASSERT_TRUE(waitUntil([&] { return !recorder.seen.isEmpty(); }));
        EXPECT_EQ(recorder.seen, QStringList{QStringLiteral("disconnect [\"%1\"]").arg(c.reason)});
        EXPECT_EQ(client->status(), SocketIoClient::Status::disconnected);
        EXPECT_EQ(clock.pendingAlarms(), 0u);
    }
}

TEST_F(SocketIoClientTest, LeavingAndClosingReportClientDisconnect)
{
    auto client = makeClient();
    Recorder recorder;
    recorder.attach(*client, {"disconnect", "connect"});
    client->connectWithPayload(auth("t"));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));
    client->leaveNamespace();
    EXPECT_EQ(client->status(), SocketIoClient::Status::disconnected);
    client->closeTransport();
    EXPECT_EQ(recorder.seen, (QStringList{R"(connect ["/"])", R"(disconnect ["io client disconnect"])"}));
    // Reusable: a later connect joins again.
    client->connectWithPayload(auth("t2"));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));
    EXPECT_EQ(peer.handshakes().last().toObject().value("auth").toObject(), auth("t2"));
}

TEST_F(SocketIoClientTest, FailedConnectionReportsTheTransportErrorWhileConnecting)
{
    SocketIoClient::Options options;
    options.reconnects = false;
    // A port nobody listens on: take one and close it again.
    QUrl dead = peer.url();
    dead.setPort(1);
    SocketIoClient client(dead, options, clock);
    Recorder recorder;
    recorder.attach(client, {"error", "disconnect"});
    client.connectWithPayload(auth("t"));
    ASSERT_TRUE(waitUntil([&] { return recorder.count("disconnect") == 1; }));
    ASSERT_GE(recorder.seen.size(), 2);
    EXPECT_TRUE(recorder.seen[0].startsWith("error [\""));
    EXPECT_FALSE(recorder.data[0].handshakeRefusal);
    EXPECT_EQ(recorder.seen.last(), R"(disconnect ["transport error"])");
}

TEST_F(SocketIoClientTest, VerboseLoggingNeverWritesTheToken)
{
    SocketIoClient::Options options;
    options.log = true;
    auto client = makeClient(options);
    QStringList lines;
    client->setLogSink([&](const QString& line) { lines << line; });
    client->connectWithPayload(auth("secret-token-value"));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));
    client->emitEvent("join", QJsonObject{{"recording_id", "r1"}});
    ASSERT_TRUE(waitUntil([&] { return peer.eventsNamed("join").size() == 1; }));
    EXPECT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.contains("socket.io: send 40 <auth withheld>"));
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains("secret-token-value")) << line.toStdString();
}

TEST(SocketIoClientHeartbeat, AnswersPingsAndGivesUpWhenThePingsStop)
{
    RealtimePeer peer({"--ping-interval", "50", "--ping-timeout", "5000"});
    ManualClock clock;
    SocketIoClient client(peer.url(), {}, clock);
    Recorder recorder;
    recorder.attach(client, {"ping", "pong", "reconnect"});
    client.connectWithPayload(QJsonObject{{"token", "t"}});
    // Answered pings keep the server from closing the connection.
    ASSERT_TRUE(waitUntil([&] { return recorder.count("pong") >= 3; }));
    EXPECT_EQ(client.status(), SocketIoClient::Status::connected);
    EXPECT_EQ(recorder.count("reconnect"), 0);
    // With the heartbeat deadline passed on the client's clock it drops the
    // transport and reconnects.
    clock.advance(60s);
    ASSERT_TRUE(waitUntil([&] { return recorder.saw(R"(reconnect ["ping timeout"])"); }));
}

TEST_F(SocketIoClientTest, ClosingRightAfterAnEmitStillDeliversIt)
{
    // A recording's "stop" is often the last thing emitted before the socket
    // is closed in the same turn of the event loop.
    auto client = makeClient();
    client->connectWithPayload(auth("t"));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));
    peer.setAckPolicy(QJsonObject{{"mode", "none"}});
    client->emitEvent(QStringLiteral("audio_chunk"), QJsonObject{{"chunk_num", 7}},
                      {{QStringLiteral("audio"), QByteArray(256 * 1024, '\x5a')}});
    client->emitEvent(QStringLiteral("stop"), QJsonObject{{"recording_id", "rec-1"}});
    client->leaveNamespace();
    client->closeTransport();
    client.reset();
    ASSERT_TRUE(waitUntil([&] { return peer.eventsNamed("stop").size() == 1; }));
    EXPECT_EQ(peer.eventsNamed("audio_chunk").size(), 1);
}
