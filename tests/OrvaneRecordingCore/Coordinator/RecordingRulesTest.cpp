/*
 * Checks the decision rules of a recording one at a time, without a server, a socket or an audio
 * device. The value types are compared directly, and the stop and pause rules run through tables
 * that pair each set of inputs with the decision expected. The join gate and the recording task
 * keep state, so their tests are sequences in which each call depends on the ones before it:
 * connect, join, send, lose the connection and join again for the gate; start, then finish or
 * cancel, then await for the task.
 */
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/Channel.h"
#include "OrvaneRecordingCore/Coordinator/PauseTransition.h"
#include "OrvaneRecordingCore/Coordinator/RecordingActionOutcome.h"
#include "OrvaneRecordingCore/Coordinator/RecordingJoinGate.h"
#include "OrvaneRecordingCore/Coordinator/RecordingOperationBusy.h"
#include "OrvaneRecordingCore/Coordinator/RecordingTask.h"
#include "OrvaneRecordingCore/Coordinator/StopTailDecision.h"

#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;
using orvane::test::runTask;

namespace {

using Outcome = RecordingActionOutcome;

TEST(RecordingActionOutcome, ComparesByCaseAndPayload)
{
    struct Case {
        const char* name;
        Outcome a;
        Outcome b;
        bool equal;
    };
    // The rows that cross kinds reuse one word, so only the kind can tell the two sides apart. The
    // ok rows show that entries match by key and value, whatever order they were written in.
    const std::array cases{
        Case{"same noop word", Outcome::noop(u"not-paused"_s), Outcome::noop(u"not-paused"_s), true},
        Case{"noop and refused with one word", Outcome::noop(u"not-paused"_s), Outcome::refused(u"not-paused"_s), false},
        Case{"refused words differ", Outcome::refused(u"busy:stop"_s), Outcome::refused(u"busy:start"_s), false},
        Case{"ok entered in any order",
             Outcome::ok({{u"isPaused"_s, u"true"_s}, {u"pauseEmitPending"_s, u"true"_s}, {u"resumeEmitPending"_s, u"false"_s}}),
             Outcome::ok({{u"resumeEmitPending"_s, u"false"_s}, {u"isPaused"_s, u"true"_s}, {u"pauseEmitPending"_s, u"true"_s}}),
             true},
        Case{"ok values differ", Outcome::ok({{u"isPaused"_s, u"true"_s}}), Outcome::ok({{u"isPaused"_s, u"false"_s}}), false},
        Case{"failed and noop", Outcome::failed(u"x"_s), Outcome::noop(u"x"_s), false},
    };
    for (const Case& c : cases) {
        // Every row fails at the same source line, so the trace is what names the row in the
        // output.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
    }
}

TEST(RecordingOperationBusy, ComparesByTheOperationInFlight)
{
    EXPECT_EQ(RecordingOperationBusy(u"stop"_s), RecordingOperationBusy(u"stop"_s));
    EXPECT_FALSE(RecordingOperationBusy(u"stop"_s) == RecordingOperationBusy(u"start"_s));
    EXPECT_EQ(RecordingOperationBusy(u"stop"_s).inFlight(), QStringLiteral("stop"));
}

// Without a report the tail is finalized whatever the connection. With one, being offline defers
// in every row; when connected, a finished drain finalizes, and an unfinished one defers if
// something was delivered and otherwise stops and keeps the tail.
TEST(StopTailDecision, FollowsTheDrainAndTheConnectionReadAfterIt)
{
    struct Case {
        const char* name;
        std::optional<DrainReport> report;
        bool connected;
        StopTailDecision expected;
    };
    // The last number of a report is the delivered count. Connected and stuck, {false, 4, 1}
    // defers while {false, 4, 0} preserves the tail; -1 is treated like 0, so the rule has to test
    // for more than zero, not for nonzero.
    const std::array cases{
        Case{"no durable queue, connected", std::nullopt, true, StopTailDecision::finalize},
        Case{"no durable queue, offline", std::nullopt, false, StopTailDecision::finalize},
        Case{"drained and connected", DrainReport{true, 0, 3}, true, StopTailDecision::finalize},
        Case{"drained but offline", DrainReport{true, 0, 3}, false, StopTailDecision::deferFinalize},
        Case{"stuck, connected, nothing delivered", DrainReport{false, 4, 0}, true, StopTailDecision::stopAndPreserveTail},
        Case{"stuck, connected, some delivered", DrainReport{false, 4, 1}, true, StopTailDecision::deferFinalize},
        Case{"stuck and offline", DrainReport{false, 4, 0}, false, StopTailDecision::deferFinalize},
        Case{"negative delivered counts as none", DrainReport{false, 4, -1}, true, StopTailDecision::stopAndPreserveTail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decideStopTail(c.report, c.connected), c.expected);
    }
}

// Pending, paused and same input must all hold; after that, either a connection or a finished
// drain is enough.
TEST(PauseTransition, EmitsAPauseOnlyForTheSameLivePausedInputThatCanReachTheServer)
{
    using D = PauseTransition::EmitDecision;
    struct Case {
        bool pending, paused, sameInput, connected, drained;
        D expected;
    };
    // The first four rows vary only the last two flags, and just false/false skips. The last three
    // keep both of those true, so the single false flag is the sole cause of the skip.
    const std::array cases{
        Case{true, true, true, true, true, D::emitPause},  Case{true, true, true, true, false, D::emitPause},
        Case{true, true, true, false, true, D::emitPause}, Case{true, true, true, false, false, D::skip},
        Case{false, true, true, true, true, D::skip},      Case{true, false, true, true, true, D::skip},
        Case{true, true, false, true, true, D::skip},
    };
    for (const Case& c : cases) {
        // Message writes a bool as a word, so the row with only the connection missing reads
        // "truetruetruefalsetrue".
        SCOPED_TRACE(testing::Message() << c.pending << c.paused << c.sameInput << c.connected << c.drained);
        EXPECT_EQ(PauseTransition::emitDecision(c.pending, c.paused, c.sameInput, c.connected, c.drained), c.expected);
    }
    EXPECT_EQ(PauseTransition::resumeDecision(true), PauseTransition::ResumeDecision::cancelPendingPause);
    EXPECT_EQ(PauseTransition::resumeDecision(false), PauseTransition::ResumeDecision::emitResume);
}

// A socket stand-in whose connection the test switches; the gate is what is
// under test, the real socket is exercised in the coordinator tests.
struct GateRig {
    bool connected = false;
    QStringList calls;
    // The callbacks hold this rig's address, so a rig must not be copied or moved. Joins and
    // chunks go into one list, which lets a test check their order against each other.
    RecordingJoinGate gate{u"in-1"_s, [this] { return connected; }, [this](const QString& id) { calls << u"join "_s + id; },
                           [this](const QString&, std::int64_t chunk, std::int64_t, std::int64_t, const QString&,
                                  const QByteArray&) { calls << u"chunk "_s + QString::number(chunk); }};
};

TEST(RecordingJoinGate, JoinsEachConnectionOnceBeforeAnyChunkPasses)
{
    GateRig rig;
    // Offered while offline, chunk 0 is dropped rather than held back: it is absent from the final
    // list even though a join follows.
    rig.gate.emitChunk(u"in-1"_s, 0, 0, 1000, "a");
    EXPECT_FALSE(rig.gate.joinIfConnected());
    EXPECT_FALSE(rig.gate.isConnected());

    rig.connected = true;
    EXPECT_FALSE(rig.gate.isConnected()) << "connected but not joined yet";
    EXPECT_TRUE(rig.gate.joinIfConnected());
    // A repeated join on the same connection still answers true but sends nothing, hence a single
    // join before chunk 1.
    EXPECT_TRUE(rig.gate.joinIfConnected());
    rig.gate.emitChunk(u"in-1"_s, 1, 0, 1000, "b");

    // The rig's own flag stays true here; the gate forgets its join because of this call alone, so
    // chunk 2 is dropped until the next join.
    rig.gate.connectionLost();
    rig.gate.emitChunk(u"in-1"_s, 2, 0, 1000, "c");
    EXPECT_TRUE(rig.gate.joinIfConnected());
    rig.gate.emitChunk(u"in-1"_s, 3, 0, 1000, "d");

    EXPECT_EQ(rig.calls, (QStringList{u"join in-1"_s, u"chunk 1"_s, u"join in-1"_s, u"chunk 3"_s}));
}

TEST(RecordingTask, CanBeAwaitedUntilItsLoopHasEndedByItselfOrByCancellation)
{
    Channel<int> stream;
    QList<int> seen;
    auto task = RecordingTask::start([&](CancellationToken token) -> QCoro::Task<void> {
        // The loop ends when next() yields no value, which comes after finish() and only once 1
        // and 2 have been read.
        while (auto value = co_await stream.next(token))
            seen << *value;
    });
    stream.send(1);
    stream.send(2);
    stream.finish();
    runTask(task->finished(), std::chrono::seconds(5));
    EXPECT_TRUE(task->isFinished());
    EXPECT_EQ(seen, (QList<int>{1, 2}));

    Channel<int> endless;
    // Nothing is sent on this channel and it is not finished, so cancellation is the only way out
    // of the loop.
    auto cancelled = RecordingTask::start([&](CancellationToken token) -> QCoro::Task<void> {
        while (co_await endless.next(token)) {}
    });
    EXPECT_FALSE(cancelled->isFinished());
    cancelled->cancel();
    runTask(cancelled->finished(), std::chrono::seconds(5));
    EXPECT_TRUE(cancelled->isFinished());
}

} // namespace
