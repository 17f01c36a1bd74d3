/*
 * Checks how a live recording handles the "ack" and "error" events of its realtime connection. An
 * "ack" event either confirms a chunk, which raises the coordinator's count, or carries a segment
 * mismatch, which moves the segment pump to the server's segment and can send a refused chunk
 * again. An "error" event is shown and logged, and one particular code also makes the coordinator
 * fetch the server's state. Tests that depend on acks set the peer's ack mode to "none" before the
 * recording starts and then emit the events themselves.
 */
#include "OrvaneRecordingCore/CoordinatorRig.h"

#include "OrvaneClient/Realtime/SegmentPump.h"

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;

namespace {

// Serves as the recording_id in acks and as the input id in the state request. The last test
// spells it out in its path, so the two must change together.
const QString kInput = QStringLiteral("0123456789abcdef");

struct RecordingSocketEventsTest : CoordinatorRig {};

TEST_F(RecordingSocketEventsTest, AcksAndRejectionsForAnotherRecordingAreOnlyLogged)
{
    // Set before the recording starts, so that the exact ack counts below come from the emitted
    // events alone.
    realtime().setAckPolicy({{u"mode"_s, u"none"_s}});
    startRecording(kInput);
    const std::int64_t segmentBefore = segmentPump()->currentSegment();

    struct Case {
        const char* name;
        QJsonObject payload;
        bool counted;
        QString ignoredLine;
    };
    // The foreign rejection names server segment 7 and would move the pump if it were taken for
    // this recording's. An ack with no recording id is counted as the live recording's own.
    const std::array cases{
        Case{"ack for another recording",
             QJsonObject{{u"recording_id"_s, u"other-recording"_s}, {u"segment_number"_s, 0}, {u"chunk_num"_s, 0}}, false,
             QStringLiteral("ignoring ack for other-recording — not the active recording")},
        Case{"rejection for another recording",
             QJsonObject{{u"recording_id"_s, u"other-recording"_s},
                         {u"segment_number"_s, 0},
                         {u"chunk_num"_s, 0},
                         {u"segment_mismatch"_s, true},
                         {u"server_current_segment"_s, 7},
                         {u"segment_finalized"_s, true}},
             false, QStringLiteral("ignoring rejection for other-recording — not the active recording")},
        Case{"ack without a recording id", QJsonObject{{u"segment_number"_s, 0}, {u"chunk_num"_s, 90}}, true, {}},
        Case{"ack for the live recording",
             QJsonObject{{u"recording_id"_s, kInput}, {u"segment_number"_s, 0}, {u"chunk_num"_s, 91}},
             true,
             {}},
    };
    // Carried across the rows, since the coordinator's count runs on through the whole recording:
    // it stays 0 for the two foreign events, then goes to 1 and 2.
    qint64 expectedAcks = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        realtime().emitToAll(QStringLiteral("ack"), QJsonArray{c.payload});
        if (c.counted) {
            ++expectedAcks;
            // Events arrive in order, so everything emitted before has been handled.
            ASSERT_TRUE(waitUntil([&] { return coordinator->ackCount() == expectedAcks; }));
        } else {
            // The log line shows that the event was handled, so the unchanged count below is a
            // result and not just an early look.
            ASSERT_TRUE(waitUntil([&] { return !logsContaining(c.ignoredLine).isEmpty(); }));
            EXPECT_EQ(coordinator->ackCount(), expectedAcks);
        }
    }
    EXPECT_EQ(logsContaining(QStringLiteral("ignoring ack for")).size(), 1);
    EXPECT_EQ(logsContaining(QStringLiteral("ignoring rejection for")).size(), 1);
    EXPECT_TRUE(logsContaining(QStringLiteral("segment mismatch")).isEmpty());
    // Together with the missing mismatch line, this shows that the foreign rejection was dropped
    // before any resync began.
    EXPECT_EQ(segmentPump()->currentSegment(), segmentBefore);
}

