#include "OrvaneClient/Realtime/OrvaneSocket.h"

#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvanePlatform/ManualClock.h"
#include "RealtimePeer.h"
#include "support/NodePeer.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <algorithm>
#include <array>
#include <chrono>

using namespace orvane;
using Event = OrvaneSocket::Event;
using orvane::test::RealtimePeer;
using orvane::test::waitUntil;

namespace {

struct ScheduledRetry {
    double delay;
    std::function<void()> work;
};

struct OrvaneSocketTest : ::testing::Test {
    RealtimePeer peer;
    ManualClock clock;
    OfflineSimulation offline;
    std::vector<ScheduledRetry> retries;
    QStringList logLines;

    Configuration configuration() const
    {
        Configuration c;
        c.socketURL = peer.url();
        c.frontendURL = QUrl(QStringLiteral("https://app.orvane.example"));
        return c;
    }

    std::unique_ptr<OrvaneSocket> makeSocket(bool reconnects = true, std::optional<QString> version = std::nullopt,
                                             std::optional<QString> platform = std::nullopt, bool verbose = false)
    {
        auto socket = std::make_unique<OrvaneSocket>(
            configuration(), verbose, reconnects, version, platform, offline,
            [this](double delay, std::function<void()> work) { retries.push_back({delay, std::move(work)}); }, clock);
        socket->setLogger([this](const QString& line) { logLines << line; });
        return socket;
    }

    static std::vector<Event> drain(OrvaneSocket& socket)
    {
        std::vector<Event> out;
        while (auto e = socket.events().tryNext())
            out.push_back(*e);
        return out;
    }

    bool connectAndWait(OrvaneSocket& socket, const QString& token = QStringLiteral("tok"))
    {
        socket.connect(token);
        return waitUntil([&] { return socket.isConnected(); });
    }

    QStringList linesStartingWith(const QString& prefix) const
    {
        QStringList out;
        for (const auto& l : logLines)
            if (l.startsWith(prefix))
                out << l;
        return out;
    }
};

} // namespace

TEST_F(OrvaneSocketTest, HandshakeHeadersDependOnWhoBuiltTheSocket)
{
    struct Case {
        const char* label;
        std::optional<QString> version;
        std::optional<QString> platform;
    };
    const std::array cases{
        Case{"recording", std::nullopt, std::nullopt},
        Case{"recovery and live updates", QStringLiteral("1.0.0 (build 1)"), QStringLiteral("macos")},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        auto socket = makeSocket(c.version.has_value(), c.version, c.platform);
        EXPECT_FALSE(socket->isConnected());
        socket->connect(QStringLiteral("access-%1").arg(i));
        // Connecting is not connected.
        EXPECT_FALSE(socket->isConnected());
        ASSERT_TRUE(waitUntil([&] { return socket->isConnected(); }));
        const QJsonObject h = peer.handshakes().at(qsizetype(i)).toObject();
        EXPECT_EQ(h.value("transport").toString(), "websocket");
        EXPECT_EQ(h.value("auth").toObject(), (QJsonObject{{"token", QStringLiteral("access-%1").arg(i)}}));
        const QJsonObject headers = h.value("headers").toObject();
        EXPECT_EQ(headers.value("origin").toString(), "https://app.orvane.example");
        EXPECT_EQ(headers.value("x-client-version").toString(), c.version.value_or(QString()));
        EXPECT_EQ(headers.value("x-client-platform").toString(), c.platform.value_or(QString()));
        EXPECT_EQ(headers.contains("x-client-version"), c.version.has_value());
    }
}

