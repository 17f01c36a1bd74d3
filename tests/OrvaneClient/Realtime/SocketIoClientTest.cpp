/*
 * Runs a SocketIoClient against a scripted server process and checks both ends: the client through
 * its event handlers, the server through the handshakes and events it recorded. Network work
 * proceeds inside waitUntil, while reconnect delays and heartbeat deadlines sit on a ManualClock
 * that moves only when a test advances it. A reconnection therefore takes a fixed order: cut the
 * connection, wait until an alarm is pending, advance the clock, wait for connected. Requests to
 * the peer's control paths drive the server side, such as refusing, emitting or dropping
 * connections.
 */
#include "OrvaneClient/Realtime/SocketIoClient.h"

#include "OrvanePlatform/Channel.h"
#include "OrvanePlatform/ManualClock.h"
#include "RealtimePeer.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <array>
#include <chrono>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace std::chrono_literals;
using orvane::test::RealtimePeer;
using orvane::test::waitUntil;

namespace {

// Names the client reports about itself. A server event may use the same name, as "error" does,
// and then reaches the same handlers.
const QStringList clientEvents{u"connect"_s,      u"disconnect"_s, u"reconnect"_s, u"reconnectAttempt"_s,
                               u"statusChange"_s, u"error"_s,      u"ping"_s,      u"pong"_s};

// Everything a client reports, in order, as "name <items as JSON>".
struct Recorder {
    // Both lists grow together, so seen[i] and data[i] describe the same report. The text serves
    // for comparing; data keeps what the text leaves out, such as handshakeRefusal.
    QStringList seen;
    QList<SocketIoClient::EventData> data;

    // The handlers capture this recorder's address, so it must not be moved or copied elsewhere
    // once attached.
    void attach(SocketIoClient& client, const QStringList& names = clientEvents)
    {
        for (const QString& name : names)
            client.on(name, [this, name](const SocketIoClient::EventData& d) {
                seen << name + QLatin1Char(' ') + QString::fromUtf8(QJsonDocument(d.items).toJson(QJsonDocument::Compact));
                data << d;
            });
    }
    bool saw(const QString& line) const { return seen.contains(line); }
    // Matches by prefix, so "reconnect" also counts "reconnectAttempt [1]". A trailing space, as
    // in "connect ", limits it to a single name.
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const auto& s : seen)
            n += s.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

// gtest builds a new fixture for each test, and with it a new peer, so handshake and event lists
// start empty. Clients are locals of the tests and go away before the clock they were given.
struct SocketIoClientTest : ::testing::Test {
    RealtimePeer peer;
    ManualClock clock;

    std::unique_ptr<SocketIoClient> makeClient(SocketIoClient::Options options = {})
    {
        return std::make_unique<SocketIoClient>(peer.url(), std::move(options), clock);
    }
    static QJsonObject auth(const QString& token) { return QJsonObject{{u"token"_s, token}}; }
};

} // namespace

TEST_F(SocketIoClientTest, HandshakeUsesWebSocketOnlyWithAuthAndHeaders)
{
    SocketIoClient::Options options;
    // Sent in mixed case and looked up in lower case below, because Node lowercases the names of
    // incoming headers.
    options.extraHeaders = {
        {"Origin", "https://app.orvane.example"}, {"X-Client-Version", "1.2 (build 3)"}, {"X-Client-Platform", "macos"}};
    auto client = makeClient(options);
    Recorder recorder;
    recorder.attach(*client);
    EXPECT_EQ(client->status(), SocketIoClient::Status::notConnected);

    client->connectWithPayload(auth(u"tok-123"_s));
    EXPECT_EQ(client->status(), SocketIoClient::Status::connecting);
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));

    // Pins the order as well as the content: the status is already connected when the connect
    // handlers run, so a handler may emit straight away. "/" is the default namespace.
    EXPECT_EQ(recorder.seen,
              (QStringList{uR"(statusChange ["connecting"])"_s, uR"(statusChange ["connected"])"_s, uR"(connect ["/"])"_s}));
    const QJsonArray handshakes = peer.handshakes();
    ASSERT_EQ(handshakes.size(), 1);
    const QJsonObject h = handshakes[0].toObject();
    EXPECT_EQ(h.value(u"transport"_s).toString(), u"websocket"_s);
    // The query belongs to the request that opened the engine. Finding websocket there rules out a
    // start by long polling with a later upgrade, and EIO 4 is the Engine.IO protocol revision
    // that goes with socket.io 4.
    EXPECT_EQ(h.value(u"query"_s).toObject().value(u"transport"_s).toString(), u"websocket"_s);
    EXPECT_EQ(h.value(u"query"_s).toObject().value(u"EIO"_s).toString(), u"4"_s);
    EXPECT_EQ(h.value(u"auth"_s).toObject(), auth(u"tok-123"_s));
    const QJsonObject headers = h.value(u"headers"_s).toObject();
    EXPECT_EQ(headers.value(u"origin"_s).toString(), u"https://app.orvane.example"_s);
    EXPECT_EQ(headers.value(u"x-client-version"_s).toString(), u"1.2 (build 3)"_s);
    EXPECT_EQ(headers.value(u"x-client-platform"_s).toString(), u"macos"_s);
}

