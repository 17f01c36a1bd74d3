#include "OrvaneRecordingCore/CoordinatorRig.h"

#include "OrvaneClient/Realtime/SegmentPump.h"

#include <array>

using namespace orvane;
using namespace orvane::test;

namespace {

const QString kInput = QStringLiteral("0123456789abcdef");

struct RecordingSocketEventsTest : CoordinatorRig {};

TEST_F(RecordingSocketEventsTest, AcksAndRejectionsForAnotherRecordingAreOnlyLogged)
{
    realtime().setAckPolicy({{"mode", "none"}});
    startRecording(kInput);
    const std::int64_t segmentBefore = segmentPump()->currentSegment();

    struct Case {
        const char* name;
        QJsonObject payload;
        bool counted;
        QString ignoredLine;
    };
    const std::array cases{
        Case{"ack for another recording",
             QJsonObject{{"recording_id", "other-recording"}, {"segment_number", 0}, {"chunk_num", 0}}, false,
             QStringLiteral("ignoring ack for other-recording — not the active recording")},
        Case{"rejection for another recording",
             QJsonObject{{"recording_id", "other-recording"},
                         {"segment_number", 0},
                         {"chunk_num", 0},
                         {"segment_mismatch", true},
                         {"server_current_segment", 7},
                         {"segment_finalized", true}},
             false, QStringLiteral("ignoring rejection for other-recording — not the active recording")},
        Case{"ack without a recording id", QJsonObject{{"segment_number", 0}, {"chunk_num", 90}}, true, {}},
        Case{"ack for the live recording",
             QJsonObject{{"recording_id", kInput}, {"segment_number", 0}, {"chunk_num", 91}}, true, {}},
    };
    qint64 expectedAcks = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        realtime().emitToAll(QStringLiteral("ack"), QJsonArray{c.payload});
        if (c.counted) {
            ++expectedAcks;
            // Events arrive in order, so everything emitted before has been handled.
            ASSERT_TRUE(waitUntil([&] { return coordinator->ackCount() == expectedAcks; }));
        } else {
            ASSERT_TRUE(waitUntil([&] { return !logsContaining(c.ignoredLine).isEmpty(); }));
            EXPECT_EQ(coordinator->ackCount(), expectedAcks);
        }
    }
    EXPECT_EQ(logsContaining(QStringLiteral("ignoring ack for")).size(), 1);
    EXPECT_EQ(logsContaining(QStringLiteral("ignoring rejection for")).size(), 1);
    EXPECT_TRUE(logsContaining(QStringLiteral("segment mismatch")).isEmpty());
    EXPECT_EQ(segmentPump()->currentSegment(), segmentBefore);
}

TEST_F(RecordingSocketEventsTest, AcksAreCountedAndLoggedForTheFirstAndEveryTwentyFifth)
{
    realtime().setAckPolicy({{"mode", "none"}});
    startRecording(kInput);
    const QJsonObject ack{{"recording_id", kInput}, {"segment_number", 0}, {"chunk_num", 7}};
    realtime().post(QStringLiteral("/__emit"), QJsonObject{{"event", "ack"}, {"args", QJsonArray{ack}}, {"times", 50}});
    ASSERT_TRUE(waitUntil([&] { return coordinator->ackCount() == 50; }));
    EXPECT_EQ(logsContaining("first ack: segment=0 chunk=7").size(), 1);
    EXPECT_EQ(logsContaining("acked 25 chunks (latest segment=0 chunk=7)").size(), 1);
    EXPECT_EQ(logsContaining("acked 50 chunks (latest segment=0 chunk=7)").size(), 1);
    EXPECT_EQ(logsContaining("] acked ").size(), 2);
}

TEST_F(RecordingSocketEventsTest, ARejectedSegmentMovesThePumpToTheServersSegment)
{
    realtime().setAckPolicy({{"mode", "none"}});
    startRecording(kInput);
    struct Case {
        const char* name;
        qint64 rejectedSegment;
        qint64 serverSegment;
        qint64 expectedSegment;
        QString line;
    };
    const std::array cases{
        Case{"server ahead", 0, 3, 3,
             "segment mismatch — server on segment 3 (chunk 5, finalized=true, clientAhead=false); resyncing"},
        Case{"server on the rejected segment", 3, 3, 3,
             "segment mismatch — server on segment 3 (chunk 5, finalized=true, clientAhead=false); resyncing"},
        Case{"client ahead", 3, 1, 1,
             "segment mismatch — server on segment 1 (chunk 5, finalized=true, clientAhead=true); resyncing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        realtime().emitToAll(QStringLiteral("ack"), QJsonArray{QJsonObject{{"recording_id", kInput},
                                                                           {"segment_number", c.rejectedSegment},
                                                                           {"chunk_num", 5},
                                                                           {"segment_mismatch", true},
                                                                           {"server_current_segment", c.serverSegment},
                                                                           {"segment_finalized", true}}});
        ASSERT_TRUE(waitUntil([&] { return !logsContaining(c.line).isEmpty(); })) << logs.join("\n").toStdString();
        EXPECT_EQ(coordinator->lastStatus(), "resynkroniserer segment");
        EXPECT_EQ(segmentPump()->currentSegment(), c.expectedSegment);
        // A rejection is no acknowledgement.
        EXPECT_EQ(coordinator->ackCount(), 0);
    }
}

TEST_F(RecordingSocketEventsTest, OnlyAStateConflictFromTheServerAsksForTheServersState)
{
    const QString statePath = QStringLiteral("/api/notes/inputs/0123456789abcdef/state");
    startRecording(kInput);
    ASSERT_TRUE(waitUntil([&] { return requestsTo("GET", statePath).size() == 1; }));
    struct Case {
        const char* name;
        QJsonObject payload;
        QString line;
        bool reconciles;
    };
    const std::array cases{
        Case{"another code", QJsonObject{{"message", "slow down"}, {"code", "rate_limited"}},
             "server error: slow down [code=rate_limited]", false},
        Case{"no code", QJsonObject{{"message", "oops"}}, "server error: oops", false},
        Case{"the code in other letters", QJsonObject{{"message", "conflict"}, {"code", "STATE_CONFLICT"}},
             "server error: conflict [code=STATE_CONFLICT]", false},
        Case{"state conflict", QJsonObject{{"message", "conflict"}, {"code", "state_conflict"}},
             "server error: conflict [code=state_conflict]", true},
    };
    int expectedRequests = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        realtime().emitToAll(QStringLiteral("error"), QJsonArray{c.payload});
        ASSERT_TRUE(waitUntil([&] { return !logsContaining(c.line).isEmpty(); }));
        EXPECT_EQ(coordinator->lastStatus(), "error: " + c.payload.value("message").toString());
        if (c.reconciles)
            ++expectedRequests;
        // Each request is made right when the error is handled.
        QCoreApplication::processEvents();
        EXPECT_TRUE(waitUntil([&] { return requestsTo("GET", statePath).size() == expectedRequests; }));
    }
    EXPECT_TRUE(coordinator->hasActiveRecording());
    // The peer has both requests; their unscripted answers may still be on
    // the way back.
    EXPECT_TRUE(waitUntil([&] { return logsContaining("reconcileServerState failed: ").size() == 2; }));
    EXPECT_EQ(logsContaining("reconcileServerState failed: ").size(), 2);
}

} // namespace
