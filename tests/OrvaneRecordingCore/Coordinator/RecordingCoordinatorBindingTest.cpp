/*
 * Checks that the coordinator takes up a new environment, REST client, token source or chunk queue
 * at the next start and keeps a running recording on what it started with. Each binding carries
 * its own token or database file, so what reaches the backend or a queue shows which one was used.
 * The rig supplies the backend, the coordinator and the counters.
 */
#include "OrvaneRecordingCore/CoordinatorRig.h"

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;

namespace {

const QString kInput = QStringLiteral("0123456789abcdef");
// Repeats the characters of kInput, so the two have to change together.
const QString kStatePath = QStringLiteral("/api/notes/inputs/0123456789abcdef/state");

// What a recording is bound to (environment, REST client, access tokens,
// chunk queue) changes between recordings; the next start takes it up.
struct RecordingCoordinatorBindingTest : CoordinatorRig {};

TEST_F(RecordingCoordinatorBindingTest, ARebindTakesEffectAtTheNextStartAndLeavesALiveRecordingAlone)
{
    Configuration api;
    api.apiBaseURL = s_backend->url(QStringLiteral("/"));
    // Passed to the coordinator by address, so it has to live through the recording that uses it;
    // the second rebind and the start after it replace it before it goes out of scope.
    DravikClient rebound(
        api, []() -> QCoro::Task<QString> { co_return QStringLiteral("rebound-rest-token"); }, nam, std::nullopt, std::nullopt,
        [] {}, offline, clientClock);
    int reboundTokenRequests = 0;
    coordinator->rebind(OrvaneEnvironment::staging, &rebound, [&reboundTokenRequests]() -> QCoro::Task<QString> {
        ++reboundTokenRequests;
        co_return QStringLiteral("rebound-token");
    });
    EXPECT_EQ(coordinator->environment(), OrvaneEnvironment::staging);
    // The environment is known at once, but its configuration is not asked for before a start.
    EXPECT_TRUE(configuredEnvironments.isEmpty());

    // Scripted before the start, because the connect asks for this state on its own.
    script(u"GET"_s, kStatePath, 200, QJsonObject{{u"input_id"_s, kInput}, {u"status"_s, u"active"_s}});
    startRecording(kInput);
    EXPECT_EQ(configuredEnvironments, QList<OrvaneEnvironment>{OrvaneEnvironment::staging});
    EXPECT_EQ(reboundTokenRequests, 1);
    EXPECT_EQ(tokenRequests, 0);
    const QJsonArray handshakes = realtime().handshakes();
    ASSERT_EQ(handshakes.size(), 1);
    EXPECT_EQ(handshakes[0].toObject().value(u"auth"_s).toObject().value(u"token"_s).toString(), u"rebound-token"_s);
    // The connect's state check goes through the rebound client.
    ASSERT_TRUE(waitUntil([&] { return !requestsTo(u"GET"_s, kStatePath).isEmpty(); }));
    EXPECT_EQ(requestsTo(u"GET"_s, kStatePath)[0].toObject().value(u"headers"_s).toObject().value(u"authorization"_s).toString(),
              u"Bearer rebound-rest-token"_s);

    // Rebinding while a recording runs does not touch its connection.
    coordinator->rebind(OrvaneEnvironment::local, client.get(), [this]() -> QCoro::Task<QString> {
        ++tokenRequests;
        co_return QStringLiteral("rec-token");
    });
    feed(1.2);
    ASSERT_TRUE(waitUntil([&] { return realtime().chunkCount() >= 1; }));
    EXPECT_TRUE(coordinator->socketConnected());
    EXPECT_EQ(realtime().handshakes().size(), 1);
    // Still zero: the running recording asked for no new token. The count moves with the start
    // after the teardown.
    EXPECT_EQ(tokenRequests, 0);
    EXPECT_EQ(configuredEnvironments.size(), 1);

    drive(coordinator->teardown());
    startRecording(kInput);
    EXPECT_EQ(configuredEnvironments.last(), OrvaneEnvironment::local);
    EXPECT_EQ(tokenRequests, 1);
    EXPECT_EQ(realtime().handshakes().last().toObject().value(u"auth"_s).toObject().value(u"token"_s).toString(), u"rec-token"_s);
}

TEST_F(RecordingCoordinatorBindingTest, ANewChunkQueueProviderServesTheNextRecording)
{
    // Unacknowledged chunks stay in whichever queue stored them.
    realtime().setAckPolicy({{u"mode"_s, u"none"_s}});
    auto other = std::make_shared<ChunkQueueDatabase>(dir.filePath(QStringLiteral("other.db")), QByteArray(32, '\x43'));
    coordinator->setChunkQueueProvider([other] { return other; });
    startRecording(kInput);
    feed(2.2);
    ASSERT_TRUE(waitUntil([&] { return other->pendingChunkCount(kInput) == 2; }));
    EXPECT_EQ(queue->pendingChunkCount(kInput), 0);
    EXPECT_TRUE(queue->recordings().isEmpty());
    EXPECT_TRUE(logsContaining(u"durability off"_s).isEmpty());
    drive(coordinator->teardown());

    coordinator->setChunkQueueProvider([] { return std::shared_ptr<ChunkQueueDatabase>(); });
    startRecording(QStringLiteral("fedcba9876543210"));
    // Without a queue there is no durable sender, yet the audio still goes out.
    EXPECT_FALSE(chunkSender());
    EXPECT_EQ(logsContaining(u"⚠ durability off — no chunk queue for this recording"_s).size(), 1);
    feed(1.2);
    // The count runs on from the first recording: 2.2 s gave two chunks, so a third comes from
    // this one.
    ASSERT_TRUE(waitUntil([&] { return realtime().chunkCount() >= 3; }));
    EXPECT_EQ(other->pendingChunkCount(QStringLiteral("fedcba9876543210")), 0);
}

} // namespace
