/*
 * Tests of the realtime socket against live peers: what it sends, how it decodes server events,
 * and when it connects again. The fixture replaces the outside influences: refusal retries are
 * collected in a list rather than timed, the socket's own reconnection runs on a manual clock, and
 * log lines are gathered for comparison. The usual path is to connect, drain the events already
 * published, make the peer act, wait, and compare the events and log lines with exact values. Two
 * separate mechanisms bring a connection back, and the tests keep them apart: a refused handshake
 * goes through the retry hook, a lost transport through the clock.
 */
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

using namespace Qt::StringLiterals;

using namespace orvane;
using Event = OrvaneSocket::Event;
using orvane::test::RealtimePeer;
using orvane::test::waitUntil;

namespace {

// A retry the socket asked for, held back until the test calls work. The delay is in seconds and
// is only compared, so a 30 second wait costs the test nothing.
struct ScheduledRetry {
    double delay;
    std::function<void()> work;
};

// The sockets are locals of each test body and are gone before these members. That matters because
// their callbacks write into retries and logLines.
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

    // Both callbacks capture the fixture. The retry hook stores the work and never runs it, so a
    // refused socket stays idle until a test takes an entry from retries and calls it.
    std::unique_ptr<OrvaneSocket> makeSocket(bool reconnects = true, std::optional<QString> version = std::nullopt,
                                             std::optional<QString> platform = std::nullopt, bool verbose = false)
    {
        auto socket = std::make_unique<OrvaneSocket>(
            configuration(), verbose, reconnects, version, platform, offline,
            [this](double delay, std::function<void()> work) {
                retries.push_back({delay, std::move(work)});
            },
            clock);
        socket->setLogger([this](const QString& line) { logLines << line; });
        return socket;
    }

    // Takes only what is buffered at this moment and does not wait. Tests also call it right after
    // connecting, to discard the Connected event before comparing exact lists.
    static std::vector<Event> drain(OrvaneSocket& socket)
    {
        std::vector<Event> out;
        while (auto e = socket.events().tryNext())
            out.push_back(*e);
        return out;
    }

    // Returns false if the connection does not come up in time, so callers wrap it in an
    // assertion. On return the events of the connect may still be buffered.
    bool connectAndWait(OrvaneSocket& socket, const QString& token = QStringLiteral("tok"))
    {
        socket.connect(token);
        return waitUntil([&] { return socket.isConnected(); });
    }

    // Keeps the order of the log, so the result can be compared with a whole expected sequence and
    // not just searched.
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

// A socket built without version and platform must leave those headers out, while one built with
// them sends both. Origin, transport and token are the same in kind for either.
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
        // Each socket of the loop makes exactly one handshake with the shared peer, so the case
        // index is also the handshake index.
        const QJsonObject h = peer.handshakes().at(qsizetype(i)).toObject();
        EXPECT_EQ(h.value(u"transport"_s).toString(), u"websocket"_s);
        EXPECT_EQ(h.value(u"auth"_s).toObject(), (QJsonObject{{u"token"_s, QStringLiteral("access-%1").arg(i)}}));
        const QJsonObject headers = h.value(u"headers"_s).toObject();
        EXPECT_EQ(headers.value(u"origin"_s).toString(), u"https://app.orvane.example"_s);
        EXPECT_EQ(headers.value(u"x-client-version"_s).toString(), c.version.value_or(QString()));
        EXPECT_EQ(headers.value(u"x-client-platform"_s).toString(), c.platform.value_or(QString()));
        // A missing header and an empty one both read as an empty string above, so presence needs
        // a check of its own.
        EXPECT_EQ(headers.contains(u"x-client-version"_s), c.version.has_value());
    }
}