TEST_F(SocketIoClientTest, NamedEventsAndBinaryAttachmentsArriveIntact)
{
    auto client = makeClient();
    client->connectWithPayload(auth(u"t"_s));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));
    peer.setAckPolicy(QJsonObject{{u"mode"_s, u"none"_s}});

    // Each byte value once, including zero and bytes that are not valid UTF-8, so an attachment
    // treated as text anywhere on the way would come out changed.
    QByteArray every(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        every[i] = char(i);
    struct Case {
        const char* label;
        QByteArray bytes;
    };
    // The sizes run from 0 through 8192 + 256 = 8448 to 256 * 4096 = 1048576 bytes. The empty one
    // shows that an attachment without content still arrives as an attachment and does not shift
    // those after it.
    const std::array cases{
        Case{"empty", QByteArray()},
        Case{"every byte value", every},
        Case{"one second of audio", QByteArray(8192, '\x5a') + every},
        Case{"a megabyte", every.repeated(4096)},
    };
    for (const Case& c : cases) {
        // 2^53 = 9007199254740992 ends the range in which a double holds each integer exactly, so
        // a number that was rounded or cut to 32 bits on the way shows up here.
        client->emitEvent(QStringLiteral("audio_chunk"),
                          QJsonObject{{u"label"_s, QString::fromUtf8(c.label)}, {u"n"_s, qint64(1) << 53}},
                          {{QStringLiteral("audio"), c.bytes}});
    }
    // Sent last on the same connection, which keeps order: once the join has been recorded, the
    // chunks before it have been too, and the list can be read without waiting again. The ü checks
    // that text travels as UTF-8.
    client->emitEvent(QStringLiteral("join"), QJsonObject{{u"recording_id"_s, u"rec-ü"_s}});
    ASSERT_TRUE(waitUntil([&] { return peer.eventsNamed(u"join"_s).size() == 1; }));

    const QJsonArray chunks = peer.eventsNamed(u"audio_chunk"_s);
    ASSERT_EQ(chunks.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        const QJsonObject item = chunks[qsizetype(i)].toObject().value(u"args"_s).toArray().at(0).toObject();
        EXPECT_EQ(item.value(u"label"_s).toString(), QString::fromUtf8(cases[i].label));
        EXPECT_EQ(item.value(u"n"_s).toInteger(), qint64(1) << 53);
        // The peer answers control requests in JSON, which has no binary type, so it wraps
        // received bytes as base64 under _binaryBase64.
        EXPECT_EQ(QByteArray::fromBase64(item.value(u"audio"_s).toObject().value(u"_binaryBase64"_s).toString().toLatin1()),
                  cases[i].bytes);
    }
    // Compares the whole argument list, so an extra argument or an added field fails as well.
    EXPECT_EQ(peer.eventsNamed(u"join"_s)[0].toObject().value(u"args"_s).toArray(),
              (QJsonArray{QJsonObject{{u"recording_id"_s, u"rec-ü"_s}}}));
}

