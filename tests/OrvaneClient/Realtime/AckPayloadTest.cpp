/*
 * Checks how messages from the realtime connection become typed values and what follows from them.
 * A parsed ack is either a delivery or, when the segment does not match, a rejection; numbers that
 * are missing or of the wrong type become 0 and are marked by flags. The rejection then picks its
 * remedy from those flags and the segment numbers, which decides whether queued chunks are
 * deleted, moved, stranded or kept. Topics keep text they do not know, and the reporter for
 * malformed envelopes falls silent after five lines.
 */
#include "OrvaneClient/Realtime/AckPayload.h"
#include "OrvaneClient/Realtime/MalformedEnvelopeReporter.h"
#include "OrvaneClient/Realtime/RealtimeTopic.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QSet>

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;

namespace {
// Text that does not parse gives an empty object and no error, so a typo in a literal shows up as
// default values in the result.
QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

TEST(AckPayload, ReadsEveryKeyOnItsOwnWithItsDefault)
{
    struct Case {
        const char* json;
        AckParseResult expected;
    };
    const std::optional<QString> r1 = QStringLiteral("r1");
    // Deliveries list segment before chunk, the reverse of the JSON: segment 2 and chunk 7 read
    // {r1, 2, 7}, then stored and whether the address is whole. 7.0 counts as an integer, 7.5 does
    // not. 9007199254740993 is 2^53 + 1, which a double cannot hold, so it must not pass through
    // one. Rejections add the server's segment, finalized and stored, then a flag each for the
    // chunk address and the server's segment. A segment_mismatch other than the Boolean true still
    // gives a delivery.
    const std::array cases{
        Case{R"({"recording_id":"r1","chunk_num":7,"segment_number":2,"stored":true})", AckDelivery{r1, 2, 7, true, true}},
        Case{R"({"recording_id":"r1","chunk_num":7,"segment_number":2})", AckDelivery{r1, 2, 7, std::nullopt, true}},
        Case{R"({"recording_id":"r1","chunk_num":7,"segment_number":2,"stored":false})", AckDelivery{r1, 2, 7, false, true}},
        // Present but not the Boolean true: not stored, whatever it says.
        Case{R"({"recording_id":"r1","chunk_num":7,"segment_number":2,"stored":"yes"})", AckDelivery{r1, 2, 7, false, true}},
        Case{R"({"recording_id":"r1","chunk_num":7,"segment_number":2,"stored":"false"})", AckDelivery{r1, 2, 7, false, true}},
        Case{R"({"recording_id":"r1","chunk_num":7,"segment_number":2,"stored":0})", AckDelivery{r1, 2, 7, false, true}},
        Case{R"({"recording_id":"r1","chunk_num":7,"segment_number":2,"stored":1})", AckDelivery{r1, 2, 7, false, true}},
        Case{R"({"recording_id":"r1","chunk_num":7,"segment_number":2,"stored":null})", AckDelivery{r1, 2, 7, false, true}},
        Case{R"({"recording_id":5,"chunk_num":7.0,"segment_number":2})", AckDelivery{std::nullopt, 2, 7, std::nullopt, true}},
        Case{R"({"chunk_num":9007199254740993,"segment_number":-1})",
             AckDelivery{std::nullopt, -1, 9007199254740993LL, std::nullopt, true}},
        // A chunk address that is missing or not an integer is marked, never trusted.
        Case{R"({"chunk_num":"7","segment_number":2})", AckDelivery{std::nullopt, 2, 0, std::nullopt, false}},
        Case{R"({"chunk_num":7.5,"segment_number":2})", AckDelivery{std::nullopt, 2, 0, std::nullopt, false}},
        Case{R"({"chunk_num":null,"segment_number":2})", AckDelivery{std::nullopt, 2, 0, std::nullopt, false}},
        Case{R"({"chunk_num":7})", AckDelivery{std::nullopt, 0, 7, std::nullopt, false}},
        Case{R"({})", AckDelivery{std::nullopt, 0, 0, std::nullopt, false}},
        Case{R"({"chunk_num":1,"segment_number":3,"segment_mismatch":false,"server_current_segment":1})",
             AckDelivery{std::nullopt, 3, 1, std::nullopt, true}},
        Case{R"({"chunk_num":1,"segment_number":3,"segment_mismatch":"true","server_current_segment":1})",
             AckDelivery{std::nullopt, 3, 1, std::nullopt, true}},
        Case{
            R"({"recording_id":"r1","chunk_num":4,"segment_number":3,"segment_mismatch":true,"server_current_segment":1,"segment_finalized":true,"stored":true})",
            SegmentRejection{r1, 3, 4, 1, true, true, true, true}},
        Case{R"({"chunk_num":4,"segment_number":3,"segment_mismatch":true})",
             SegmentRejection{std::nullopt, 3, 4, 0, false, std::nullopt, true, false}},
        Case{R"({"chunk_num":4,"segment_number":3,"segment_mismatch":true,"server_current_segment":"2","segment_finalized":1})",
             SegmentRejection{std::nullopt, 3, 4, 0, false, std::nullopt, true, false}},
        Case{R"({"chunk_num":4,"segment_number":3,"segment_mismatch":true,"server_current_segment":3,"stored":"true"})",
             SegmentRejection{std::nullopt, 3, 4, 3, false, false, true, true}},
        Case{R"({"segment_mismatch":true,"server_current_segment":2})",
             SegmentRejection{std::nullopt, 0, 0, 2, false, std::nullopt, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(AckPayload::parse(object(c.json)), c.expected);
    }
}

TEST(AckPayload, ClientIsAheadOnlyWhenTheServerSegmentIsBelowTheChunks)
{
    struct Case {
        std::int64_t segment;
        std::int64_t server;
        bool ahead;
    };
    // Equal segments are not ahead, so the comparison is strict; 3 against 1 is the one case that
    // passes.
    const std::array cases{Case{3, 1, true}, Case{3, 3, false}, Case{3, 4, false}, Case{0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.segment << " vs " << c.server);
        SegmentRejection rejection;
        rejection.segmentNumber = c.segment;
        rejection.serverCurrentSegment = c.server;
        EXPECT_EQ(rejection.clientAhead(), c.ahead);
    }
    // A missing "stored" and "stored" false are different values.
    EXPECT_NE(AckPayload::parse(object(R"({"stored":false})")), AckPayload::parse(object(R"({})")));
}

TEST(SegmentRejection, RemedyTouchesOnlyChunksTheServerNamed)
{
    using Remedy = SegmentRejection::Remedy;
    struct Case {
        const char* name;
        SegmentRejection rejection;
        Remedy expected;
    };
    // The order of the checks shows where several could apply. The first two are finalized and
    // stored, yet keep the queue because a number is missing. The third is finalized and stored
    // too, but 3 lies above the server's 1, so being ahead wins. Deleting needs finalized and an
    // explicit stored true; an unknown stored is treated like false.
    const std::array cases{
        Case{"no server segment", {std::nullopt, 3, 4, 0, true, true, true, false}, Remedy::keepQueue},
        Case{"no chunk address", {std::nullopt, 0, 0, 2, true, true, false, true}, Remedy::keepQueue},
        Case{"client ahead", {std::nullopt, 3, 4, 1, true, true, true, true}, Remedy::readdressPending},
        Case{"segment still open", {std::nullopt, 3, 4, 5, false, true, true, true}, Remedy::strandFollowing},
        Case{"finalized, not stored", {std::nullopt, 3, 4, 5, true, false, true, true}, Remedy::strandChunk},
        Case{"finalized, stored unknown", {std::nullopt, 3, 4, 5, true, std::nullopt, true, true}, Remedy::strandChunk},
        Case{"finalized, stored", {std::nullopt, 3, 4, 3, true, true, true, true}, Remedy::deleteChunk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rejection.remedy(), c.expected);
    }
}

TEST(RealtimeTopic, KnownTopicsAndUnknownTextsKeepTheirWireText)
{
    struct Case {
        const char* text;
        RealtimeTopic::Case kind;
    };
    // Matching is exact: a capital letter makes a topic unknown, and so does an empty text.
    const std::array cases{Case{"sessions", RealtimeTopic::sessions}, Case{"folders", RealtimeTopic::folders},
                           Case{"shares", RealtimeTopic::shares},     Case{"Sessions", RealtimeTopic::unknown},
                           Case{"calendar", RealtimeTopic::unknown},  Case{"", RealtimeTopic::unknown}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RealtimeTopic topic = RealtimeTopic::fromRawValue(QString::fromUtf8(c.text));
        EXPECT_EQ(topic.kind(), c.kind);
        // Holds for unknown topics too, so the text that came in can be written out again
        // unchanged.
        EXPECT_EQ(topic.rawValue(), QString::fromUtf8(c.text));
        EXPECT_EQ(topic.isKnown(), c.kind != RealtimeTopic::unknown);
    }
    EXPECT_EQ(RealtimeTopic::knownTopics(),
              (QList<RealtimeTopic>{RealtimeTopic::sessions, RealtimeTopic::folders, RealtimeTopic::shares}));
    // Two unknown topics share a kind, so equality has to look at the text as well.
    EXPECT_NE(RealtimeTopic::fromRawValue(u"a"_s), RealtimeTopic::fromRawValue(u"b"_s));
    // The hash must agree with that equality: the two equal entries fall together, and sessions is
    // the second member.
    const QSet<RealtimeTopic> set{RealtimeTopic::fromRawValue(u"a"_s), RealtimeTopic::fromRawValue(u"a"_s),
                                  RealtimeTopic::sessions};
    EXPECT_EQ(set.size(), 2);
}

TEST(MalformedEnvelopeReporter, WarnsFiveTimesThenStaysSilent)
{
    MalformedEnvelopeReporter reporter;
    // The running number is part of the line, so the first call has to read 1/5 and the last 5/5.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(reporter.report(u"array"_s),
                  QStringLiteral("socket recv user_data_changed: malformed envelope ignored (shape=array, %1/5)").arg(i));
    // A different shape does not start a new count; the limit is shared between shapes.
    EXPECT_EQ(reporter.report(u"none"_s), std::nullopt);
    EXPECT_EQ(reporter.emitted, 5);
}
