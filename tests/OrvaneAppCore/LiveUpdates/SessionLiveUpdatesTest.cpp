/*
 * Drives SessionLiveUpdates through connecting, losing the connection, retrying and passing events
 * on, first with a socket scripted by the tests, then with the real OrvaneSocket against a local
 * peer, and last with the sign-in manager supplying the tokens. A common fixture records callbacks
 * and log lines in order and hands over a manual clock, so a delayed reconnect runs when the test
 * moves that clock. Socket events arrive through a channel and are handled asynchronously, which
 * is why the tests wait with waitUntil before they check an effect. To show that an event had no
 * effect, several of them send a later event with a visible one and wait for that.
 */
#include "OrvaneAppCore/LiveUpdates/SessionLiveUpdates.h"

#include "OrvaneClient/Auth/AuthError.h"
#include "OrvaneClient/Auth/TokenStore.h"
#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Realtime/OrvaneSocket.h"
#include "OrvanePlatform/ManualClock.h"

#include "OrvaneClient/Realtime/RealtimePeer.h"
#include "support/RunTask.h"
#include "OrvaneClient/Auth/TokenPeers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Event = OrvaneSocketEvent;

namespace {

// A socket whose events the test sends by hand, for the states a real
// connection does not reach on cue (an event while a token is on its way).
class ScriptedSocket final : public OrvaneSocketProtocol {
public:
    ~ScriptedSocket() override { m_events.finish(); }

    // The channel is returned by value, yet what push() sends into the member reaches the
    // receiver: copies share one queue.
    Channel<OrvaneSocketEvent> events() const override { return m_events; }
    // Records the token and reports nothing back. A test that wants the connection to succeed has
    // to push Connected itself.
    void connect(const QString& token) override { connects << token; }
    void disconnect() override { ++disconnects; }

    void push(Event::Value value) const { m_events.send(Event{std::move(value)}); }

    QStringList connects;
    int disconnects = 0;

private:
    Channel<OrvaneSocketEvent> m_events{ChannelPolicy::keepNewest(256)};
};

// Joins the names in sorted order, because QSet iterates in no fixed order and the expected
// strings must be stable: shares, sessions and folders give "folders,sessions,shares".
QString topicNames(const QSet<RealtimeTopic>& topics)
{
    QStringList names;
    for (const RealtimeTopic& topic : topics)
        names << topic.rawValue();
    names.sort();
    return names.join(u","_s);
}

// What every fixture shares: the callbacks written into one ordered list,
// the log, the reconnect clock and a token provider the test steers.
struct LiveUpdatesFixture : ::testing::Test {
    // How token() answers: at once, when the test sends a value, or with an error. The two
    // missing-credential errors switch live updates off, while failing leads to retries.
    enum class Tokens { immediate, gated, noCredentials, noRefreshToken, failing };

    ManualClock clock{std::chrono::hours(1)};
    QStringList calls;
    QStringList logLines;
    Tokens tokens = Tokens::immediate;
    int tokenRequests = 0;
    // The refused token named by each token request ("" for none).
    QStringList namedRefusals;
    // One channel per gated token request, answered by the test.
    QList<Channel<QString>> pendingTokens;
    // Declared last and so destroyed before the lists above, which its callbacks write to.
    std::unique_ptr<SessionLiveUpdates> live;

    // The request is counted before anything can suspend, so tokenRequests tells requests made,
    // not answered. With immediate the coroutine finishes without suspending, which lets tests
    // check connects straight after start(). The errors are thrown inside the coroutine and so
    // surface where the task is awaited, not at the call.
    QCoro::Task<QString> token()
    {
        ++tokenRequests;
        switch (tokens) {
        case Tokens::immediate:
            break;
        case Tokens::gated: {
            // The copy put in pendingTokens shares its queue with this one, so a value sent there
            // resumes this request and no other. Requests are answered by index, in any order the
            // test likes.
            const Channel<QString> mine;
            pendingTokens.append(mine);
            co_return (co_await mine.next()).value_or(QString());
        }
        case Tokens::noCredentials:
            throw TokenStore::TokenError::empty();
        case Tokens::noRefreshToken:
            throw AuthError(AuthError::Case::missingRefreshToken);
        case Tokens::failing:
            throw AuthError::refreshFailed(u"Connection refused"_s);
        }
        co_return u"token-1"_s;
    }