TEST_F(SocketIoClientTest, ServerEventsRunHandlersInRegistrationOrder)
{
    auto client = makeClient();
    QStringList order;
    client->on(u"status"_s, [&](const SocketIoClient::EventData& d) {
        order << u"first "_s + d.items[0].toObject().value(u"input_id"_s).toString();
    });
    client->on(u"status"_s, [&](const SocketIoClient::EventData& d) {
        order << u"second "_s + d.items[0].toObject().value(u"input_id"_s).toString();
    });
    // The client's own error handler and the server-event handler share the name.
    QStringList errors;
    client->on(u"error"_s, [&](const SocketIoClient::EventData& d) {
        errors << u"client "_s + QString::fromUtf8(QJsonDocument(d.items).toJson(QJsonDocument::Compact));
    });
    client->on(u"error"_s, [&](const SocketIoClient::EventData& d) {
        errors << u"server "_s + QString::fromUtf8(QJsonDocument(d.items).toJson(QJsonDocument::Compact));
    });
    client->connectWithPayload(auth(u"t"_s));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));

    peer.emitToAll(u"status"_s, QJsonArray{QJsonObject{{u"input_id"_s, u"a"_s}}});
    peer.emitToAll(u"error"_s, QJsonArray{QJsonObject{{u"message"_s, u"boom"_s}, {u"code"_s, u"E1"_s}}});
    // Carries a second argument, 2, to show that handlers reading only items[0] are not disturbed
    // by more items.
    peer.emitToAll(u"status"_s, QJsonArray{QJsonObject{{u"input_id"_s, u"b"_s}}, 2});
    // The error was emitted between the two status events, so when both handlers have seen the
    // second status, the error has been delivered too and needs no wait of its own.
    ASSERT_TRUE(waitUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (QStringList{u"first a"_s, u"second a"_s, u"first b"_s, u"second b"_s}));
    // QJsonObject keeps its keys sorted, so code comes before message here although the test
    // emitted them the other way round.
    EXPECT_EQ(errors,
              (QStringList{uR"(client [{"code":"E1","message":"boom"}])"_s, uR"(server [{"code":"E1","message":"boom"}])"_s}));
}

TEST_F(SocketIoClientTest, ServerBinaryEventsArriveWithTheirAttachmentsInOrder)
{
    auto client = makeClient();
    QList<SocketIoClient::EventData> received;
    client->on(u"blob"_s, [&](const SocketIoClient::EventData& d) { received << d; });
    client->connectWithPayload(auth(u"t"_s));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));
    // The length is given because the data starts with a zero byte; taken as a C string it would
    // be empty.
    const QByteArray first("\x00\x01\x02", 3);
    // Above 65535 bytes a WebSocket frame needs its 64-bit length field, so the two attachments
    // take different paths through frame parsing.
    const QByteArray second(70000, '\xee');
    peer.emitToAll(u"blob"_s,
                   QJsonArray{QJsonObject{{u"a"_s, QJsonObject{{u"_binaryBase64"_s, QString::fromLatin1(first.toBase64())}}},
                                          {u"b"_s, QJsonObject{{u"_binaryBase64"_s, QString::fromLatin1(second.toBase64())}}},
                                          {u"n"_s, 1}}});
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    ASSERT_EQ(received[0].attachments.size(), 2);
    const QJsonObject item = received[0].items.at(0).toObject();
    // The item holds a placeholder with the attachment's number instead of the bytes. Looking the
    // bytes up through that number checks that each field points to its own attachment, not merely
    // that both arrived.
    EXPECT_EQ(received[0].attachments[*SocketIoPacket::placeholderNumber(item.value(u"a"_s))], first);
    EXPECT_EQ(received[0].attachments[*SocketIoPacket::placeholderNumber(item.value(u"b"_s))], second);
    EXPECT_EQ(item.value(u"n"_s).toInt(), 1);
}