// The peer records events in arrival order, so the test can send everything in one go and then
// check each entry by position: 0 to 5 are commands, 6 and 7 are chunks.
TEST_F(OrvaneSocketTest, EmitsCommandsAndChunksWithTheirKeys)
{
    auto socket = makeSocket();
    ASSERT_TRUE(connectAndWait(*socket));
    peer.setAckPolicy(QJsonObject{{u"mode"_s, u"none"_s}});
    logLines.clear();

    // The first five bytes include 0x00, 0xff and 0xfe, which would not survive treatment as text.
    // With the filler the payload is 5 + 8192 = 8197 bytes.
    const QByteArray audio = QByteArray::fromHex("000102fffe") + QByteArray(8192, '\x11');
    socket->join(u"rec-1"_s);
    socket->pause(u"rec-1"_s);
    socket->resume(u"rec-1"_s);
    // Notes that are absent and notes that are empty are different messages: nullopt sends no
    // user_notes key, while an empty string sends the key with an empty value and is logged as
    // having notes.
    socket->stop(u"rec-1"_s, std::nullopt);
    socket->stop(u"rec-1"_s, u""_s);
    socket->stop(u"rec-1"_s, u"notater ✓"_s);
    // This overload names no type and is expected to arrive as audio/mp4. The next call passes
    // audio/aac, which must go through unchanged.
    socket->emitChunk(u"rec-1"_s, 12, 3, 1000, audio);
    socket->emitChunk(u"rec-1"_s, 13, 3, 980, u"audio/aac"_s, QByteArray("x"));
    // Six commands and two chunks make eight events.
    ASSERT_TRUE(waitUntil([&] { return peer.events().size() == 8; }));

    const QJsonArray events = peer.events();
    const auto item = [&](int i) { return events[i].toObject().value(u"args"_s).toArray(); };
    const QJsonArray expectedCommands[] = {
        {QJsonObject{{u"recording_id"_s, u"rec-1"_s}}},
        {QJsonObject{{u"recording_id"_s, u"rec-1"_s}}},
        {QJsonObject{{u"recording_id"_s, u"rec-1"_s}}},
        {QJsonObject{{u"recording_id"_s, u"rec-1"_s}}},
        {QJsonObject{{u"recording_id"_s, u"rec-1"_s}, {u"user_notes"_s, u""_s}}},
        {QJsonObject{{u"recording_id"_s, u"rec-1"_s}, {u"user_notes"_s, u"notater ✓"_s}}},
    };
    const char* names[] = {"join", "pause", "resume", "stop", "stop", "stop"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].toObject().value(u"name"_s).toString(), QString::fromUtf8(names[i]));
        EXPECT_EQ(item(i), expectedCommands[i]);
    }
    const QJsonObject chunk = item(6).at(0).toObject();
    EXPECT_EQ(item(6).size(), 1);
    // QJsonObject returns its keys sorted, so this comparison fixes the exact set of keys, with
    // none extra, whatever order they were written in.
    EXPECT_EQ(chunk.keys(), (QStringList{u"audio"_s, u"chunk_num"_s, u"duration_ms"_s, u"mime_type"_s, u"recording_id"_s,
                                         u"segment_number"_s}));
    EXPECT_EQ(chunk.value(u"recording_id"_s).toString(), u"rec-1"_s);
    EXPECT_EQ(chunk.value(u"chunk_num"_s).toInteger(), 12);
    EXPECT_EQ(chunk.value(u"segment_number"_s).toInteger(), 3);
    EXPECT_EQ(chunk.value(u"duration_ms"_s).toInteger(), 1000);
    EXPECT_EQ(chunk.value(u"mime_type"_s).toString(), u"audio/mp4"_s);
    EXPECT_EQ(QByteArray::fromBase64(chunk.value(u"audio"_s).toObject().value(u"_binaryBase64"_s).toString().toLatin1()), audio);
    EXPECT_EQ(item(7).at(0).toObject().value(u"mime_type"_s).toString(), u"audio/aac"_s);

    // The list is exact, so it also shows that the two chunks write no "socket emit:" line. Notes
    // are only mentioned, and their text stays out of the log.
    EXPECT_EQ(
        linesStartingWith(u"socket emit:"_s),
        (QStringList{u"socket emit: join recording=rec-1"_s, u"socket emit: pause recording=rec-1"_s,
                     u"socket emit: resume recording=rec-1"_s, u"socket emit: stop recording=rec-1"_s,
                     u"socket emit: stop recording=rec-1 (with notes)"_s, u"socket emit: stop recording=rec-1 (with notes)"_s}));
}