TEST_F(OrvaneSocketTest, EmitsCommandsAndChunksWithTheirKeys)
{
    auto socket = makeSocket();
    ASSERT_TRUE(connectAndWait(*socket));
    peer.setAckPolicy(QJsonObject{{"mode", "none"}});
    logLines.clear();

    const QByteArray audio = QByteArray::fromHex("000102fffe") + QByteArray(8192, '\x11');
    socket->join("rec-1");
    socket->pause("rec-1");
    socket->resume("rec-1");
    socket->stop("rec-1", std::nullopt);
    socket->stop("rec-1", QString(""));
    socket->stop("rec-1", QString("notater ✓"));
    socket->emitChunk("rec-1", 12, 3, 1000, audio);
    socket->emitChunk("rec-1", 13, 3, 980, "audio/aac", QByteArray("x"));
    ASSERT_TRUE(waitUntil([&] { return peer.events().size() == 8; }));

    const QJsonArray events = peer.events();
    const auto item = [&](int i) { return events[i].toObject().value("args").toArray(); };
    const QJsonArray expectedCommands[] = {
        {QJsonObject{{"recording_id", "rec-1"}}},
        {QJsonObject{{"recording_id", "rec-1"}}},
        {QJsonObject{{"recording_id", "rec-1"}}},
        {QJsonObject{{"recording_id", "rec-1"}}},
        {QJsonObject{{"recording_id", "rec-1"}, {"user_notes", ""}}},
        {QJsonObject{{"recording_id", "rec-1"}, {"user_notes", "notater ✓"}}},
    };
    const char* names[] = {"join", "pause", "resume", "stop", "stop", "stop"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].toObject().value("name").toString(), names[i]);
        EXPECT_EQ(item(i), expectedCommands[i]);
    }
    const QJsonObject chunk = item(6).at(0).toObject();
    EXPECT_EQ(item(6).size(), 1);
    EXPECT_EQ(chunk.keys(), (QStringList{"audio", "chunk_num", "duration_ms", "mime_type", "recording_id", "segment_number"}));
    EXPECT_EQ(chunk.value("recording_id").toString(), "rec-1");
    EXPECT_EQ(chunk.value("chunk_num").toInteger(), 12);
    EXPECT_EQ(chunk.value("segment_number").toInteger(), 3);
    EXPECT_EQ(chunk.value("duration_ms").toInteger(), 1000);
    EXPECT_EQ(chunk.value("mime_type").toString(), "audio/mp4");
    EXPECT_EQ(QByteArray::fromBase64(chunk.value("audio").toObject().value("_binaryBase64").toString().toLatin1()), audio);
    EXPECT_EQ(item(7).at(0).toObject().value("mime_type").toString(), "audio/aac");

    EXPECT_EQ(linesStartingWith("socket emit:"),
              (QStringList{"socket emit: join recording=rec-1", "socket emit: pause recording=rec-1",
                           "socket emit: resume recording=rec-1", "socket emit: stop recording=rec-1",
                           "socket emit: stop recording=rec-1 (with notes)",
                           "socket emit: stop recording=rec-1 (with notes)"}));
}