    // Builds the object under test with callbacks that write plain lines such as "note session-3
    // note-7" into one list, so that the order between different callbacks can be checked too.
    void make(SessionLiveUpdates::MakeSocket makeSocket)
    {
        live = std::make_unique<SessionLiveUpdates>(
            std::move(makeSocket),
            [this](std::optional<QString> refused) {
                // No refused token is stored as an empty string, which keeps one entry per
                // request.
                namedRefusals << refused.value_or(QString());
                return token();
            },
            [this](const QSet<RealtimeTopic>& topics) { calls << u"change "_s + topicNames(topics); },
            [this](const QString& sessionID, const QString& noteID) { calls << u"note "_s + sessionID + u" "_s + noteID; },
            [this] { calls << u"connected"_s; }, [this](const QString& line) { logLines << line; }, clock);
    }

    bool logged(const QString& line) const { return logLines.contains(line); }
    static QString reconnecting(int attempt) { return u"live-updates socket: reconnecting (attempt %1)"_s.arg(attempt); }

    // The wait of the one pending reconnect.
    std::chrono::seconds pendingDelay() const
    {
        // Needs a pending alarm, so callers first wait for pendingAlarms() to be 1. The cast drops
        // fractions of a second, which loses nothing with delays in whole seconds.
        return std::chrono::duration_cast<std::chrono::seconds>(clock.nextDeadline() - clock.now());
    }
};

// Keeps every socket the factory hands out, in order of creation. The shared ownership lets a test
// inspect a socket after live has let go of it.
struct ScriptedLiveUpdates : LiveUpdatesFixture {
    std::vector<std::shared_ptr<ScriptedSocket>> sockets;

    void SetUp() override
    {
        make([this] {
            auto socket = std::make_shared<ScriptedSocket>();
            sockets.push_back(socket);
            return socket;
        });
    }

    ScriptedSocket& socket(std::size_t index = 0) { return *sockets.at(index); }

    // Sends an event whose only effect is a call, and waits for it: every
    // event sent before has been handled by then.
    void settle(const QString& topic = u"shares"_s)
    {
        // Compares with the count from before, since the same call may already be in the list.
        // Whole entries are matched: "change folders,sessions,shares" does not count as "change
        // shares".
        const qsizetype before = calls.count(u"change "_s + topic);
        sockets.back()->push(Event::UserDataChanged{{RealtimeTopic::fromRawValue(topic)}});
        // A failed ASSERT leaves this helper only; the calling test runs on.
        ASSERT_TRUE(waitUntil([&] { return calls.count(u"change "_s + topic) > before; }));
    }
};

} // namespace

// A second start() while running is a no-op: one socket, one token sent, one "connecting" line.
// The change from settle() then shows that the socket's events are being read.
TEST_F(ScriptedLiveUpdates, StartingTwiceOpensOneSocket)
{
    live->start();
    live->start();
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_EQ(socket().connects, QStringList{u"token-1"_s});
    EXPECT_EQ(logLines.count(u"live-updates socket: connecting"_s), 1);
    settle();
    EXPECT_EQ(calls, QStringList{u"change shares"_s});
}

// Follows the retry count through two losses without a connection between them: delay 0 for the
// first, 1 s for the second. Each Connected reports all three topics as changed before the
// connected callback.
TEST_F(ScriptedLiveUpdates, AFirstDropIsRetriedAtOnceAndASecondAfterOneSecond)
{
    live->start();
    socket().push(Event::Connected{});
    ASSERT_TRUE(waitUntil([&] { return calls.contains(u"connected"_s); }));
    EXPECT_EQ(calls, (QStringList{u"change folders,sessions,shares"_s, u"connected"_s}));

    socket().push(Event::Disconnected{u"transport close"_s});
    ASSERT_TRUE(waitUntil([&] { return logged(reconnecting(1)); }));
    // The reconnect calls connect() again on the same socket object; no new one is made.
    EXPECT_EQ(socket().connects.size(), 2);

    // No Connected came since the last loss, so the count goes on from 1 and this retry has to
    // wait on the clock.
    socket().push(Event::Disconnected{u"transport close"_s});
    ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() == 1; }));
    EXPECT_EQ(pendingDelay(), 1s);
    // The line is written when an attempt begins, not when it is scheduled.
    EXPECT_FALSE(logged(reconnecting(2)));
    // A second loss while the reconnect waits adds no second reconnect.
    socket().push(Event::ClientError{u"transport error"_s});
    // The ignored error leaves nothing to wait for, so the alarm count means something only once a
    // later event has been handled.
    settle();
    EXPECT_EQ(clock.pendingAlarms(), 1u);

    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return logged(reconnecting(2)); }));
    EXPECT_EQ(socket().connects.size(), 3);

    socket().push(Event::Connected{});
    ASSERT_TRUE(waitUntil([&] { return calls.count(u"connected"_s) == 2; }));
    // Connecting sets the count back to 0, so the next loss would again be retried without delay.
    EXPECT_EQ(live->reconnectAttempt(), 0);
}