TEST_F(RecordingSocketEventsTest, AcksAreCountedAndLoggedForTheFirstAndEveryTwentyFifth)
{
    realtime().setAckPolicy({{u"mode"_s, u"none"_s}});
    startRecording(kInput);
    const QJsonObject ack{{u"recording_id"_s, kInput}, {u"segment_number"_s, 0}, {u"chunk_num"_s, 7}};
    // One request makes the peer emit the same ack fifty times. All fifty count although they name
    // the same chunk, so ackCount counts messages, not distinct chunks.
    realtime().post(QStringLiteral("/__emit"),
                    QJsonObject{{u"event"_s, u"ack"_s}, {u"args"_s, QJsonArray{ack}}, {u"times"_s, 50}});
    ASSERT_TRUE(waitUntil([&] { return coordinator->ackCount() == 50; }));
    EXPECT_EQ(logsContaining(u"first ack: segment=0 chunk=7"_s).size(), 1);
    EXPECT_EQ(logsContaining(u"acked 25 chunks (latest segment=0 chunk=7)"_s).size(), 1);
    EXPECT_EQ(logsContaining(u"acked 50 chunks (latest segment=0 chunk=7)"_s).size(), 1);
    // The bracket ties the match to the start of the message, after the log prefix. Fifty acks
    // give two such lines, at 25 and 50; the first ack has its own wording and is not among them.
    EXPECT_EQ(logsContaining(u"] acked "_s).size(), 2);
}

TEST_F(RecordingSocketEventsTest, ARejectedSegmentMovesThePumpToTheServersSegment)
{
    realtime().setAckPolicy({{u"mode"_s, u"none"_s}});
    startRecording(kInput);
    struct Case {
        const char* name;
        qint64 rejectedSegment;
        qint64 serverSegment;
        qint64 expectedSegment;
        QString line;
    };
    // The rows build on one another within one recording: the first takes the pump to segment 3,
    // the second keeps it there, and the third takes it back to 1. clientAhead is true only when
    // the rejected segment is higher than the server's, so 3 against 1 gives true and 3 against 3
    // gives false.
    const std::array cases{
        Case{"server ahead", 0, 3, 3,
             u"segment mismatch — server on segment 3 (chunk 5, finalized=true, clientAhead=false); resyncing"_s},
        Case{"server on the rejected segment", 3, 3, 3,
             u"segment mismatch — server on segment 3 (chunk 5, finalized=true, clientAhead=false); resyncing"_s},
        Case{"client ahead", 3, 1, 1,
             u"segment mismatch — server on segment 1 (chunk 5, finalized=true, clientAhead=true); resyncing"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first two rows expect the same line, so without clearing the log the second wait
        // would be met by the first row's line.
        logs.clear();
        realtime().emitToAll(QStringLiteral("ack"), QJsonArray{QJsonObject{{u"recording_id"_s, kInput},
                                                                           {u"segment_number"_s, c.rejectedSegment},
                                                                           {u"chunk_num"_s, 5},
                                                                           {u"segment_mismatch"_s, true},
                                                                           {u"server_current_segment"_s, c.serverSegment},
                                                                           {u"segment_finalized"_s, true}}});
        ASSERT_TRUE(waitUntil([&] { return !logsContaining(c.line).isEmpty(); })) << logs.join(u"\n"_s).toStdString();
        EXPECT_EQ(coordinator->lastStatus(), u"resynkroniserer segment"_s);
        EXPECT_EQ(segmentPump()->currentSegment(), c.expectedSegment);
        // A rejection is no acknowledgement.
        EXPECT_EQ(coordinator->ackCount(), 0);
    }
}

TEST_F(RecordingSocketEventsTest, AChunkRefusedForASegmentFinalizedWithoutItGoesAgainInTheServersSegment)
{
    realtime().setAckPolicy({{u"mode"_s, u"none"_s}});
    startRecording(kInput);
    // Feeding 1.2 completes one chunk, and the 2.0 fed later brings the total to 3.2 and completes
    // two more.
    feed(1.2);
    ASSERT_TRUE(waitUntil([&] { return receivedChunks().size() == 1; }));
    // The server moved on to segment 1 before chunk 0 came, as it does when
    // a recording goes on after its input was paused and resumed.
    realtime().emitToAll(QStringLiteral("ack"), QJsonArray{QJsonObject{{u"recording_id"_s, kInput},
                                                                       {u"segment_number"_s, 0},
                                                                       {u"chunk_num"_s, 0},
                                                                       {u"stored"_s, false},
                                                                       {u"segment_mismatch"_s, true},
                                                                       {u"server_current_segment"_s, 1},
                                                                       {u"segment_finalized"_s, true}}});
    // Waiting for the resent chunk before feeding more fixes the order of arrival: index 0 is the
    // refused send, index 1 its repeat, and indices 2 and 3 the new chunks.
    ASSERT_TRUE(waitUntil([&] { return receivedChunks().size() == 2; })) << logs.join(u"\n"_s).toStdString();
    feed(2.0);
    ASSERT_TRUE(waitUntil([&] { return receivedChunks().size() == 4; }));

    // Segment 1 holds chunk 0 onward, the header once, in front of chunk 0.
    const QByteArray init = capture().initialization()->data;
    const auto chunks = receivedChunks();
    EXPECT_EQ(chunks[0].segment, 0);
    EXPECT_TRUE(chunks[0].audio.startsWith(init));
    // Each pair gives the chunk number and whether its audio starts with the header. Numbering
    // starts again at 0 in segment 1, and entry i belongs to received chunk i + 1, because the
    // refused send comes first.
    const std::array<std::pair<qint64, bool>, 3> segmentOne{{{0, true}, {1, false}, {2, false}}};
    for (std::size_t i = 0; i < segmentOne.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "chunk " << i + 1 << " received");
        EXPECT_EQ(chunks[i + 1].segment, 1);
        EXPECT_EQ(chunks[i + 1].chunk, segmentOne[i].first);
        EXPECT_EQ(chunks[i + 1].audio.startsWith(init), segmentOne[i].second);
    }
    // The repeat carries the same bytes as the refused send, so the header it already had is not
    // put in front a second time.
    EXPECT_EQ(chunks[1].audio, chunks[0].audio);
    EXPECT_EQ(queue->strandedChunkCount(kInput), 0);
    // No chunk was acknowledged, so all three still wait in the queue. The refused chunk counts
    // once, under its new segment, and not also under the old one.
    EXPECT_EQ(queue->pendingChunkCount(kInput), 3);
}