TEST_F(OrvaneSocketTest, DecodesEveryServerEventAsPublished)
{
    auto socket = makeSocket();
    ASSERT_TRUE(connectAndWait(*socket));
    drain(*socket);
    logLines.clear();

    const std::optional<QString> none;
    struct Case {
        const char* event;
        QJsonArray args;
        std::optional<Event> expected; // nothing published
        const char* logLine;           // nullptr: no line
    };
    using E = Event;
    const std::array cases{
        Case{"ack", {QJsonObject{{"recording_id", "r1"}, {"chunk_num", 7}, {"segment_number", 2}, {"stored", true}}},
             Event{E::Ack{AckDelivery{QStringLiteral("r1"), 2, 7, true, true}}}, nullptr},
        Case{"ack", {QJsonObject{{"chunk_num", 1}, {"segment_number", 5}, {"segment_mismatch", true},
                                 {"server_current_segment", 3}, {"segment_finalized", false}}},
             Event{E::SegmentMismatch{SegmentRejection{none, 5, 1, 3, false, std::nullopt, true, true}}}, nullptr},
        Case{"ack", {QJsonArray{1, 2}}, std::nullopt, nullptr},
        Case{"ack", {}, std::nullopt, nullptr},
        Case{"status", {QJsonObject{{"input_status", "PAUSED"}, {"input_id", "in-1"}}},
             Event{E::Status{InputStatus::paused, "in-1"}}, "socket recv status: {input_id=in-1, input_status=PAUSED}"},
        Case{"status", {QJsonObject{{"input_id", "in-1"}}}, Event{E::Status{InputStatus::unknownWith(""), "in-1"}},
             "socket recv status: {input_id=in-1}"},
        Case{"status", {"text"}, std::nullopt, nullptr},
        Case{"job_update",
             {QJsonObject{{"note_id", "n1"}, {"processing_step", "summary"}, {"status", "Completed"}, {"job_type", "note"},
                          {"error", QJsonValue::Null}, {"session_id", "s1"}}},
             Event{E::JobUpdate{QStringLiteral("n1"), QStringLiteral("summary"), JobStatus(JobStatus::completed),
                                QStringLiteral("note"), none, QStringLiteral("s1")}},
             "socket recv job_update: {error=null, job_type=note, note_id=n1, processing_step=summary, session_id=s1, status=Completed}"},
        Case{"job_update", {QJsonObject{{"status", 3}}}, Event{E::JobUpdate{}}, "socket recv job_update: {status=3}"},
        Case{"recording_updated", {QJsonObject{{"recording_id", "r1"}, {"status", "processing"}}},
             Event{E::RecordingUpdated{"r1", InputStatus(InputStatus::processing)}},
             "socket recv recording_updated: {recording_id=r1, status=processing}"},
        Case{"recording_updated", {QJsonObject{{"status", "active"}}}, std::nullopt,
             "socket recv recording_updated: {status=active}"},
        Case{"input_updated", {QJsonObject{{"input_id", "i1"}, {"status", 4}}}, Event{E::InputUpdated{"i1", std::nullopt}},
             "socket recv input_updated: {input_id=i1, status=4}"},
        Case{"input_updated", {42}, std::nullopt, "socket recv input_updated: {}"},
        Case{"user_data_changed", {QJsonObject{{"version", 1}, {"topics", QJsonArray{"sessions", "calendar"}}}},
             Event{E::UserDataChanged{{RealtimeTopic::sessions, RealtimeTopic::fromRawValue("calendar")}}},
             "socket recv user_data_changed: topics=[sessions, calendar]"},
        Case{"user_data_changed", {QJsonObject{{"version", 1.7}, {"topics", QJsonArray{}}}}, Event{E::UserDataChanged{}},
             "socket recv user_data_changed: topics=[]"},
        Case{"error", {QJsonObject{{"message", "bad chunk"}, {"code", "E42"}}}, Event{E::ClientError{"transport error"}},
             "socket lifecycle: error transport error; rawData={code=E42, message=bad chunk}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event + (" " + QJsonDocument(c.args).toJson(QJsonDocument::Compact)).toStdString());
        logLines.clear();
        peer.emitToAll(c.event, c.args);
        // A marker event behind it shows that the case has been handled.
        peer.emitToAll("input_updated", {QJsonObject{{"input_id", "marker"}}});
        // One server event can publish more than one (an error does), so the
        // wait is for the marker itself, not for a count.
        const Event marker{E::InputUpdated{"marker", std::nullopt}};
        std::vector<Event> got;
        ASSERT_TRUE(waitUntil([&] {
            for (Event& e : drain(*socket))
                got.push_back(std::move(e));
            return !got.empty() && got.back() == marker;
        }));
        got.pop_back();
        if (c.expected) {
            ASSERT_GE(got.size(), 1u);
            EXPECT_EQ(got.front(), *c.expected);
        } else {
            EXPECT_TRUE(got.empty());
        }
        if (c.logLine)
            EXPECT_TRUE(logLines.contains(c.logLine)) << logLines.join('\n').toStdString();
        else
            EXPECT_EQ(logLines.size(), 1) << logLines.join('\n').toStdString(); // the marker's line only
    }
}

TEST_F(OrvaneSocketTest, ServerErrorWhileConnectedIsClientThenServerErrorWithoutRetry)
{
    auto socket = makeSocket();
    ASSERT_TRUE(connectAndWait(*socket));
    drain(*socket);
    peer.emitToAll("error", {QJsonObject{{"message", "quota"}, {"code", "Q"}}});
    peer.emitToAll("error", {"plain text"});
    ASSERT_TRUE(waitUntil([&] { return socket->events().bufferedCount() >= 4; }));
    EXPECT_EQ(drain(*socket), (std::vector<Event>{Event{Event::ClientError{"transport error"}},
                                                  Event{Event::ServerError{"quota", QStringLiteral("Q")}},
                                                  Event{Event::ClientError{"plain text"}},
                                                  Event{Event::ServerError{"unknown server error", std::nullopt}}}));
    EXPECT_TRUE(logLines.contains("socket recv error: quota; rawData={code=Q, message=quota}"));
    EXPECT_TRUE(logLines.contains("socket recv error: unknown server error; rawData={}"));
    EXPECT_TRUE(socket->isConnected());
    EXPECT_TRUE(retries.empty());
}

TEST_F(OrvaneSocketTest, MalformedUserDataEnvelopesWarnFiveTimesAndPublishNothing)
{
    auto socket = makeSocket();
    ASSERT_TRUE(connectAndWait(*socket));
    drain(*socket);
    logLines.clear();
    const std::array<QJsonArray, 6> envelopes{
        QJsonArray{QJsonObject{{"version", 2}, {"topics", QJsonArray{"sessions"}}}},
        QJsonArray{QJsonObject{{"version", "1"}, {"topics", QJsonArray{"sessions"}}}},
        QJsonArray{QJsonObject{{"version", 1}}},
        QJsonArray{QJsonObject{{"version", 1}, {"topics", QJsonArray{"sessions", 3}}}},
        QJsonArray{},
        QJsonArray{QJsonArray{}},
    };
    for (const auto& args : envelopes)
        peer.emitToAll("user_data_changed", args);
    peer.emitToAll("input_updated", {QJsonObject{{"input_id", "marker"}}});
    ASSERT_TRUE(waitUntil([&] { return socket->events().bufferedCount() >= 1; }));
    EXPECT_EQ(drain(*socket), (std::vector<Event>{Event{Event::InputUpdated{"marker", std::nullopt}}}));
    EXPECT_EQ(linesStartingWith("socket recv user_data_changed"),
              (QStringList{
                  "socket recv user_data_changed: malformed envelope ignored (shape=object, 1/5)",
                  "socket recv user_data_changed: malformed envelope ignored (shape=object, 2/5)",
                  "socket recv user_data_changed: malformed envelope ignored (shape=object, 3/5)",
                  "socket recv user_data_changed: malformed envelope ignored (shape=object, 4/5)",
                  "socket recv user_data_changed: malformed envelope ignored (shape=none, 5/5)",
              }));
}

TEST_F(OrvaneSocketTest, RefusedHandshakesRetryAtThePolicyDelaysAndStopAfterTheLast)
{
    peer.refuseHandshakes(QJsonObject{{"mode", "refuse"}, {"message", "token expired"}});
    auto socket = makeSocket(true);
    socket->connect("tok");
    const std::array<double, 6> delays{1, 2, 4, 8, 16, 30};
    for (size_t n = 1; n <= delays.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(waitUntil([&] { return retries.size() == n; }));
        EXPECT_EQ(retries.back().delay, delays[n - 1]);
        EXPECT_EQ(peer.handshakes().size(), qsizetype(n));
        EXPECT_TRUE(logLines.contains(
            QStringLiteral("socket: handshake refused — retrying authenticated in %1s (attempt %2/6)").arg(delays[n - 1]).arg(n)));
        retries.back().work();
    }
    // The seventh refusal only takes the connection down.
    ASSERT_TRUE(waitUntil([&] { return peer.handshakes().size() == 7 && !socket->events().isFinished() &&
                                       linesStartingWith("socket: closing transport (handshake-refused)").size() == 7; }));
    EXPECT_EQ(retries.size(), 6u);
    EXPECT_FALSE(socket->isConnected());
    EXPECT_TRUE(logLines.contains("socket recv error (handshake refused): token expired; rawData={message=token expired}"));
    EXPECT_TRUE(logLines.contains("socket emit: connect url=" + peer.url().toString() +
                                  " (with token) reason=auth-refusal-retry-3 status=disconnected"));
    std::vector<Event> events = drain(*socket);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], Event{Event::ClientError{"transport error"}});
    EXPECT_EQ(events[1], (Event{Event::ServerError{"token expired", std::nullopt}}));

    // Accepted again, a new connect succeeds; a stale retry then does nothing.
    peer.refuseHandshakes(QJsonObject{{"mode", "accept"}});
    ASSERT_TRUE(connectAndWait(*socket));
    retries[1].work();
    EXPECT_EQ(peer.handshakes().size(), 8);
}