// While a token request is open, its answer will lead to a connection anyway. A loss in that time
// must neither schedule a reconnect nor raise the attempt count, or two attempts would run side by
// side.
TEST_F(ScriptedLiveUpdates, ALossWhileATokenIsOnItsWaySchedulesNothing)
{
    tokens = Tokens::gated;
    live->start();
    EXPECT_TRUE(live->isConnecting());
    socket().push(Event::Disconnected{u"transport close"_s});
    socket().push(Event::ClientError{u"transport error"_s});
    settle();
    EXPECT_FALSE(live->isReconnectPending());
    EXPECT_EQ(live->reconnectAttempt(), 0);
    EXPECT_EQ(clock.pendingAlarms(), 0u);

    // One request in total: the losses did not ask for a second token.
    ASSERT_EQ(pendingTokens.size(), 1);
    pendingTokens[0].send(u"late-but-wanted"_s);
    ASSERT_TRUE(waitUntil([&] { return !socket().connects.isEmpty(); }));
    EXPECT_EQ(socket().connects, QStringList{u"late-but-wanted"_s});
    EXPECT_FALSE(live->isConnecting());
}

// Stops and restarts while the first token request is still open, then answers both requests in
// turn. A token may reach only the socket it was requested for.
TEST_F(ScriptedLiveUpdates, ATokenForAStoppedOrReplacedSocketIsDropped)
{
    tokens = Tokens::gated;
    live->start();
    live->stop();
    // stop() disconnects the socket even though connect() was never called on it, and then
    // releases it.
    EXPECT_EQ(socket(0).disconnects, 1);
    EXPECT_FALSE(live->socket());
    live->start();
    ASSERT_EQ(sockets.size(), 2u);
    ASSERT_EQ(pendingTokens.size(), 2);

    pendingTokens[0].send(u"for-the-first"_s);
    ASSERT_TRUE(waitUntil([&] { return logLines.isEmpty() && !live->isConnecting(); }));
    // The first socket is stopped and the second has its own request open, so neither may be given
    // this token.
    EXPECT_TRUE(socket(0).connects.isEmpty());
    EXPECT_TRUE(socket(1).connects.isEmpty());

    pendingTokens[1].send(u"for-the-second"_s);
    ASSERT_TRUE(waitUntil([&] { return !socket(1).connects.isEmpty(); }));
    EXPECT_EQ(socket(1).connects, QStringList{u"for-the-second"_s});

    // After stop nothing comes back: no reconnect on a late loss either.
    live->stop();
    socket(1).push(Event::Disconnected{u"io client disconnect"_s});
    EXPECT_FALSE(live->isReconnectPending());
    EXPECT_EQ(clock.pendingAlarms(), 0u);
}

// Missing credentials end the attempt for good instead of scheduling a retry, since waiting would
// not bring any. The socket is disconnected and released, which is what lets the next start() open
// a new one without a stop() first.
TEST_F(ScriptedLiveUpdates, WithoutCredentialsLiveUpdatesStayOffUntilStartedAgain)
{
    struct Case {
        const char* name;
        Tokens tokens;
    };
    const std::array cases{Case{"nothing stored", Tokens::noCredentials}, Case{"no refresh token", Tokens::noRefreshToken}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tokens = c.tokens;
        // Cleared for each case, so the exact comparison below sees this case's line alone.
        logLines.clear();
        live->start();
        ASSERT_TRUE(waitUntil([&] { return !live->socket(); }));
        EXPECT_EQ(logLines, (QStringList{u"live-updates socket: no credentials — live updates off until next sign-in"_s}));
        EXPECT_EQ(sockets.back()->disconnects, 1);
        EXPECT_TRUE(sockets.back()->connects.isEmpty());
        EXPECT_FALSE(live->isReconnectPending());
        EXPECT_EQ(clock.pendingAlarms(), 0u);
        // Being off for lack of credentials is a different state from having been stopped by
        // stop().
        EXPECT_FALSE(live->isStopped());
    }
    // Only a new start connects again.
    tokens = Tokens::immediate;
    live->start();
    // The two cases above opened one socket each; this start opens the third.
    EXPECT_EQ(sockets.size(), 3u);
    EXPECT_EQ(socket(2).connects, QStringList{u"token-1"_s});
}