TEST_F(SocketIoClientTest, AConsumerThatKeepsUpLosesNothingOfABurst)
{
    // A burst far beyond the stream's 256 reaches a consumer that awaits
    // the stream, event for event.
    auto client = makeClient();
    // Keeps the newest 256 values and discards older ones when the reader falls behind, counting
    // them in droppedCount.
    Channel<int> stream(ChannelPolicy::keepNewest(256));
    client->on(u"n"_s, [&](const SocketIoClient::EventData& d) { stream.send(d.items.at(0).toInt()); });
    client->connectWithPayload(auth(u"t"_s));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));
    QList<int> seen;
    // The channel and the output list are passed as parameters because a coroutine keeps its
    // parameters in its frame. Captures would live in the temporary lambda object, which is gone
    // at the end of this statement while the coroutine is still suspended. The list is passed by
    // reference and has to outlive the task.
    auto consumer = [](Channel<int> s, QList<int>& out) -> QCoro::Task<void> {
        while (auto v = co_await s.next())
            out << *v;
    }(stream, seen);
    // 2000 events against room for 256: if the whole burst were queued before the consumer got a
    // turn, 1744 values would be lost.
    peer.post(u"/__emit"_s, QJsonObject{{u"event"_s, u"n"_s}, {u"args"_s, QJsonArray{7}}, {u"times"_s, 2000}});
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2000; }));
    EXPECT_EQ(stream.droppedCount(), 0u);
    // After finish, next() gives no value, which ends the consumer's loop and lets runTask see the
    // task complete. Without it the task would wait for more until the time limit.
    stream.finish();
    orvane::test::runTask(std::move(consumer), std::chrono::seconds(5));
}

TEST_F(SocketIoClientTest, RefusedNamespaceConnectArrivesAsErrorWhileConnecting)
{
    // The rule has to be in place before the client connects, since it is applied to the
    // handshake.
    peer.refuseHandshakes(QJsonObject{
        {u"mode"_s, u"refuse"_s}, {u"message"_s, u"invalid token"_s}, {u"data"_s, QJsonObject{{u"code"_s, u"AUTH"_s}}}});
    auto client = makeClient();
    Recorder recorder;
    recorder.attach(*client, {u"error"_s, u"connect"_s});
    // Read inside the handler, because the status at the moment of the report is what counts and
    // it could have changed by the time the wait returns.
    SocketIoClient::Status statusAtError{};
    client->on(u"error"_s, [&](const SocketIoClient::EventData&) { statusAtError = client->status(); });
    client->connectWithPayload(auth(u"bad"_s));
    ASSERT_TRUE(waitUntil([&] { return !recorder.seen.isEmpty(); }));
    EXPECT_EQ(recorder.seen, (QStringList{uR"(error [{"data":{"code":"AUTH"},"message":"invalid token"}])"_s}));
    // Tells a refusal by the server apart from other errors, which use the same event name but
    // leave this flag false, such as an emit without a connection or a failed transport.
    EXPECT_TRUE(recorder.data[0].handshakeRefusal);
    EXPECT_EQ(statusAtError, SocketIoClient::Status::connecting);
    // A refusal does not make the client try again at once: there is one handshake and no second
    // one behind it.
    EXPECT_EQ(peer.handshakes().size(), 1);
}

TEST_F(SocketIoClientTest, EmitWhileNotConnectedIsDroppedWithAnError)
{
    auto client = makeClient();
    Recorder recorder;
    recorder.attach(*client, {u"error"_s});
    client->emitEvent(u"join"_s, QJsonObject{{u"recording_id"_s, u"r"_s}});
    // Checked without waiting, so the error has to be reported from within emitEvent itself.
    EXPECT_EQ(recorder.seen, (QStringList{uR"(error ["Tried emitting join when not connected"])"_s}));
    EXPECT_FALSE(recorder.data[0].handshakeRefusal);

    client->connectWithPayload(auth(u"t"_s));
    client->emitEvent(u"pause"_s, QJsonObject{{u"recording_id"_s, u"r"_s}}); // still connecting
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));
    client->emitEvent(u"resume"_s, QJsonObject{{u"recording_id"_s, u"r"_s}});
    // The resume is the first event that may be sent. Had join and pause been queued until the
    // connection was up, they would have gone out ahead of it, so finding neither once it has
    // arrived shows they were dropped.
    ASSERT_TRUE(waitUntil([&] { return !peer.events().isEmpty(); }));
    EXPECT_EQ(recorder.count(u"error"_s), 2);
    EXPECT_TRUE(peer.eventsNamed(u"join"_s).isEmpty());
    EXPECT_TRUE(peer.eventsNamed(u"pause"_s).isEmpty());
    EXPECT_EQ(peer.eventsNamed(u"resume"_s).size(), 1);
}