// Table test of decoding: one server event goes in, and the published event and log line are
// compared. It covers bad input as well as good, since a payload can be logged and still publish
// nothing.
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
        const char* logLine; // nullptr: no line
    };
    using E = Event;
    // Some rows are easy to misread. The segment comes before the chunk number in the ack types,
    // so chunk_num 7 in segment 2 is written 2, 7. A status event without input_status becomes an
    // unknown status with empty text, whereas a numeric status in input_updated becomes no status.
    // An update without its recording_id is logged but not published. Version 1.7 is accepted as
    // version 1. Logged payloads list their keys in sorted order.
    const std::array cases{
        Case{"ack",
             {QJsonObject{{u"recording_id"_s, u"r1"_s}, {u"chunk_num"_s, 7}, {u"segment_number"_s, 2}, {u"stored"_s, true}}},
             Event{E::Ack{AckDelivery{QStringLiteral("r1"), 2, 7, true, true}}},
             nullptr},
        Case{"ack",
             {QJsonObject{{u"chunk_num"_s, 1},
                          {u"segment_number"_s, 5},
                          {u"segment_mismatch"_s, true},
                          {u"server_current_segment"_s, 3},
                          {u"segment_finalized"_s, false}}},
             Event{E::SegmentMismatch{SegmentRejection{none, 5, 1, 3, false, std::nullopt, true, true}}},
             nullptr},
        Case{"ack", {QJsonArray{1, 2}}, std::nullopt, nullptr},
        Case{"ack", {}, std::nullopt, nullptr},
        Case{"status",
             {QJsonObject{{u"input_status"_s, u"PAUSED"_s}, {u"input_id"_s, u"in-1"_s}}},
             Event{E::Status{InputStatus::paused, u"in-1"_s}},
             "socket recv status: {input_id=in-1, input_status=PAUSED}"},
        Case{"status",
             {QJsonObject{{u"input_id"_s, u"in-1"_s}}},
             Event{E::Status{InputStatus::unknownWith(u""_s), u"in-1"_s}},
             "socket recv status: {input_id=in-1}"},
        Case{"status", {u"text"_s}, std::nullopt, nullptr},
        Case{
            "job_update",
            {QJsonObject{{u"note_id"_s, u"n1"_s},
                         {u"processing_step"_s, u"summary"_s},
                         {u"status"_s, u"Completed"_s},
                         {u"job_type"_s, u"note"_s},
                         {u"error"_s, QJsonValue::Null},
                         {u"session_id"_s, u"s1"_s}}},
            Event{E::JobUpdate{QStringLiteral("n1"), QStringLiteral("summary"), JobStatus(JobStatus::completed),
                               QStringLiteral("note"), none, QStringLiteral("s1")}},
            "socket recv job_update: {error=null, job_type=note, note_id=n1, processing_step=summary, session_id=s1, status=Completed}"},
        Case{"job_update", {QJsonObject{{u"status"_s, 3}}}, Event{E::JobUpdate{}}, "socket recv job_update: {status=3}"},
        Case{"recording_updated",
             {QJsonObject{{u"recording_id"_s, u"r1"_s}, {u"status"_s, u"processing"_s}}},
             Event{E::RecordingUpdated{u"r1"_s, InputStatus(InputStatus::processing)}},
             "socket recv recording_updated: {recording_id=r1, status=processing}"},
        Case{"recording_updated",
             {QJsonObject{{u"status"_s, u"active"_s}}},
             std::nullopt,
             "socket recv recording_updated: {status=active}"},
        Case{"input_updated",
             {QJsonObject{{u"input_id"_s, u"i1"_s}, {u"status"_s, 4}}},
             Event{E::InputUpdated{u"i1"_s, std::nullopt}},
             "socket recv input_updated: {input_id=i1, status=4}"},
        Case{"input_updated", {42}, std::nullopt, "socket recv input_updated: {}"},
        Case{"user_data_changed",
             {QJsonObject{{u"version"_s, 1}, {u"topics"_s, QJsonArray{u"sessions"_s, u"calendar"_s}}}},
             Event{E::UserDataChanged{{RealtimeTopic::sessions, RealtimeTopic::fromRawValue(u"calendar"_s)}}},
             "socket recv user_data_changed: topics=[sessions, calendar]"},
        Case{"user_data_changed",
             {QJsonObject{{u"version"_s, 1.7}, {u"topics"_s, QJsonArray{}}}},
             Event{E::UserDataChanged{}},
             "socket recv user_data_changed: topics=[]"},
        Case{"error",
             {QJsonObject{{u"message"_s, u"bad chunk"_s}, {u"code"_s, u"E42"_s}}},
             Event{E::ClientError{u"transport error"_s}},
             "socket lifecycle: error transport error; rawData={code=E42, message=bad chunk}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event + (" " + QJsonDocument(c.args).toJson(QJsonDocument::Compact)).toStdString());
        logLines.clear();
        peer.emitToAll(QString::fromUtf8(c.event), c.args);
        // A marker event behind it shows that the case has been handled.
        peer.emitToAll(u"input_updated"_s, {QJsonObject{{u"input_id"_s, u"marker"_s}}});
        // One server event can publish more than one (an error does), so the
        // wait is for the marker itself, not for a count.
        const Event marker{E::InputUpdated{u"marker"_s, std::nullopt}};
        std::vector<Event> got;
        // Each poll drains the channel, so the events have to be gathered in got across polls.
        // Events arrive in the order sent, which means that once the marker is last, everything
        // from the case is in front of it.
        ASSERT_TRUE(waitUntil([&] {
            for (Event& e : drain(*socket))
                got.push_back(std::move(e));
            return !got.empty() && got.back() == marker;
        }));
        // Removes the marker, leaving only what the case itself published.
        got.pop_back();
        if (c.expected) {
            // An error publishes more than one event, so only the first is compared here; the next
            // test checks the full sequence.
            ASSERT_GE(got.size(), 1u);
            EXPECT_EQ(got.front(), *c.expected);
        } else {
            EXPECT_TRUE(got.empty());
        }
        if (c.logLine)
            EXPECT_TRUE(logLines.contains(QString::fromUtf8(c.logLine))) << logLines.join(u'\n').toStdString();
        else
            EXPECT_EQ(logLines.size(), 1) << logLines.join(u'\n').toStdString(); // the marker's line only
    }
}

// An error event on an open connection is reported twice, first as a ClientError and then as a
// ServerError, but it neither closes the connection nor schedules a retry.
TEST_F(OrvaneSocketTest, ServerErrorWhileConnectedIsClientThenServerErrorWithoutRetry)
{
    auto socket = makeSocket();
    ASSERT_TRUE(connectAndWait(*socket));
    drain(*socket);
    peer.emitToAll(u"error"_s, {QJsonObject{{u"message"_s, u"quota"_s}, {u"code"_s, u"Q"_s}}});
    peer.emitToAll(u"error"_s, {u"plain text"_s});
    // Two errors with two events each make four. The payload decides the texts: an object supplies
    // message and code to the ServerError while the ClientError gets a fixed text, and a bare
    // string does the reverse, leaving the ServerError with its fallback.
    ASSERT_TRUE(waitUntil([&] { return socket->events().bufferedCount() >= 4; }));
    EXPECT_EQ(drain(*socket), (std::vector<Event>{Event{Event::ClientError{u"transport error"_s}},
                                                  Event{Event::ServerError{u"quota"_s, QStringLiteral("Q")}},
                                                  Event{Event::ClientError{u"plain text"_s}},
                                                  Event{Event::ServerError{u"unknown server error"_s, std::nullopt}}}));
    EXPECT_TRUE(logLines.contains(u"socket recv error: quota; rawData={code=Q, message=quota}"_s));
    EXPECT_TRUE(logLines.contains(u"socket recv error: unknown server error; rawData={}"_s));
    EXPECT_TRUE(socket->isConnected());
    EXPECT_TRUE(retries.empty());
}