// A failed token request counts like a lost connection and follows the same schedule: request 1
// fails, attempt 1 runs at once and fails as request 2, attempt 2 waits 1 s on the clock.
TEST_F(ScriptedLiveUpdates, AnyOtherTokenFailureIsRetriedOnTheSchedule)
{
    tokens = Tokens::failing;
    live->start();
    const QString failed = u"live-updates socket: token fetch failed — Kunne ikke fornye innloggingen: Connection refused; "
                           u"polling covers the gap, retrying"_s;
    ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() == 1; }));
    // The first retry ran at once and failed again; the second waits a second.
    EXPECT_EQ(logLines, (QStringList{failed, reconnecting(1), failed}));
    EXPECT_EQ(tokenRequests, 2);
    EXPECT_EQ(pendingDelay(), 1s);
    // Unlike with missing credentials, the socket is kept for the next attempt.
    EXPECT_TRUE(live->socket());

    tokens = Tokens::immediate;
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return !socket().connects.isEmpty(); }));
    // The first three lines were checked above; mid(3) leaves those of the second attempt.
    EXPECT_EQ(logLines.mid(3), (QStringList{reconnecting(2), u"live-updates socket: connecting"_s}));
}

TEST_F(ScriptedLiveUpdates, TheRecordingsOwnEventsChangeNothing)
{
    live->start();
    socket().push(Event::Status{InputStatus(InputStatus::Case::paused), u"input-1"_s});
    socket().push(Event::Ack{AckDelivery{u"input-1"_s, 0, 3, true}});
    socket().push(Event::SegmentMismatch{SegmentRejection{u"input-1"_s, 1, 4, 2, false, std::nullopt}});
    // A server error without the third argument is not taken as a lost connection. The handshake
    // refusal test further down passes true there.
    socket().push(Event::ServerError{u"recording is processing"_s, std::nullopt});
    settle();
    EXPECT_EQ(calls, QStringList{u"change shares"_s});
    EXPECT_FALSE(live->isReconnectPending());
    EXPECT_EQ(live->reconnectAttempt(), 0);
}

// Repeated topics within an event collapse into one, so sessions, calendar, sessions gives a
// single "change sessions". An event with nothing but unknown topics is logged and makes no change
// call.
TEST_F(ScriptedLiveUpdates, UnknownTopicsAreLoggedOncePerEventAndKnownOnesMerged)
{
    live->start();
    socket().push(
        Event::UserDataChanged{{RealtimeTopic::sessions, RealtimeTopic::fromRawValue(u"calendar"_s), RealtimeTopic::sessions}});
    socket().push(Event::UserDataChanged{{RealtimeTopic::fromRawValue(u"calendar"_s), RealtimeTopic::fromRawValue(u"tasks"_s)}});
    // Uses folders, so that this call cannot be confused with one from the events under test.
    settle(u"folders"_s);
    EXPECT_EQ(calls, (QStringList{u"change sessions"_s, u"change folders"_s}));
    // mid(1) skips the "connecting" line from the start.
    EXPECT_EQ(logLines.mid(1), (QStringList{u"live-updates socket: ignoring unknown topics [calendar]"_s,
                                            u"live-updates socket: ignoring unknown topics [calendar, tasks]"_s}));
}

// The argument is the number of earlier attempts. None gives no delay, 1 gives 1 s, 5 gives 16 s,
// and 6 would give 32 s but is held at 30 s.
TEST(SessionLiveUpdates, TheDelayDoublesFromOneSecondUpToThirty)
{
    const std::array expected{0s, 1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s};
    for (std::size_t earlier = 0; earlier < expected.size(); ++earlier) {
        SCOPED_TRACE(earlier);
        EXPECT_EQ(SessionLiveUpdates::reconnectDelay(std::int64_t(earlier)), expected[earlier]);
    }
    // Doubling 999 times would overflow any 64-bit count of seconds, so the cap has to hold
    // without computing the full power.
    EXPECT_EQ(SessionLiveUpdates::reconnectDelay(1000), 30s);
}