TEST_F(SocketIoClientTest, LostTransportReportsTheDisconnectAndReconnectsByItselfOnTheInjectedClock)
{
    auto client = makeClient();
    Recorder recorder;
    recorder.attach(*client, {u"connect"_s, u"disconnect"_s, u"reconnect"_s, u"reconnectAttempt"_s});
    client->connectWithPayload(auth(u"tok"_s));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));

    peer.dropConnections();
    // The status goes to connecting and not to disconnected because the client means to come back
    // by itself; the disconnect is still reported as an event.
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connecting; }));
    EXPECT_EQ(recorder.seen, (QStringList{uR"(connect ["/"])"_s, uR"(disconnect ["transport close"])"_s,
                                          uR"(reconnect ["transport close"])"_s}));
    // The clock may only be advanced once the reconnect alarm is armed. An alarm set after the
    // advance would count from the later time and not fire.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() > 0; }));
    clock.advance(10s);
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));
    EXPECT_TRUE(recorder.saw(uR"(reconnectAttempt [1])"_s));
    // The trailing space keeps the prefix to the connect event itself: one from the first
    // connection, one from the rejoin.
    EXPECT_EQ(recorder.count(u"connect "_s), 2);
    // The rejoin carries the same auth payload.
    const QJsonArray handshakes = peer.handshakes();
    ASSERT_EQ(handshakes.size(), 2);
    EXPECT_EQ(handshakes[1].toObject().value(u"auth"_s).toObject(), auth(u"tok"_s));
}

// With a payload source the connect packet waits for its answer, on the
// first connect and on every reconnection; an answer that comes after the
// transport was closed sends nothing, and no answer keeps the last payload.
TEST_F(SocketIoClientTest, APayloadSourceIsAskedBeforeEveryNamespaceConnect)
{
    auto client = makeClient();
    // Parks the answers so that the test decides when, and whether before or after a close, each
    // one is given.
    QList<SocketIoClient::PayloadAnswer> waiting;
    client->setPayloadSource([&](SocketIoClient::PayloadAnswer answer) { waiting << std::move(answer); });
    client->connectWithPayload(auth(u"given"_s));
    ASSERT_TRUE(waitUntil([&] { return waiting.size() == 1; }));
    // The engine is open, the namespace waits for the payload.
    EXPECT_EQ(client->status(), SocketIoClient::Status::connecting);
    // The auth middleware has seen nothing, so the connect packet is really held back and not sent
    // first with the payload passed to connectWithPayload.
    EXPECT_TRUE(peer.handshakes().isEmpty());
    waiting.takeFirst()(auth(u"fresh-1"_s));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));

    // The client's own reconnection asks again; no answer sends the last payload.
    peer.dropConnections();
    // Both conditions are needed: the status shows that the loss was noticed, the pending alarm
    // that the next attempt is armed and advancing the clock will reach it.
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connecting && clock.pendingAlarms() > 0; }));
    clock.advance(10s);
    ASSERT_TRUE(waitUntil([&] { return waiting.size() == 1; }));
    // Without an answer the client falls back on what it last sent, fresh-1, not on the "given"
    // payload from the connect call.
    waiting.takeFirst()(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));

    // An answer that arrives after the transport was closed is dropped.
    client->closeTransport();
    client->connectWithPayload(auth(u"given"_s));
    ASSERT_TRUE(waitUntil([&] { return waiting.size() == 1; }));
    // Taken out of the list and kept past the close, so the next connect adds its own request and
    // the size check below sees exactly that one.
    SocketIoClient::PayloadAnswer late = waiting.takeFirst();
    client->closeTransport();
    late(auth(u"late"_s));
    client->connectWithPayload(auth(u"given"_s));
    ASSERT_TRUE(waitUntil([&] { return waiting.size() == 1; }));
    waiting.takeFirst()(auth(u"fresh-3"_s));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));

    QStringList sent;
    for (const QJsonValue& h : peer.handshakes())
        sent << h.toObject().value(u"auth"_s).toObject().value(u"token"_s).toString();
    // One entry for each namespace connect: the first, the reconnection with the repeated payload,
    // and the last. Neither "given" nor "late" ever reached the server.
    EXPECT_EQ(sent, (QStringList{u"fresh-1"_s, u"fresh-1"_s, u"fresh-3"_s}));
}