TEST_F(OrvaneSocketTest, AnEmitWhileConnectingIsDroppedWithoutTakingTheAttemptDown)
{
    auto socket = makeSocket(true);
    socket->connect("tok");
    socket->join("rec-1");
    EXPECT_EQ(drain(*socket), (std::vector<Event>{Event{Event::ClientError{"Tried emitting join when not connected"}},
                                                  Event{Event::ServerError{"unknown server error", std::nullopt}}}));
    EXPECT_TRUE(logLines.contains("socket recv error: unknown server error; rawData={}"))
        << logLines.join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return socket->isConnected(); })) << logLines.join('\n').toStdString();
    EXPECT_TRUE(linesStartingWith("socket: closing transport").isEmpty());
    EXPECT_TRUE(retries.empty());
    EXPECT_EQ(peer.handshakes().size(), 1);
    EXPECT_TRUE(peer.eventsNamed("join").isEmpty());
}

// A lost network is not a refused handshake: a socket that reconnects by
// itself reports the loss at once and then tries again on its own capped
// backoff for as long as the network stays away, however many attempts fail.
TEST(OrvaneSocketOutage, ASelfReconnectingSocketReportsTheLossAndOutlastsAnyNumberOfFailedAttempts)
{
    orvane::test::NodePeer backend(QStringLiteral("server.mjs"));
    backend.start();
    const auto outage = [&](bool on) {
        backend.controlPost(QStringLiteral("/__outage"), QJsonDocument(QJsonObject{{"on", on}}));
    };
    Configuration configuration;
    configuration.socketURL = QUrl(backend.controlGet(QStringLiteral("/__app")).object().value("url").toString());
    configuration.frontendURL = QUrl(QStringLiteral("https://app.orvane.example"));
    ManualClock clock;
    OfflineSimulation offline;
    int policyRetries = 0;
    QStringList logLines;
    OrvaneSocket socket(configuration, false, true, std::nullopt, std::nullopt, offline,
                        [&](double, std::function<void()>) { ++policyRetries; }, clock);
    socket.setLogger([&](const QString& line) { logLines << line; });
    std::vector<Event> events;
    const auto collect = [&] {
        while (auto e = socket.events().tryNext())
            events.push_back(*e);
    };
    const auto count = [&]<typename T>(T) {
        collect();
        return std::count_if(events.begin(), events.end(), [](const Event& e) { return e.as<T>() != nullptr; });
    };

    socket.connect(QStringLiteral("tok"));
    ASSERT_TRUE(waitUntil([&] { return socket.isConnected(); }));
    outage(true);
    ASSERT_TRUE(waitUntil([&] { return count(Event::Disconnected{}) == 1; }));
    EXPECT_EQ(events.back(), Event{Event::Disconnected{"transport close"}});
    EXPECT_FALSE(socket.isConnected());

    // Twice as many failed attempts as refusals are allowed.
    constexpr int failedAttempts = 2 * int(SocketConnectPolicy::maxRefusalRetries);
    for (int attempt = 1; attempt <= failedAttempts; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() > 0; })) << logLines.join('\n').toStdString();
        // The backoff doubles from 1 s and stays under 5 s, spread by half.
        EXPECT_LE(clock.nextDeadline() - clock.now(), std::chrono::milliseconds(7500));
        clock.advanceTo(clock.nextDeadline());
        ASSERT_TRUE(waitUntil([&] { return count(Event::ClientError{}) == attempt; }))
            << logLines.join('\n').toStdString();
    }
    EXPECT_EQ(policyRetries, 0);
    for (const QString& line : logLines)
        EXPECT_FALSE(line.contains(QStringLiteral("handshake refused")) || line.contains(QStringLiteral("closing transport")))
            << line.toStdString();

    outage(false);
    ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() > 0; }));
    clock.advanceTo(clock.nextDeadline());
    ASSERT_TRUE(waitUntil([&] { return socket.isConnected(); })) << logLines.join('\n').toStdString();
    EXPECT_EQ(count(Event::Connected{}), 2);
    EXPECT_EQ(count(Event::Disconnected{}), 1);
}