namespace {

// The real socket against the scripted socket.io peer.
struct PeerLiveUpdates : LiveUpdatesFixture {
    RealtimePeer peer;
    OfflineSimulation offline;
    Configuration configuration;
    QStringList socketLines;

    void SetUp() override
    {
        configuration.apiBaseURL = peer.url();
        configuration.socketURL = peer.url();
        configuration.frontendURL = QUrl(u"http://127.0.0.1"_s);
        make([this] {
            auto socket = std::make_shared<OrvaneSocket>(configuration, u"1.4.0 (build 77)"_s, u"macos"_s, offline);
            // The socket's own lines go into a separate list, so they do not disturb exact checks
            // on logLines. TearDown prints both when a test has failed.
            socket->setLogger([this](const QString& line) { socketLines << line; });
            return socket;
        });
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "socket log:\n"
                      << socketLines.join(u"\n"_s).toStdString() << "\nlive-updates log:\n"
                      << logLines.join(u"\n"_s).toStdString() << std::endl;
    }
};

} // namespace

// Runs the schedule over real connections: twelve refused attempts, then a thirteenth that is
// accepted.
TEST_F(PeerLiveUpdates, ReconnectsAfterADropOnTheScheduleWithoutALimit)
{
    live->start();
    ASSERT_TRUE(waitUntil([&] { return calls.contains(u"connected"_s); }));
    EXPECT_EQ(calls, (QStringList{u"change folders,sessions,shares"_s, u"connected"_s}));

    // From now on every handshake is refused, and the server drops us.
    peer.refuseHandshakes(QJsonObject{{u"mode"_s, u"refuse"_s}});
    // The refusal has to be in place before the drop, since the first retry runs at once and would
    // otherwise be accepted.
    peer.dropConnections();
    ASSERT_TRUE(waitUntil([&] { return logged(reconnecting(1)); }));

    std::vector<std::chrono::seconds> delays;
    // Starts at 2 because attempt 1 has no delay to measure. Attempts 2 to 12 give eleven delays:
    // 1, 2, 4, 8 and 16 s, then six times 30 s.
    for (int attempt = 2; attempt <= 12; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() == 1; }));
        delays.push_back(pendingDelay());
        // Checked before the clock moves, to show that the attempt really waits for its deadline.
        EXPECT_FALSE(logged(reconnecting(attempt)));
        clock.advanceTo(clock.nextDeadline());
        ASSERT_TRUE(waitUntil([&] { return logged(reconnecting(attempt)); }));
    }
    EXPECT_EQ(delays, (std::vector<std::chrono::seconds>{1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s, 30s, 30s, 30s}));

    // The twelfth attempt was refused too; the thirteenth waits. Then the
    // server takes us back, and the count starts again.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() == 1; }));
    EXPECT_EQ(pendingDelay(), 30s);
    peer.refuseHandshakes(QJsonObject{{u"mode"_s, u"accept"_s}});
    clock.advanceTo(clock.nextDeadline());
    ASSERT_TRUE(waitUntil([&] { return calls.count(u"connected"_s) == 2; }));
    EXPECT_TRUE(logged(reconnecting(13)));
    EXPECT_EQ(live->reconnectAttempt(), 0);
    // mid(2) skips the pair from the first connection. The refused attempts added no calls, and
    // the new connection reports all topics again.
    EXPECT_EQ(calls.mid(2), (QStringList{u"change folders,sessions,shares"_s, u"connected"_s}));
}

