/*
 * Drives a SegmentPump with scripted init and media inputs and compares what reaches an in-memory
 * emitter with hand-written tables. runScript turns short text steps into pump calls,
 * RecordingEmitter keeps the resulting chunks in order, and the cases check chunk numbers, segment
 * numbers and where the init bytes go in front of media. The last test hands the pump a
 * SegmentTracker of its own and counts the change signals that pump calls cause on it. Results are
 * read straight after the calls, with no waiting.
 */
#include "OrvaneClient/Realtime/SegmentPump.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

using namespace orvane;

namespace {

// One emitChunk call held by value, so whole lists of calls compare with a single EXPECT_EQ. gtest
// picks up operator<< to print the entries of a list that differs.
struct Emitted {
    QString recordingID;
    std::int64_t chunk;
    std::int64_t segment;
    std::int64_t durationMs;
    QByteArray audio;
    friend bool operator==(const Emitted&, const Emitted&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Emitted& e)
    {
        return os << e.recordingID.toStdString() << " chunk " << e.chunk << " seg " << e.segment << " " << e.audio.toStdString();
    }
};

// The pump takes this as a shared_ptr and the test keeps a second one, through which it reads the
// chunks after the script has run.
struct RecordingEmitter : AudioChunkEmitting {
    std::vector<Emitted> chunks;
    void emitChunk(const QString& recordingID, std::int64_t chunkNumber, std::int64_t segmentNumber, std::int64_t durationMs,
                   const QByteArray& audio) override
    {
        chunks.push_back({recordingID, chunkNumber, segmentNumber, durationMs, audio});
    }
};

// A script of pump operations: "I:<bytes>" init, "M:<bytes>" media,
// "pause", "resume", "clear", "advance <n>", "rewind <n>",
// "moved <chunk> <from> <onto>" (a chunk sent again in another segment).
void runScript(SegmentPump& pump, const std::vector<std::string>& steps,
               std::vector<std::optional<std::int64_t>>* results = nullptr)
{
    // An unknown step records a failure and returns at once, so the steps after it do not run.
    // FAIL() contains a plain return, which is why this function has to stay void and hands
    // results back through a pointer.
    for (const std::string& step : steps) {
        // rfind with position 0 can match only at the start, so it is a prefix test. Everything
        // after the two characters is payload, further colons included.
        if (step.rfind("I:", 0) == 0)
            pump.handle(SegmentPump::Input::initialization(QByteArray::fromStdString(step.substr(2))));
        else if (step.rfind("M:", 0) == 0) {
            // Only media steps add a result. A script with three "M:" steps and any number of
            // others fills in exactly three entries, with nullopt where the pump returned no
            // number.
            auto r = pump.handle(SegmentPump::Input::media(QByteArray::fromStdString(step.substr(2))));
            if (results)
                results->push_back(r);
        } else if (step == "pause")
            pump.pause();
        else if (step == "resume")
            pump.resume();
        else if (step == "clear")
            pump.clearPause();
        else if (step.rfind("advance ", 0) == 0)
            pump.advanceSegment(std::stoll(step.substr(8)));
        else if (step.rfind("rewind ", 0) == 0)
            pump.rewindSegment(std::stoll(step.substr(7)));
        else if (step.rfind("moved ", 0) == 0) {
            std::istringstream numbers(step.substr(6));
            std::int64_t chunk = 0, from = 0, onto = 0;
            numbers >> chunk >> from >> onto;
            pump.chunkMoved(chunk, from, onto);
        } else
            FAIL() << "unknown step " << step;
    }
}

} // namespace