TEST_F(OrvaneSocketTest, ASocketWithoutOwnReconnectionNeverRetriesARefusal)
{
    peer.refuseHandshakes(QJsonObject{{"mode", "refuse"}, {"message", "no"}});
    auto socket = makeSocket(false, "1", "macos");
    socket->connect("tok");
    ASSERT_TRUE(waitUntil([&] { return !linesStartingWith("socket: closing transport (handshake-refused)").isEmpty(); }));
    EXPECT_TRUE(retries.empty());
}

TEST_F(OrvaneSocketTest, SimulatedOfflineRefusesConnectsAndForcesTheConnectionOff)
{
    offline.setOffline(true);
    auto socket = makeSocket(true);
    socket->connect("tok");
    EXPECT_EQ(drain(*socket), (std::vector<Event>{Event{Event::Disconnected{"simulated-offline"}}}));
    EXPECT_TRUE(logLines.contains("socket connect refused: simulated-offline"));
    // Not forced off, so the end of offline mode connects nothing.
    offline.setOffline(false);
    EXPECT_FALSE(socket->isConnected());
    EXPECT_TRUE(peer.handshakes().isEmpty());

    ASSERT_TRUE(connectAndWait(*socket));
    offline.setOffline(true);
    EXPECT_FALSE(socket->isConnected());
    EXPECT_TRUE(logLines.contains("socket: leaving namespace (simulated-offline)"));
    EXPECT_TRUE(logLines.contains("socket: closing transport (simulated-offline)"));
    offline.setOffline(false);
    ASSERT_TRUE(waitUntil([&] { return socket->isConnected(); }));
    EXPECT_EQ(peer.handshakes().size(), 2);
    EXPECT_EQ(peer.handshakes().at(1).toObject().value("auth").toObject(), (QJsonObject{{"token", "tok"}}));
}