TEST_F(PeerLiveUpdates, ACompletedNoteReachesLocalDeliveryBeforeTheListsAndUnknownTopicsAreNotFatal)
{
    live->start();
    ASSERT_TRUE(waitUntil([&] { return calls.contains(u"connected"_s); }));
    // Removes the calls made on connecting, so the list below holds the effects of the emitted
    // events alone.
    calls.clear();

    peer.emitToAll(u"job_update"_s, QJsonArray{QJsonObject{{u"note_id"_s, u"note-7"_s},
                                                           {u"session_id"_s, u"session-3"_s},
                                                           {u"status"_s, u"completed"_s},
                                                           {u"job_type"_s, u"generate_note"_s},
                                                           {u"processing_step"_s, u"done"_s}}});
    peer.emitToAll(u"job_update"_s, QJsonArray{QJsonObject{{u"note_id"_s, u"note-8"_s},
                                                           {u"session_id"_s, u"session-3"_s},
                                                           {u"status"_s, u"running"_s},
                                                           {u"job_type"_s, u"generate_note"_s}}});
    peer.emitToAll(
        u"user_data_changed"_s,
        QJsonArray{QJsonObject{{u"version"_s, 1}, {u"topics"_s, QJsonArray{u"sessions"_s, u"calendar"_s, u"sessions"_s}}}});
    peer.emitToAll(u"user_data_changed"_s, QJsonArray{QJsonObject{{u"version"_s, 1}, {u"topics"_s, QJsonArray{u"calendar"_s}}}});
    peer.emitToAll(u"input_updated"_s, QJsonArray{QJsonObject{{u"input_id"_s, u"input-1"_s}, {u"status"_s, u"processing"_s}}});
    // Sent last with topics no earlier event caused, so its call marks that everything before it
    // has been handled.
    peer.emitToAll(u"user_data_changed"_s,
                   QJsonArray{QJsonObject{{u"version"_s, 1}, {u"topics"_s, QJsonArray{u"folders"_s, u"shares"_s}}}});
    ASSERT_TRUE(waitUntil([&] { return calls.contains(u"change folders,shares"_s); }));

    // The completed job gives the note and then "change sessions". The running job, the mixed
    // topics and the input update give one "change sessions" each, four in all. The event with
    // calendar alone gives none.
    EXPECT_EQ(calls, (QStringList{u"note session-3 note-7"_s, u"change sessions"_s, u"change sessions"_s, u"change sessions"_s,
                                  u"change sessions"_s, u"change folders,shares"_s}));
    EXPECT_EQ(logLines.count(u"live-updates socket: ignoring unknown topics [calendar]"_s), 2);
    EXPECT_FALSE(live->isReconnectPending());
}

// Follows which refused token the provider is told about over five connections. It is named after
// a handshake refusal, and not after a drop, a failed connection or an ordinary server error.
TEST_F(ScriptedLiveUpdates, AHandshakeRefusalIsNamedAtTheNextConnectionAndADropIsNot)
{
    live->start();
    socket().push(Event::Connected{});
    socket().push(Event::Disconnected{u"transport close"_s});
    ASSERT_TRUE(waitUntil([&] { return socket().connects.size() == 2; }));
    EXPECT_EQ(namedRefusals, (QStringList{QString(), QString()}));

    // A connection that fails on its way names nothing; the server's refusal
    // of the next attempt does. The socket reports its own error and the
    // server's, as a real one does.
    socket().push(Event::ClientError{u"The remote host closed the connection"_s});
    socket().push(Event::ServerError{u"unknown server error"_s, std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() == 1; }));
    clock.advanceTo(clock.nextDeadline());
    ASSERT_TRUE(waitUntil([&] { return socket().connects.size() == 3; }));
    EXPECT_EQ(namedRefusals.last(), QString());

    // The client error already schedules the reconnect and the refusal arrives after it. It still
    // counts, because the token is requested when the attempt runs, not when it is scheduled.
    socket().push(Event::ClientError{u"transport error"_s});
    socket().push(Event::ServerError{u"unauthorized"_s, std::nullopt, true});
    ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() == 1; }));
    EXPECT_TRUE(logged(u"live-updates socket: token refused — the next connection asks for a new one"_s));
    clock.advanceTo(clock.nextDeadline());
    ASSERT_TRUE(waitUntil([&] { return socket().connects.size() == 4; }));
    EXPECT_EQ(namedRefusals.last(), u"token-1"_s);

    // Connected again, the refusal is forgotten.
    socket().push(Event::Connected{});
    // Connecting also reset the attempt count, so this retry runs without moving the clock.
    socket().push(Event::Disconnected{u"transport close"_s});
    ASSERT_TRUE(waitUntil([&] { return socket().connects.size() == 5; }));
    EXPECT_EQ(namedRefusals.last(), QString());
}

namespace {

// The real live-updates socket against the back-end peer that checks every
// token at the identity provider peer, with the sign-in manager as the
// token provider, as the application wires them.
struct TokenLiveUpdates : LiveUpdatesFixture, TokenPeers {
    OfflineSimulation offline;
    QStringList socketLines;
    // Counted before and after the wait in askForToken(); while the two differ, a request is still
    // open in the sign-in manager.
    int tokenAsks = 0;
    int tokenAnswers = 0;