TEST_F(SocketIoClientTest, WithoutReconnectionALostTransportEndsInDisconnect)
{
    struct Case {
        const char* label;
        // Each cut acts on the server side, so the client learns of the loss only through the
        // network. The reason it reports depends on whether a disconnect packet came first or the
        // transport just closed.
        std::function<void(RealtimePeer&)> cut;
        const char* reason;
    };
    const std::array cases{
        Case{"network lost", [](RealtimePeer& p) { p.dropConnections(); }, "transport close"},
        Case{"server disconnect", [](RealtimePeer& p) { p.post(u"/__server-disconnect"_s); }, "io server disconnect"},
        // A server that leaves the engine open: the client closes it, having
        // no namespace left on it.
        Case{"server leaves the namespace only",
             [](RealtimePeer& p) {
                 p.post(u"/__server-disconnect"_s, QJsonObject{{u"close"_s, false}});
             },
             "io server disconnect"},
    };
    // The cases share one peer and one clock. Each therefore ends by waiting until no alarm and no
    // engine is left, so that the next one does not count leftovers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SocketIoClient::Options options;
        options.reconnects = false;
        auto client = makeClient(options);
        Recorder recorder;
        recorder.attach(*client, {u"disconnect"_s, u"reconnect"_s});
        client->connectWithPayload(auth(u"t"_s));
        ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));
        c.cut(peer);
        ASSERT_TRUE(waitUntil([&] { return !recorder.seen.isEmpty(); }));
        // Compares the whole list: one disconnect with its reason and no reconnect beside it.
        EXPECT_EQ(recorder.seen, QStringList{QStringLiteral("disconnect [\"%1\"]").arg(QString::fromUtf8(c.reason))});
        EXPECT_EQ(client->status(), SocketIoClient::Status::disconnected);
        // No reconnection is armed. A server's disconnect comes before it
        // closes the transport, whose heartbeat goes with it.
        EXPECT_TRUE(waitUntil([&] { return clock.pendingAlarms() == 0u; })) << clock.pendingAlarms();
        // engines() gives -1 when the answer holds no count, so a failed control request does not
        // pass for zero connections.
        EXPECT_TRUE(waitUntil([&] { return peer.engines() == 0; })) << peer.engines();
    }
}

TEST_F(SocketIoClientTest, LeavingAndClosingReportClientDisconnect)
{
    auto client = makeClient();
    Recorder recorder;
    recorder.attach(*client, {u"disconnect"_s, u"connect"_s});
    client->connectWithPayload(auth(u"t"_s));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));
    client->leaveNamespace();
    // Leaving takes effect at once on the client's side, without waiting for the server.
    EXPECT_EQ(client->status(), SocketIoClient::Status::disconnected);
    client->closeTransport();
    // Closing the transport after leaving adds no second disconnect; the namespace was already
    // gone.
    EXPECT_EQ(recorder.seen, (QStringList{uR"(connect ["/"])"_s, uR"(disconnect ["io client disconnect"])"_s}));
    // Reusable: a later connect joins again.
    client->connectWithPayload(auth(u"t2"_s));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));
    EXPECT_EQ(peer.handshakes().last().toObject().value(u"auth"_s).toObject(), auth(u"t2"_s));
}

TEST_F(SocketIoClientTest, FailedConnectionReportsTheTransportErrorWhileConnecting)
{
    SocketIoClient::Options options;
    options.reconnects = false;
    // A port nobody listens on: take one and close it again.
    QUrl dead = peer.url();
    dead.setPort(1);
    // Built directly because makeClient uses the peer's own address. It still takes the fixture's
    // clock.
    SocketIoClient client(dead, options, clock);
    Recorder recorder;
    recorder.attach(client, {u"error"_s, u"disconnect"_s});
    client.connectWithPayload(auth(u"t"_s));
    // Waits for the disconnect because it is the last report; the error that explains it has been
    // recorded by then.
    ASSERT_TRUE(waitUntil([&] { return recorder.count(u"disconnect"_s) == 1; }));
    ASSERT_GE(recorder.seen.size(), 2);
    // Only the start is compared, since the wording of a connection error comes from the network
    // layer and differs between platforms.
    EXPECT_TRUE(recorder.seen[0].startsWith(u"error [\""_s));
    EXPECT_FALSE(recorder.data[0].handshakeRefusal);
    EXPECT_EQ(recorder.seen.last(), uR"(disconnect ["transport error"])"_s);
}