TEST_F(OrvaneSocketTest, SimulatedOfflineLeavesANonReconnectingSocketDown)
{
    auto socket = makeSocket(false);
    ASSERT_TRUE(connectAndWait(*socket));
    offline.setOffline(true);
    offline.setOffline(false);
    EXPECT_FALSE(socket->isConnected());
    EXPECT_EQ(peer.handshakes().size(), 1);
}

TEST_F(OrvaneSocketTest, KeepsTheNewest256EventsForASlowConsumer)
{
    auto socket = makeSocket();
    ASSERT_TRUE(connectAndWait(*socket));
    drain(*socket);
    for (int i = 0; i < 300; ++i)
        peer.emitToAll("input_updated", {QJsonObject{{"input_id", QString::number(i)}}});
    ASSERT_TRUE(waitUntil([&] { return socket->events().droppedCount() == 44; }));
    const std::vector<Event> events = drain(*socket);
    ASSERT_EQ(events.size(), 256u);
    EXPECT_EQ(events.front(), (Event{Event::InputUpdated{"44", std::nullopt}}));
    EXPECT_EQ(events.back(), (Event{Event::InputUpdated{"299", std::nullopt}}));
}

TEST_F(OrvaneSocketTest, ReleasingTheSocketEndsTheConsumersLoop)
{
    auto socket = makeSocket();
    ASSERT_TRUE(connectAndWait(*socket));
    Channel<Event> events = socket->events();
    int seen = 0;
    auto consumer = [](Channel<Event> stream, int& count) -> QCoro::Task<void> {
        while (auto e = co_await stream.next())
            ++count;
    };
    auto task = consumer(events, seen);
    ASSERT_TRUE(waitUntil([&] { return seen >= 1; }));
    socket.reset();
    orvane::test::runTask(std::move(task), std::chrono::seconds(5));
    EXPECT_TRUE(events.isFinished());
}

TEST_F(OrvaneSocketTest, WithoutALoggerNothingIsLoggedAndEverythingStillWorks)
{
    auto socket = std::make_unique<OrvaneSocket>(configuration(), std::nullopt, std::nullopt, offline);
    socket->connect("tok");
    ASSERT_TRUE(waitUntil([&] { return socket->isConnected(); }));
    socket->join("r");
    ASSERT_TRUE(waitUntil([&] { return peer.eventsNamed("join").size() == 1; }));
    EXPECT_EQ(drain(*socket).front(), Event{Event::Connected{}});
    socket->disconnect();
    EXPECT_FALSE(socket->isConnected());
    // Reusable after a disconnect.
    socket->connect("tok2");
    ASSERT_TRUE(waitUntil([&] { return socket->isConnected(); }));
}

TEST_F(OrvaneSocketTest, LifecycleLinesAndVerboseTracesNeverCarryTheToken)
{
    auto socket = makeSocket(true, std::nullopt, std::nullopt, true);
    ASSERT_TRUE(connectAndWait(*socket, "very-secret-token"));
    socket->join("r1");
    ASSERT_TRUE(waitUntil([&] { return peer.eventsNamed("join").size() == 1; }));
    socket->disconnect();
    EXPECT_TRUE(logLines.contains("socket lifecycle: connect (status=connected)"));
    EXPECT_TRUE(logLines.contains("socket lifecycle: statusChange data=connecting"));
    EXPECT_TRUE(logLines.contains("socket emit: disconnect"));
    EXPECT_TRUE(logLines.contains("socket lifecycle: disconnect reason=io client disconnect"));
    EXPECT_TRUE(logLines.contains("socket emit: connect url=" + peer.url().toString() + " (with token) reason=app status=notConnected"));
    for (const QString& line : logLines)
        EXPECT_FALSE(line.contains("very-secret-token")) << line.toStdString();
}