// A faulty peer could repeat bad envelopes without end, so the warnings stop after five. None of
// the envelopes may reach the consumer as an event.
TEST_F(OrvaneSocketTest, MalformedUserDataEnvelopesWarnFiveTimesAndPublishNothing)
{
    auto socket = makeSocket();
    ASSERT_TRUE(connectAndWait(*socket));
    drain(*socket);
    logLines.clear();
    // In order: a version other than 1, a version sent as text, no topics, a topic that is not a
    // string, no argument at all, and an array in place of the object.
    const std::array<QJsonArray, 6> envelopes{
        QJsonArray{QJsonObject{{u"version"_s, 2}, {u"topics"_s, QJsonArray{u"sessions"_s}}}},
        QJsonArray{QJsonObject{{u"version"_s, u"1"_s}, {u"topics"_s, QJsonArray{u"sessions"_s}}}},
        QJsonArray{QJsonObject{{u"version"_s, 1}}},
        QJsonArray{QJsonObject{{u"version"_s, 1}, {u"topics"_s, QJsonArray{u"sessions"_s, 3}}}},
        QJsonArray{},
        QJsonArray{QJsonArray{}},
    };
    for (const auto& args : envelopes)
        peer.emitToAll(u"user_data_changed"_s, args);
    peer.emitToAll(u"input_updated"_s, {QJsonObject{{u"input_id"_s, u"marker"_s}}});
    // Any event ends this wait. The exact comparison after it proves that the marker was the only
    // one, so the six envelopes before it published nothing.
    ASSERT_TRUE(waitUntil([&] { return socket->events().bufferedCount() >= 1; }));
    EXPECT_EQ(drain(*socket), (std::vector<Event>{Event{Event::InputUpdated{u"marker"_s, std::nullopt}}}));
    // Six envelopes give five lines: the count reaches 5/5 at the one without arguments, and the
    // sixth is ignored silently.
    EXPECT_EQ(linesStartingWith(u"socket recv user_data_changed"_s),
              (QStringList{
                  u"socket recv user_data_changed: malformed envelope ignored (shape=object, 1/5)"_s,
                  u"socket recv user_data_changed: malformed envelope ignored (shape=object, 2/5)"_s,
                  u"socket recv user_data_changed: malformed envelope ignored (shape=object, 3/5)"_s,
                  u"socket recv user_data_changed: malformed envelope ignored (shape=object, 4/5)"_s,
                  u"socket recv user_data_changed: malformed envelope ignored (shape=none, 5/5)"_s,
              }));
}

// A refused handshake is retried without limit through the hook. The test plays the timer by
// calling each collected retry by hand and checks the delay that was asked for.
TEST_F(OrvaneSocketTest, RefusedHandshakesRetryAtThePolicyDelaysForAsLongAsTheyAreRefused)
{
    peer.refuseHandshakes(QJsonObject{{u"mode"_s, u"refuse"_s}, {u"message"_s, u"token expired"_s}});
    auto socket = makeSocket(true);
    socket->connect(u"tok"_s);
    // Past the six retries after which the socket used to fall silent.
    const std::array<double, 10> delays{1, 2, 4, 8, 16, 30, 30, 30, 30, 30};
    // The delay doubles from 1 to 16 seconds and is then held at 30 instead of reaching 32. At
    // each step the number of retries, the number of handshakes and the attempt number in the log
    // agree.
    for (size_t n = 1; n <= delays.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(waitUntil([&] { return retries.size() == n; }));
        EXPECT_EQ(retries.back().delay, delays[n - 1]);
        EXPECT_EQ(peer.handshakes().size(), qsizetype(n));
        EXPECT_TRUE(logLines.contains(
            QStringLiteral("socket: handshake refused — retrying authenticated in %1s (attempt %2)").arg(delays[n - 1]).arg(n)));
        retries.back().work();
    }
    // The owner's connect plus ten retries make eleven handshakes. Waiting for the eleventh
    // closing line as well makes sure that the last refusal has been handled before anything is
    // counted.
    ASSERT_TRUE(waitUntil([&] {
        return peer.handshakes().size() == 11 &&
               linesStartingWith(u"socket: closing transport (handshake-refused)"_s).size() == 11;
    }));
    EXPECT_EQ(retries.size(), 11u);
    EXPECT_EQ(retries.back().delay, 30.0);
    EXPECT_FALSE(socket->isConnected());
    EXPECT_TRUE(logLines.contains(u"socket recv error (handshake refused): token expired; rawData={message=token expired}"_s));
    // The reason in a connect line carries the retry number, so attempts can be told apart in a
    // log.
    EXPECT_TRUE(logLines.contains(u"socket emit: connect url="_s + peer.url().toString() +
                                  u" (with token) reason=auth-refusal-retry-3 status=disconnected"_s));
    std::vector<Event> events = drain(*socket);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], Event{Event::ClientError{u"transport error"_s}});
    // The last field is true for a refused handshake. The ServerErrors expected on an open
    // connection leave it out.
    EXPECT_EQ(events[1], (Event{Event::ServerError{u"token expired"_s, std::nullopt, true}}));

    // Taken again, the retry that is due connects; a stale one then does nothing.
    peer.refuseHandshakes(QJsonObject{{u"mode"_s, u"accept"_s}});
    // This is the eleventh retry, the one still due, and it makes the twelfth handshake.
    retries.back().work();
    ASSERT_TRUE(waitUntil([&] { return socket->isConnected(); }));
    // An old retry may still fire after a connection was made. It must see that it is out of date,
    // so the handshake count stays at 12.
    retries[1].work();
    EXPECT_EQ(peer.handshakes().size(), 12);
}