TEST(SegmentPump, NumbersChunksAndPutsTheHeaderInFrontOncePerSegment)
{
    struct Case {
        const char* label;
        std::vector<std::string> steps;
        // chunk, segment, payload
        std::vector<std::tuple<int, int, const char*>> expected;
        // Checked on its own because a script without media emits nothing to read a segment from:
        // two pauses and two resumes expect an empty list and still end on segment 1.
        std::int64_t segmentAfter;
    };
    // Worked example, second case: a goes out as chunk 0 with H in front, x and y are dropped and
    // use up no numbers, resume moves to segment 1, so b becomes chunk 1 with H again and c chunk
    // 2 without it. The header follows the segment, not the order of sending: after "advance 3"
    // and "rewind 0", c goes bare because segment 0 already had H.
    const std::array cases{
        Case{"first media carries the header", {"I:H", "M:a", "M:b"}, {{0, 0, "Ha"}, {1, 0, "b"}}, 0},
        Case{"media while paused is dropped without a gap; resume starts a new segment with the header",
             {"I:H", "M:a", "pause", "M:x", "M:y", "resume", "M:b", "M:c"},
             {{0, 0, "Ha"}, {1, 1, "Hb"}, {2, 1, "c"}},
             1},
        Case{"init while paused is kept for the next headerless segment",
             {"M:a", "pause", "I:H", "resume", "M:b"},
             {{0, 0, "a"}, {1, 1, "Hb"}},
             1},
        Case{"media before any init goes bare and the segment stays headerless",
             {"M:a", "I:H", "M:b", "M:c"},
             {{0, 0, "a"}, {1, 0, "Hb"}, {2, 0, "c"}},
             0},
        Case{"a second init replaces the first only for segments without a header",
             {"I:H", "M:a", "I:K", "M:b", "pause", "resume", "M:c"},
             {{0, 0, "Ha"}, {1, 0, "b"}, {2, 1, "Kc"}},
             1},
        Case{"resume without pause keeps the segment", {"I:H", "M:a", "resume", "M:b"}, {{0, 0, "Ha"}, {1, 0, "b"}}, 0},
        Case{"two pauses and one resume move by exactly one", {"pause", "pause", "resume", "resume"}, {}, 1},
        Case{"a cleared pause keeps the segment",
             {"I:H", "M:a", "pause", "clear", "resume", "M:b"},
             {{0, 0, "Ha"}, {1, 0, "b"}},
             0},
        Case{"rewind onto a segment that had its header sends none",
             {"I:H", "M:a", "advance 3", "M:b", "rewind 0", "M:c"},
             {{0, 0, "Ha"}, {1, 3, "Hb"}, {2, 0, "c"}},
             0},
        Case{"advance down and rewind up change nothing", {"advance 2", "advance 1", "rewind 5", "advance 2"}, {}, 2},
        Case{"a chunk that opened its segment takes the header along to the segment it moved to",
             {"I:H", "M:a", "advance 1", "moved 0 0 1", "M:b", "M:c"},
             {{0, 0, "Ha"}, {1, 1, "b"}, {2, 1, "c"}},
             1},
        Case{"a chunk without the header leaves the new segment its own",
             {"I:H", "M:a", "M:b", "advance 2", "moved 1 0 2", "M:c"},
             {{0, 0, "Ha"}, {1, 0, "b"}, {2, 2, "Hc"}},
             2},
        Case{"a segment that had its header keeps it alone",
             {"I:H", "M:a", "advance 1", "M:b", "moved 0 0 1", "M:c"},
             {{0, 0, "Ha"}, {1, 1, "Hb"}, {2, 1, "c"}},
             1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new emitter and pump for each case, since chunk numbers, byte totals and the record of
        // which segments had a header all carry on within one pump.
        auto emitter = std::make_shared<RecordingEmitter>();
        SegmentPump pump(QStringLiteral("in-1"), emitter);
        runScript(pump, c.steps);
        std::vector<Emitted> expected;
        std::int64_t bytes = 0;
        for (const auto& [chunk, segment, payload] : c.expected) {
            // No step names a duration, yet 1000 is expected for each chunk: the pump supplies it
            // itself.
            expected.push_back({u"in-1"_s, chunk, segment, 1000, QByteArray(payload)});
            // Header bytes count towards the total. "Ha" and "b" make 3 bytes, although only 2 of
            // them are media.
            bytes += qstrlen(payload);
        }
        EXPECT_EQ(emitter->chunks, expected);
        EXPECT_EQ(pump.chunkCount(), std::int64_t(expected.size()));
        EXPECT_EQ(pump.totalBytesSent(), bytes);
        EXPECT_EQ(pump.currentSegment(), c.segmentAfter);
    }
}

TEST(SegmentPump, ReturnsTheChunkNumberOrNothing)
{
    auto emitter = std::make_shared<RecordingEmitter>();
    SegmentPump pump(QStringLiteral("r"), emitter);
    // An init is only stored for later and emits no chunk, so there is no number to return.
    EXPECT_EQ(pump.handle(SegmentPump::Input::initialization("H")), std::nullopt);
    std::vector<std::optional<std::int64_t>> results;
    runScript(pump, {"M:a", "pause", "M:b", "resume", "M:c"}, &results);
    // The dropped b yields nullopt and takes no number, so c gets 1 and not 2.
    EXPECT_EQ(results, (std::vector<std::optional<std::int64_t>>{0, std::nullopt, 1}));
}

TEST(SegmentTracker, NotifiesOnlyRealChangesExceptTheResumeIncrement)
{
    auto tracker = std::make_shared<SegmentTracker>();
    struct Count {
        int n = 0;
        int count() const { return n; }
    } segment, paused;
    QObject::connect(tracker.get(), &SegmentTracker::currentSegmentChanged, [&] { ++segment.n; });
    QObject::connect(tracker.get(), &SegmentTracker::pausedChanged, [&] { ++paused.n; });
    auto emitter = std::make_shared<RecordingEmitter>();
    // With the tracker passed in, the pump keeps its segment and pause state there, so calls on
    // the pump show up as signals of the tracker the test listens to.
    SegmentPump pump(QStringLiteral("r"), emitter, tracker);

    pump.advanceSegment(0); // equal: nothing
    pump.rewindSegment(0);
    tracker->setCurrentSegment(0);
    EXPECT_EQ(segment.count(), 0);
    pump.pause();
    pump.pause();
    EXPECT_EQ(paused.count(), 1);
    pump.resume();
    // One resume causes two signals: paused goes back to false, the second change of that flag,
    // and the segment moves from 0 to 1.
    EXPECT_EQ(paused.count(), 2);
    EXPECT_EQ(segment.count(), 1);
    EXPECT_EQ(tracker->currentSegment(), 1);
    pump.advanceSegment(4);
    pump.rewindSegment(2);
    // Three changes in all: 0 to 1 by the resume, 1 to 4 by the advance and 4 to 2 by the rewind.
    EXPECT_EQ(segment.count(), 3);
    pump.clearPause();
    // The resume already ended the pause, so clearing it again changes nothing and sends no
    // signal.
    EXPECT_EQ(paused.count(), 2);
    EXPECT_EQ(pump.currentSegment(), 2);
}