TEST_F(RecordingSocketEventsTest, OnlyAStateConflictFromTheServerAsksForTheServersState)
{
    const QString statePath = QStringLiteral("/api/notes/inputs/0123456789abcdef/state");
    startRecording(kInput);
    // Starting a recording asks for the state once by itself. Waiting for that request gives the
    // loop a settled base of 1.
    ASSERT_TRUE(waitUntil([&] { return requestsTo(u"GET"_s, statePath).size() == 1; }));
    struct Case {
        const char* name;
        QJsonObject payload;
        QString line;
        bool reconciles;
    };
    // The code is matched exactly, including case, so "STATE_CONFLICT" is only logged. The
    // bracketed code appears in the line only when the payload has one.
    const std::array cases{
        Case{"another code", QJsonObject{{u"message"_s, u"slow down"_s}, {u"code"_s, u"rate_limited"_s}},
             u"server error: slow down [code=rate_limited]"_s, false},
        Case{"no code", QJsonObject{{u"message"_s, u"oops"_s}}, u"server error: oops"_s, false},
        Case{"the code in other letters", QJsonObject{{u"message"_s, u"conflict"_s}, {u"code"_s, u"STATE_CONFLICT"_s}},
             u"server error: conflict [code=STATE_CONFLICT]"_s, false},
        Case{"state conflict", QJsonObject{{u"message"_s, u"conflict"_s}, {u"code"_s, u"state_conflict"_s}},
             u"server error: conflict [code=state_conflict]"_s, true},
    };
    int expectedRequests = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        realtime().emitToAll(QStringLiteral("error"), QJsonArray{c.payload});
        ASSERT_TRUE(waitUntil([&] { return !logsContaining(c.line).isEmpty(); }));
        EXPECT_EQ(coordinator->lastStatus(), u"error: "_s + c.payload.value(u"message"_s).toString());
        // The first three rows leave the total at 1, and the last raises it to 2.
        if (c.reconciles)
            ++expectedRequests;
        // Each request is made right when the error is handled.
        QCoreApplication::processEvents();
        EXPECT_TRUE(waitUntil([&] { return requestsTo(u"GET"_s, statePath).size() == expectedRequests; }));
    }
    // A server error, even a state conflict, does not by itself end the recording.
    EXPECT_TRUE(coordinator->hasActiveRecording());
    // The peer has both requests; their unscripted answers may still be on
    // the way back.
    EXPECT_TRUE(waitUntil([&] { return logsContaining(u"reconcileServerState failed: "_s).size() == 2; }));
    // One failure belongs to the request made at the start and one to the state conflict; the
    // other three errors add none.
    EXPECT_EQ(logsContaining(u"reconcileServerState failed: "_s).size(), 2);
}

} // namespace