// Every connection attempt after the owner's own connect asks the token
// source first: the client's own reconnection after a lost transport and the
// retry after a refusal, which names the refused token so that it is
// replaced. The owner's connect sends the token it was just given.
TEST_F(OrvaneSocketTest, AsksForATokenBeforeEveryAttemptAndNeverSendsARefusedOneAgain)
{
    // The three lists below move together: what the source was asked, which tokens reached the
    // peer, and which retries are waiting.
    auto socket = makeSocket(true);
    QList<std::optional<QString>> asked;
    int issued = 0;
    // Each call notes the refused token it was given, or nullopt, and issues the next number. The
    // tokens are therefore tok-1, tok-2 and tok-3 in order of asking, and a token sent twice would
    // show up at once.
    socket->setTokenSource([&](std::optional<QString> refused) -> QCoro::Task<QString> {
        asked << refused;
        co_return u"tok-%1"_s.arg(++issued);
    });
    // Refused handshakes are recorded by the peer too, so this is the token of every attempt and
    // not only of those that succeeded.
    const auto tokensSent = [&] {
        QStringList out;
        for (const QJsonValue& h : peer.handshakes())
            out << h.toObject().value(u"auth"_s).toObject().value(u"token"_s).toString();
        return out;
    };
    // Simulates a lost transport. The alarm has to be pending before the clock moves, since
    // otherwise there would be no deadline to advance to. It returns once the attempt is due, not
    // once it has connected.
    const auto reconnect = [&] {
        peer.dropConnections();
        if (!waitUntil([&] { return !socket->isConnected() && clock.pendingAlarms() > 0; }))
            return false;
        clock.advanceTo(clock.nextDeadline());
        return true;
    };

    socket->connect(u"given"_s);
    ASSERT_TRUE(waitUntil([&] { return socket->isConnected(); }));
    EXPECT_EQ(tokensSent(), QStringList{u"given"_s});
    EXPECT_TRUE(asked.isEmpty());

    // The network goes: the client's own reconnection asks for a token, and
    // gets one the server no longer takes.
    peer.refuseHandshakes(QJsonObject{{u"mode"_s, u"refuse"_s}, {u"tokens"_s, QJsonArray{u"tok-1"_s}}});
    ASSERT_TRUE(reconnect());
    // The lost transport came back through the clock, but the refusal that followed goes through
    // the retry hook, so the first entry appears here.
    ASSERT_TRUE(waitUntil([&] { return retries.size() == 1; })) << logLines.join(u'\n').toStdString();
    EXPECT_EQ(tokensSent(), (QStringList{u"given"_s, u"tok-1"_s}));
    // A lost transport says nothing against the old token, so the source is asked without naming
    // one.
    EXPECT_EQ(asked, (QList<std::optional<QString>>{std::nullopt}));

    // The retry after the refusal names the refused token and sends the next.
    retries.back().work();
    // Only tok-1 is on the peer's refusal list, so the attempt with tok-2 is accepted without
    // changing the policy.
    ASSERT_TRUE(waitUntil([&] { return socket->isConnected(); })) << logLines.join(u'\n').toStdString();
    EXPECT_EQ(tokensSent(), (QStringList{u"given"_s, u"tok-1"_s, u"tok-2"_s}));
    EXPECT_EQ(asked, (QList<std::optional<QString>>{std::nullopt, u"tok-1"_s}));

    // Connected, the refusal is forgotten: a later attempt names none.
    ASSERT_TRUE(reconnect());
    ASSERT_TRUE(waitUntil([&] { return socket->isConnected(); })) << logLines.join(u'\n').toStdString();
    EXPECT_EQ(asked, (QList<std::optional<QString>>{std::nullopt, u"tok-1"_s, std::nullopt}));
    EXPECT_EQ(tokensSent().last(), u"tok-3"_s);

    // A new connect of the owner's sends its own token again, unasked.
    socket->disconnect();
    socket->connect(u"given-2"_s);
    ASSERT_TRUE(waitUntil([&] { return socket->isConnected(); })) << logLines.join(u'\n').toStdString();
    EXPECT_EQ(tokensSent().last(), u"given-2"_s);
    // Still the three earlier questions: neither of the owner's connects went to the source.
    EXPECT_EQ(asked.size(), 3);
    // Tokens from the source and from the owner alike must stay out of every log line of the whole
    // run.
    for (const QString& line : logLines)
        EXPECT_FALSE(line.contains(u"tok-"_s) || line.contains(u"given"_s)) << line.toStdString();
}

