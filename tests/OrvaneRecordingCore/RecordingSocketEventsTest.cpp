/*
 * Feeds hand-made `ack` events to a coordinator that is recording and checks which of them it
 * takes as its own. The rig supplies the realtime peer, the coordinator and the log. One recording
 * runs through the whole table, so the ack count and the log build up from case to case and the
 * order of the cases matters.
 */
#include "OrvaneRecordingCore/CoordinatorRig.h"

#include "OrvaneClient/Realtime/SegmentPump.h"

#include <array>

using namespace orvane;
using namespace orvane::test;

namespace {

// Doubles as the recording id that the last case puts in its payload to address the live
// recording.
const QString kInput = QStringLiteral("0123456789abcdef");

struct RecordingSocketEventsTest : CoordinatorRig {};

TEST_F(RecordingSocketEventsTest, AcksAndRejectionsForAnotherRecordingAreOnlyLogged)
{
    // With the peer's own acks switched off, the count moves only through the payloads emitted
    // below.
    realtime().setAckPolicy({{"mode", "none"}});
    startRecording(kInput);
    const std::int64_t segmentBefore = coordinator->segmentPump()->currentSegment();

    struct Case {
        const char* name;
        QJsonObject payload;
        bool counted;
        QString ignoredLine;
    };
    // The rejection travels under the event name `ack` too; its mismatch fields set it apart. It
    // names segment 7, so acting on it would show in the segment compared at the end.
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
            // An ignored event changes no count, so its log line is the sign that it was handled;
            // comparing the count earlier would prove nothing.
            ASSERT_TRUE(waitUntil([&] { return !logsContaining(c.ignoredLine).isEmpty(); }));
            EXPECT_EQ(coordinator->ackCount(), expectedAcks);
        }
    }
    // The log spans all four cases, so exactly one line of each kind also shows that the two
    // counted acks wrote none.
    EXPECT_EQ(logsContaining(QStringLiteral("ignoring ack for")).size(), 1);
    EXPECT_EQ(logsContaining(QStringLiteral("ignoring rejection for")).size(), 1);
    EXPECT_TRUE(logsContaining(QStringLiteral("segment mismatch")).isEmpty());
    EXPECT_EQ(coordinator->segmentPump()->currentSegment(), segmentBefore);
}

} // namespace