    // Holds a failure back until the answer has been counted, then throws it on. Otherwise a
    // failed request would look open for ever and the final wait of the test could not end.
    QCoro::Task<QString> askForToken()
    {
        ++tokenAsks;
        std::exception_ptr failure;
        QString token;
        try {
            token = co_await manager->validCredentials();
        } catch (...) {
            failure = std::current_exception();
        }
        ++tokenAnswers;
        if (failure)
            std::rethrow_exception(failure);
        co_return token;
    }

    void SetUp() override
    {
        start();
        // The provider ignores the refused token it is handed, so a refusal just leads to another
        // validCredentials() call. The topic and note callbacks do nothing, which leaves calls
        // with "connected" entries only.
        live = std::make_unique<SessionLiveUpdates>(
            [this]() -> std::shared_ptr<OrvaneSocketProtocol> {
                auto socket = std::make_shared<OrvaneSocket>(configuration, u"1.4.0 (build 77)"_s, u"macos"_s, offline);
                socket->setLogger([this](const QString& line) { socketLines << line; });
                return socket;
            },
            [this](std::optional<QString>) { return askForToken(); },
            [](const QSet<RealtimeTopic>&) {}, [](const QString&, const QString&) {}, [this] { calls << u"connected"_s; },
            [this](const QString& line) { logLines << line; }, clock);
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "socket log:\n"
                      << socketLines.join(u"\n"_s).toStdString() << "\nlive-updates log:\n"
                      << logLines.join(u"\n"_s).toStdString() << "\nsign-in log:\n"
                      << authLog().toStdString() << std::endl;
    }

    void outage(bool on) { backend->controlPost(u"/__outage"_s, QJsonDocument(QJsonObject{{u"on"_s, on}})); }

    // Runs the pending reconnects until the socket is connected again.
    bool reconnected(int connections)
    {
        // The condition itself moves the clock to the next deadline at each check, so the retry
        // delays cost no real waiting. The number includes the first connection: 2 means one
        // reconnect.
        return waitUntil(
            [&] {
                if (calls.count(u"connected"_s) >= connections)
                    return true;
                if (clock.pendingAlarms() > 0)
                    clock.advanceTo(clock.nextDeadline());
                return false;
            },
            30s);
    }
};

} // namespace

TEST_F(TokenLiveUpdates, ADropKeepsAValidTokenAndAHandshakeRefusalAsksForTheTokenAgain)
{
    // Comes before start(), since without credentials live updates would switch themselves off.
    signIn();
    live->start();
    ASSERT_TRUE(waitUntil([&] { return calls.contains(u"connected"_s); }, 15s));

    // The network goes for a while and comes back: the token is good for
    // an hour yet, and no refresh is asked for.
    outage(true);
    // An alarm appears only once the immediate first retry has failed too, so the outage is sure
    // to have been felt before it ends.
    ASSERT_TRUE(waitUntil([&] { return logged(reconnecting(2)) || clock.pendingAlarms() > 0; }));
    outage(false);
    ASSERT_TRUE(reconnected(2));
    EXPECT_EQ(refreshes(), 0);

    // The back-end restarts no longer taking the token: the next connection
    // asks the sign-in for its token again instead of sending the refused
    // one; a token with its hour ahead is not refreshed for it.
    const QString refused = u"live-updates socket: token refused — the next connection asks for a new one"_s;
    // Like reconnected(), but runs the pending reconnects until any given condition holds.
    const auto whileReconnecting = [&](const std::function<bool()>& done) {
        return waitUntil(
            [&] {
                if (clock.pendingAlarms() > 0)
                    clock.advanceTo(clock.nextDeadline());
                return done();
            },
            30s);
    };
    backend->controlPost(u"/__revoke-tokens"_s, QJsonDocument(QJsonObject{}));
    ASSERT_TRUE(whileReconnecting([&] { return logged(refused); }));
    // Taken after the refusal was logged, so a higher count must come from a later connection
    // attempt.
    const int asksAtRefusal = tokenAsks;
    ASSERT_TRUE(whileReconnecting([&] { return tokenAsks > asksAtRefusal; }));
    // Ends the reconnecting, so no new ask can begin and the two counts can meet. Bases are
    // destroyed in reverse order, so TokenPeers goes before the fixture that owns live.
    live->stop();
    // No ask is left waiting on the sign-in manager, which goes first.
    EXPECT_TRUE(waitUntil([&] { return tokenAnswers == tokenAsks; }));
    EXPECT_EQ(refreshes(), 0);
}