// A token source that cannot answer (the identity provider is out of reach)
// does not hold the connection back: the attempt goes ahead with the last
// token, which the server may still take.
TEST_F(OrvaneSocketTest, AnAttemptWithoutAFreshTokenGoesAheadWithTheLastOne)
{
    // The source is set before the first connect, yet it is asked only once, for the reconnection,
    // because the owner's connect uses the token passed in.
    auto socket = makeSocket(true);
    int asked = 0;
    socket->setTokenSource([&](std::optional<QString>) -> QCoro::Task<QString> {
        ++asked;
        throw std::runtime_error("identity provider unreachable");
        // Never reached, but it makes the lambda a coroutine. The exception is then delivered when
        // the task is awaited, as a real source's failure would be, and not thrown out of the call
        // itself.
        co_return QString();
    });
    ASSERT_TRUE(connectAndWait(*socket, u"given"_s));
    peer.dropConnections();
    ASSERT_TRUE(waitUntil([&] { return !socket->isConnected() && clock.pendingAlarms() > 0; }));
    clock.advanceTo(clock.nextDeadline());
    ASSERT_TRUE(waitUntil([&] { return socket->isConnected(); })) << logLines.join(u'\n').toStdString();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(peer.handshakes().size(), 2);
    // The second handshake carries the token of the first, since no newer one could be had.
    EXPECT_EQ(peer.handshakes()[1].toObject().value(u"auth"_s).toObject().value(u"token"_s).toString(), u"given"_s);
    EXPECT_TRUE(
        logLines.contains(u"socket: no valid token for this attempt — identity provider unreachable; trying the last one"_s))
        << logLines.join(u'\n').toStdString();
}

// Sending too early is reported as an error event, yet it must not be mistaken for a refused
// handshake, which would close the transport and schedule a retry.
TEST_F(OrvaneSocketTest, AnEmitWhileConnectingIsDroppedWithoutTakingTheAttemptDown)
{
    auto socket = makeSocket(true);
    socket->connect(u"tok"_s);
    // connect only starts the attempt. The event loop has not run since, so this join is sure to
    // meet a socket that is still connecting.
    socket->join(u"rec-1"_s);
    // Drained without waiting: both events are published within the join call itself.
    EXPECT_EQ(drain(*socket), (std::vector<Event>{Event{Event::ClientError{u"Tried emitting join when not connected"_s}},
                                                  Event{Event::ServerError{u"unknown server error"_s, std::nullopt}}}));
    EXPECT_TRUE(logLines.contains(u"socket recv error: unknown server error; rawData={}"_s))
        << logLines.join(u'\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return socket->isConnected(); })) << logLines.join(u'\n').toStdString();
    EXPECT_TRUE(linesStartingWith(u"socket: closing transport"_s).isEmpty());
    EXPECT_TRUE(retries.empty());
    EXPECT_EQ(peer.handshakes().size(), 1);
    // The early join is dropped, not held back and sent after the connect. A caller that needs it
    // has to join again once connected.
    EXPECT_TRUE(peer.eventsNamed(u"join"_s).isEmpty());
}

// A lost network is not a refused handshake: a socket that reconnects by
// itself reports the loss at once and then tries again on its own capped
// backoff for as long as the network stays away, however many attempts fail.
TEST(OrvaneSocketOutage, ASelfReconnectingSocketReportsTheLossAndOutlastsAnyNumberOfFailedAttempts)
{
    // This test uses the full backend and not the fixture's peer, because it needs an outage it
    // can switch on and off while the socket keeps trying.
    orvane::test::NodePeer backend(QStringLiteral("server.mjs"));
    backend.start();
    const auto outage = [&](bool on) {
        backend.controlPost(QStringLiteral("/__outage"), QJsonDocument(QJsonObject{{u"on"_s, on}}));
    };
    Configuration configuration;
    configuration.socketURL = QUrl(backend.controlGet(QStringLiteral("/__app")).object().value(u"url"_s).toString());
    configuration.frontendURL = QUrl(QStringLiteral("https://app.orvane.example"));
    ManualClock clock;
    OfflineSimulation offline;
    int policyRetries = 0;
    QStringList logLines;
    // The hook only counts, since it is meant for refusals and must not be called here. The
    // counter, log, clock and offline switch are declared before the socket, so they outlive the
    // callbacks and references it was given.
    OrvaneSocket socket(
        configuration, false, true, std::nullopt, std::nullopt, offline, [&](double, std::function<void()>) { ++policyRetries; },
        clock);
    socket.setLogger([&](const QString& line) { logLines << line; });
    std::vector<Event> events;
    const auto collect = [&] {
        while (auto e = socket.events().tryNext())
            events.push_back(*e);
    };
    // The argument serves only to name the event type, as in count(Event::Connected{}); its value
    // is ignored. New events are collected first, so count can be polled in a wait, and its totals
    // run over the whole test.
    const auto count = [&]<typename T>(T) {
        collect();
        return std::count_if(events.begin(), events.end(), [](const Event& e) { return e.as<T>() != nullptr; });
    };

    socket.connect(QStringLiteral("tok"));
    ASSERT_TRUE(waitUntil([&] { return socket.isConnected(); }));
    outage(true);
    // The loss is reported before the clock has moved, so it does not depend on any failed
    // attempt.
    ASSERT_TRUE(waitUntil([&] { return count(Event::Disconnected{}) == 1; }));
    EXPECT_EQ(events.back(), Event{Event::Disconnected{u"transport close"_s}});
    EXPECT_FALSE(socket.isConnected());

    // Twice as many failed attempts as the refusal retries that once had a limit.
    constexpr int failedAttempts = 12;
    // Each round waits for the next alarm, jumps to it and waits for that attempt to fail. The
    // ClientError count is cumulative, so it must equal the attempt number: exactly one per
    // failure.
    for (int attempt = 1; attempt <= failedAttempts; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() > 0; })) << logLines.join(u'\n').toStdString();
        // The backoff doubles from 1 s and stays under 5 s, spread by half.
        EXPECT_LE(clock.nextDeadline() - clock.now(), std::chrono::milliseconds(7500));
        // Jumping to the deadline starts exactly the attempt that is due. The 7.5 second bound
        // checked above is the 5 second cap plus half of it.
        clock.advanceTo(clock.nextDeadline());
        ASSERT_TRUE(waitUntil([&] { return count(Event::ClientError{}) == attempt; })) << logLines.join(u'\n').toStdString();
    }
    // Twelve failures to reach the server were not treated as refusals: the hook was never called,
    // and no line speaks of a refused handshake or a closed transport.
    EXPECT_EQ(policyRetries, 0);
    for (const QString& line : logLines)
        EXPECT_FALSE(line.contains(QStringLiteral("handshake refused")) || line.contains(QStringLiteral("closing transport")))
            << line.toStdString();

    outage(false);
    // The twelfth failure left another alarm behind, and that attempt now finds the server again.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() > 0; }));
    clock.advanceTo(clock.nextDeadline());
    ASSERT_TRUE(waitUntil([&] { return socket.isConnected(); })) << logLines.join(u'\n').toStdString();
    // One Connected from the start and one after the outage, but a single Disconnected: the failed
    // attempts in between do not report the loss again.
    EXPECT_EQ(count(Event::Connected{}), 2);
    EXPECT_EQ(count(Event::Disconnected{}), 1);
}