TEST_F(SocketIoClientTest, VerboseLoggingNeverWritesTheToken)
{
    SocketIoClient::Options options;
    options.log = true;
    auto client = makeClient(options);
    QStringList lines;
    // Collects the log lines in memory, so the test can search what was written during the connect
    // and the emit.
    client->setLogSink([&](const QString& line) { lines << line; });
    client->connectWithPayload(auth(u"secret-token-value"_s));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));
    client->emitEvent(u"join"_s, QJsonObject{{u"recording_id"_s, u"r1"_s}});
    // Keeps the connection in use until the join has arrived, so the collected lines also cover
    // traffic after the handshake.
    ASSERT_TRUE(waitUntil([&] { return peer.eventsNamed(u"join"_s).size() == 1; }));
    // With no lines at all, the loop below would pass without checking anything.
    EXPECT_FALSE(lines.isEmpty());
    // 40 is an Engine.IO message (4) holding a socket.io connect (0). That packet carries the auth
    // payload, so it is logged with a note in place of the payload.
    EXPECT_TRUE(lines.contains(u"socket.io: send 40 <auth withheld>"_s));
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(u"secret-token-value"_s)) << line.toStdString();
}

TEST(SocketIoClientHeartbeat, AnswersPingsAndGivesUpWhenThePingsStop)
{
    // Uses a peer of its own, as the fixture's takes no arguments. Pings every 50 ms keep the test
    // short, while the 5000 ms timeout leaves a slow machine room to answer.
    RealtimePeer peer({u"--ping-interval"_s, u"50"_s, u"--ping-timeout"_s, u"5000"_s});
    ManualClock clock;
    SocketIoClient client(peer.url(), {}, clock);
    Recorder recorder;
    recorder.attach(client, {u"ping"_s, u"pong"_s, u"reconnect"_s});
    client.connectWithPayload(QJsonObject{{u"token"_s, u"t"_s}});
    // Answered pings keep the server from closing the connection.
    ASSERT_TRUE(waitUntil([&] { return recorder.count(u"pong"_s) >= 3; }));
    EXPECT_EQ(client.status(), SocketIoClient::Status::connected);
    EXPECT_EQ(recorder.count(u"reconnect"_s), 0);
    // With the heartbeat deadline passed on the client's clock it drops the
    // transport and reconnects.
    clock.advance(60s);
    ASSERT_TRUE(waitUntil([&] { return recorder.saw(uR"(reconnect ["ping timeout"])"_s); }));
}

TEST_F(SocketIoClientTest, ClosingRightAfterAnEmitStillDeliversIt)
{
    // A recording's "stop" is often the last thing emitted before the socket
    // is closed in the same turn of the event loop.
    auto client = makeClient();
    client->connectWithPayload(auth(u"t"_s));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SocketIoClient::Status::connected; }));
    peer.setAckPolicy(QJsonObject{{u"mode"_s, u"none"_s}});
    // The 256 KiB attachment goes ahead of the stop, so there is a good amount of data to write
    // out when the close follows in the same turn.
    client->emitEvent(QStringLiteral("audio_chunk"), QJsonObject{{u"chunk_num"_s, 7}},
                      {{QStringLiteral("audio"), QByteArray(256 * 1024, '\x5a')}});
    client->emitEvent(QStringLiteral("stop"), QJsonObject{{u"recording_id"_s, u"rec-1"_s}});
    client->leaveNamespace();
    client->closeTransport();
    // Destroys the client before the event loop has run again, so delivery must not depend on the
    // client object still being there.
    client.reset();
    // The stop was emitted after the chunk on the same connection, so its arrival means the chunk
    // has been recorded as well.
    ASSERT_TRUE(waitUntil([&] { return peer.eventsNamed(u"stop"_s).size() == 1; }));
    EXPECT_EQ(peer.eventsNamed(u"audio_chunk"_s).size(), 1);
}