// A socket built without reconnection leaves it to its owner to try again after a refusal, so the
// hook must stay unused.
TEST_F(OrvaneSocketTest, ASocketWithoutOwnReconnectionNeverRetriesARefusal)
{
    peer.refuseHandshakes(QJsonObject{{u"mode"_s, u"refuse"_s}, {u"message"_s, u"no"_s}});
    auto socket = makeSocket(false, u"1"_s, u"macos"_s);
    socket->connect(u"tok"_s);
    // The closing line shows that the refusal has been dealt with. Checking retries any earlier
    // would pass without proving anything.
    ASSERT_TRUE(waitUntil([&] { return !linesStartingWith(u"socket: closing transport (handshake-refused)"_s).isEmpty(); }));
    EXPECT_TRUE(retries.empty());
}

// Offline mode treats two situations differently. A connect refused while offline is forgotten,
// while a live connection that was forced off is restored when the mode ends.
TEST_F(OrvaneSocketTest, SimulatedOfflineRefusesConnectsAndForcesTheConnectionOff)
{
    offline.setOffline(true);
    auto socket = makeSocket(true);
    socket->connect(u"tok"_s);
    // The refusal is published within the connect call, so it can be drained without waiting.
    EXPECT_EQ(drain(*socket), (std::vector<Event>{Event{Event::Disconnected{u"simulated-offline"_s}}}));
    EXPECT_TRUE(logLines.contains(u"socket connect refused: simulated-offline"_s));
    // Not forced off, so the end of offline mode connects nothing.
    offline.setOffline(false);
    // A handshake here would mean that the refused connect had been remembered.
    EXPECT_FALSE(socket->isConnected());
    EXPECT_TRUE(peer.handshakes().isEmpty());

    ASSERT_TRUE(connectAndWait(*socket));
    // The switch acts at once: the socket already reports itself disconnected on the next line,
    // with no wait in between.
    offline.setOffline(true);
    EXPECT_FALSE(socket->isConnected());
    EXPECT_TRUE(logLines.contains(u"socket: leaving namespace (simulated-offline)"_s));
    EXPECT_TRUE(logLines.contains(u"socket: closing transport (simulated-offline)"_s));
    offline.setOffline(false);
    ASSERT_TRUE(waitUntil([&] { return socket->isConnected(); }));
    // The first connection and the restored one make two handshakes; the connect refused while
    // offline never reached the peer. The restored one reuses the last token, as no token source
    // is set.
    EXPECT_EQ(peer.handshakes().size(), 2);
    EXPECT_EQ(peer.handshakes().at(1).toObject().value(u"auth"_s).toObject(), (QJsonObject{{u"token"_s, u"tok"_s}}));
}

// The counterpart of the test above: going offline also cuts this socket off, but with no
// reconnection of its own, the end of offline mode leaves it down.
TEST_F(OrvaneSocketTest, SimulatedOfflineLeavesANonReconnectingSocketDown)
{
    auto socket = makeSocket(false);
    ASSERT_TRUE(connectAndWait(*socket));
    offline.setOffline(true);
    offline.setOffline(false);
    EXPECT_FALSE(socket->isConnected());
    EXPECT_EQ(peer.handshakes().size(), 1);
}

// The event buffer is bounded, and when it is full the oldest events make way, so a consumer that
// lags behind still gets the latest state.
TEST_F(OrvaneSocketTest, KeepsTheNewest256EventsForASlowConsumer)
{
    auto socket = makeSocket();
    ASSERT_TRUE(connectAndWait(*socket));
    // Connected has to leave the buffer first. Otherwise it would be dropped as well and the count
    // would reach 45.
    drain(*socket);
    for (int i = 0; i < 300; ++i)
        peer.emitToAll(u"input_updated"_s, {QJsonObject{{u"input_id"_s, QString::number(i)}}});
    // 300 events into 256 places drop 300 - 256 = 44. Nobody reads meanwhile, so reaching 44 also
    // shows that all 300 have arrived. Numbers 0 to 43 are lost and 44 to 299 remain.
    ASSERT_TRUE(waitUntil([&] { return socket->events().droppedCount() == 44; }));
    const std::vector<Event> events = drain(*socket);
    ASSERT_EQ(events.size(), 256u);
    EXPECT_EQ(events.front(), (Event{Event::InputUpdated{u"44"_s, std::nullopt}}));
    EXPECT_EQ(events.back(), (Event{Event::InputUpdated{u"299"_s, std::nullopt}}));
}

// A consumer suspended on the stream must be woken when the socket goes away, or its loop would
// never end.
TEST_F(OrvaneSocketTest, ReleasingTheSocketEndsTheConsumersLoop)
{
    auto socket = makeSocket();
    ASSERT_TRUE(connectAndWait(*socket));
    Channel<Event> events = socket->events();
    int seen = 0;
    // The channel is passed by value and so lives in the coroutine's own frame. The counter is a
    // reference, and seen has to outlast the task.
    auto consumer = [](Channel<Event> stream, int& count) -> QCoro::Task<void> {
        while (auto e = co_await stream.next())
            ++count;
    };
    auto task = consumer(events, seen);
    // Once the Connected event has been counted, the loop is known to be running and to have read
    // from the stream.
    ASSERT_TRUE(waitUntil([&] { return seen >= 1; }));
    // Releasing the socket ends the stream: the pending next yields nothing, the loop leaves, and
    // the task finishes within the limit given below. The test's own copy of the channel stays
    // usable and reports the end.
    socket.reset();
    orvane::test::runTask(std::move(task), std::chrono::seconds(5));
    EXPECT_TRUE(events.isFinished());
}

// Uses the shorter constructor, with no retry hook, clock or logger passed in, and takes one
// socket through connect, emit, disconnect and a second connect.
TEST_F(OrvaneSocketTest, WithoutALoggerNothingIsLoggedAndEverythingStillWorks)
{
    auto socket = std::make_unique<OrvaneSocket>(configuration(), std::nullopt, std::nullopt, offline);
    socket->connect(u"tok"_s);
    ASSERT_TRUE(waitUntil([&] { return socket->isConnected(); }));
    socket->join(u"r"_s);
    ASSERT_TRUE(waitUntil([&] { return peer.eventsNamed(u"join"_s).size() == 1; }));
    EXPECT_EQ(drain(*socket).front(), Event{Event::Connected{}});
    socket->disconnect();
    EXPECT_FALSE(socket->isConnected());
    // Reusable after a disconnect.
    socket->connect(u"tok2"_s);
    ASSERT_TRUE(waitUntil([&] { return socket->isConnected(); }));
}

// Verbose tracing writes the most lines, so it is the setting in which a token would most easily
// slip into the log.
TEST_F(OrvaneSocketTest, LifecycleLinesAndVerboseTracesNeverCarryTheToken)
{
    auto socket = makeSocket(true, std::nullopt, std::nullopt, true);
    ASSERT_TRUE(connectAndWait(*socket, u"very-secret-token"_s));
    socket->join(u"r1"_s);
    ASSERT_TRUE(waitUntil([&] { return peer.eventsNamed(u"join"_s).size() == 1; }));
    socket->disconnect();
    EXPECT_TRUE(logLines.contains(u"socket lifecycle: connect (status=connected)"_s));
    EXPECT_TRUE(logLines.contains(u"socket lifecycle: statusChange data=connecting"_s));
    EXPECT_TRUE(logLines.contains(u"socket emit: disconnect"_s));
    EXPECT_TRUE(logLines.contains(u"socket lifecycle: disconnect reason=io client disconnect"_s));
    // The line says only that a token was sent. Its reason is "app" for a connect by the owner,
    // where a retry after a refusal names the retry instead.
    EXPECT_TRUE(logLines.contains(u"socket emit: connect url="_s + peer.url().toString() +
                                  u" (with token) reason=app status=notConnected"_s));
    // Checks every line gathered since the socket was built, including those of the handshake and
    // the disconnect.
    for (const QString& line : logLines)
        EXPECT_FALSE(line.contains(u"very-secret-token"_s)) << line.toStdString();
}
