/*
 * Checks the rules that apply while a recording runs: how a pushed server status, a socket event,
 * a silent capture, a lost connection or a stop request is turned into a decision or a log line.
 * Most tests are tables whose rows go through one rule function, with SCOPED_TRACE naming the row
 * that failed. Time is passed in as offsets from one fixed instant, so the timing rules run
 * without sleeping. The watchdog and offline span tests carry state from call to call, so the
 * order of their calls is part of what they check. The last test waits for a coroutine to be
 * launched.
 */
#include "OrvaneRecordingCore/Coordinator/RecordingProgressLog.h"
#include "OrvaneRecordingCore/Coordinator/StopAction.h"
#include "OrvaneRecordingCore/Running/CaptureWatchdog.h"
#include "OrvaneRecordingCore/Running/OfflineSpanLedger.h"
#include "OrvaneRecordingCore/Running/RemoteStatusAction.h"
#include "OrvaneRecordingCore/Running/SocketEventFilter.h"
#include "OrvaneRecordingCore/Status/RecordingStatus.h"

#include "support/RunTask.h"

#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

using namespace orvane;

namespace {

// The origin of the test times, in UTC. The ledger tests compare literal timestamps with it:
// at(10) has to print as 09:15:10.000Z, so changing this value means changing those strings too.
const QDateTime t0 = QDateTime::fromString(QStringLiteral("2026-03-01T09:15:00.000Z"), Qt::ISODateWithMs);

// Turns seconds relative to t0 into a time, rounded to the nearest millisecond; negative values
// lie before t0.
QDateTime at(double seconds)
{
    // The cast truncates toward zero, so half a millisecond is added away from zero first. Without
    // it a product such as 97.001 * 1000, if it lands just under 97001, would lose a millisecond
    // and shift a boundary case. 123.4567 s becomes 123456.7 + 0.5, cut to 123457 ms.
    return t0.addMSecs(qint64(seconds * 1000.0 + (seconds >= 0 ? 0.5 : -0.5)));
}

using Kind = RemoteStatusAction::Kind;

// ---------------------------------------------------------------- remote status

TEST(RemoteStatusAction, FollowsTheServerUnlessTheLocalChangeIsNewer)
{
    // One push from the server against one local state. The expected action depends on whether the
    // two differ, on how old the last local change is, and on whether a local stop is under way.
    struct Case {
        const char* name;
        InputStatus pushed;
        bool isPaused;
        // Age of the last local pause or resume at the moment of the push; empty means there was
        // none, and then no push can count as an echo of it.
        std::optional<double> lastLocalChangeSecondsAgo;
        // True while a local stop is under way. The processing and failed rows with this flag
        // expect no action, where the same statuses otherwise tear the recording down.
        bool localTerminal;
        RemoteStatusAction expected;
    };
    // 60 s lies well outside the three second echo window and 1 s well inside it, so these rows
    // don't depend on the exact edge, which the next test covers.
    const std::optional<double> longAgo = 60.0;
    const std::optional<double> justNow = 1.0;
    const std::array cases{
        Case{"active while running", InputStatus::active, false, longAgo, false, RemoteStatusAction::none()},
        Case{"active echo while paused", InputStatus::active, true, justNow, false, RemoteStatusAction::ignoreStaleEcho()},
        Case{"active while paused", InputStatus::active, true, longAgo, false, RemoteStatusAction::mirrorResume()},
        Case{"active while paused, never changed locally", InputStatus::active, true, std::nullopt, false,
             RemoteStatusAction::mirrorResume()},
        Case{"paused while paused", InputStatus::paused, true, longAgo, false, RemoteStatusAction::none()},
        Case{"paused echo while running", InputStatus::paused, false, justNow, false, RemoteStatusAction::ignoreStaleEcho()},
        Case{"paused while running", InputStatus::paused, false, longAgo, false, RemoteStatusAction::mirrorPause()},
        Case{"processing", InputStatus::processing, false, justNow, false,
             RemoteStatusAction::teardownLocally(QStringLiteral("processing"))},
        Case{"transcribed while paused", InputStatus::transcribed, true, longAgo, false,
             RemoteStatusAction::teardownLocally(QStringLiteral("transcribed"))},
        Case{"failed", InputStatus::failed, false, std::nullopt, false,
             RemoteStatusAction::teardownLocally(QStringLiteral("failed"))},
        Case{"processing during a local stop", InputStatus::processing, false, longAgo, true, RemoteStatusAction::none()},
        Case{"failed during a local stop", InputStatus::failed, true, longAgo, true, RemoteStatusAction::none()},
        Case{"completed", InputStatus::completed, false, longAgo, false, RemoteStatusAction::none()},
        Case{"cancelled", InputStatus::cancelled, false, longAgo, false, RemoteStatusAction::none()},
        Case{"purged", InputStatus::purged, true, longAgo, false, RemoteStatusAction::none()},
        Case{"unrecoverable", InputStatus::unrecoverable, false, longAgo, false, RemoteStatusAction::none()},
        Case{"unknown word", InputStatus::fromRawValue(QStringLiteral("archived")), false, longAgo, false,
             RemoteStatusAction::none()},
    };
    const QDateTime now = at(100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty for rows without a local change, so the rule sees "never changed" and not
        // some very old time.
        std::optional<QDateTime> lastChange;
        if (c.lastLocalChangeSecondsAgo)
            lastChange = now.addMSecs(-qint64(*c.lastLocalChangeSecondsAgo * 1000));
        // The previous status must differ from the pushed one, because a repeated status gives no
        // action whatever the local state is. An active push therefore gets no previous status,
        // and the other pushes get active.
        const auto action = RemoteStatusAction::from(c.pushed,
                                                     InputStatus(InputStatus::active) == c.pushed
                                                         ? std::optional<InputStatus>{}
                                                         : std::optional<InputStatus>{InputStatus::active},
                                                     true, c.isPaused, c.localTerminal, lastChange, now);
        // Compares the whole action and not just its kind, so the status word carried by a
        // teardown is checked as well.
        EXPECT_EQ(action, c.expected);
    }
}

// The window includes the moment of the change and excludes its end: an age of 2.999 s is still an
// echo, 3.0 s is not. A negative age, from a change stamped at 100.5 s against a push at 100 s,
// falls outside too, so a clock that moved can't suppress the server's pause.
TEST(RemoteStatusAction, EchoWindowIsThreeSecondsAfterTheLocalChangeAndNeverBeforeIt)
{
    struct Case {
        const char* name;
        // A point on the at() scale and not an age: 97.1 with the push at 100 gives 2.9 s.
        double localChangeAt;
        Kind expected;
    };
    // The push arrives at 100 s while running.
    const std::array cases{
        Case{"0 s after the change", 100.0, Kind::ignoreStaleEcho},
        Case{"2.9 s after", 97.1, Kind::ignoreStaleEcho},
        Case{"2.999 s after", 97.001, Kind::ignoreStaleEcho},
        Case{"3.0 s after", 97.0, Kind::mirrorPause},
        Case{"10 s after", 90.0, Kind::mirrorPause},
        Case{"change stamped in the future", 100.5, Kind::mirrorPause},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Paused is pushed after active while running, which mirrors the pause unless the echo
        // window holds it back. The window is thus the one thing that separates the rows.
        const auto action =
            RemoteStatusAction::from(InputStatus::paused, InputStatus::active, true, false, false, at(c.localChangeAt), at(100));
        EXPECT_EQ(action.kind, c.expected);
    }
}

// The final argument of from() says that a local pause still waits to be sent. It overrides the
// echo window for an active push: the change here is 600 s old, far beyond three seconds, and the
// push is still treated as stale.
TEST(RemoteStatusAction, AnActivePushIsOlderThanAPauseThatHasNotReachedTheServer)
{
    // Paused ten minutes ago while the socket was down: the pause is still
    // to be emitted, so the server's "active" does not resume the recording.
    EXPECT_EQ(RemoteStatusAction::from(InputStatus::active, InputStatus::paused, true, true, false, at(0), at(600), true).kind,
              Kind::ignoreStaleEcho);
    // The same call with nothing waiting to be sent. The pause is now just an old change, so the
    // server's active wins and the recording resumes.
    EXPECT_EQ(RemoteStatusAction::from(InputStatus::active, InputStatus::paused, true, true, false, at(0), at(600), false).kind,
              Kind::mirrorResume);
    // A pending pause says nothing of the server's own pause or end.
    EXPECT_EQ(RemoteStatusAction::from(InputStatus::processing, InputStatus::active, true, true, false, at(0), at(600), true),
              RemoteStatusAction::teardownLocally(QStringLiteral("processing")));
}

// Two guards come before the comparison with the local state: there must be a live recording, and
// the pushed status must differ from the previous one. The last row passes both and gets a real
// action, which shows that the none results above it come from the guards.
TEST(RemoteStatusAction, DoesNothingWithoutALiveRecordingOrForAnAlreadyAcceptedStatus)
{
    struct Case {
        const char* name;
        InputStatus pushed;
        // The status accepted before this push; empty when there has been none.
        std::optional<InputStatus> previous;
        bool isActive;
        bool isPaused;
        Kind expected;
    };
    // Two different unknown words get past the repeat guard but still give no action, since an
    // unknown status maps to nothing that could be mirrored.
    const std::array cases{
        Case{"no recording, processing", InputStatus::processing, std::nullopt, false, false, Kind::none},
        Case{"no recording, paused", InputStatus::paused, std::nullopt, false, false, Kind::none},
        Case{"no recording, active while paused", InputStatus::active, std::nullopt, false, true, Kind::none},
        // The local state differs from the repeated status, yet nothing happens.
        Case{"paused again while running", InputStatus::paused, InputStatus::paused, true, false, Kind::none},
        Case{"active again while paused", InputStatus::active, InputStatus::active, true, true, Kind::none},
        Case{"processing again", InputStatus::processing, InputStatus::processing, true, false, Kind::none},
        Case{"unknown words differ", InputStatus::unknownWith(QStringLiteral("b")), InputStatus::unknownWith(QStringLiteral("a")),
             true, false, Kind::none},
        Case{"paused after processing", InputStatus::paused, InputStatus::processing, true, false, Kind::mirrorPause},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No local change time is passed, so the echo window can't be the reason for a none.
        EXPECT_EQ(RemoteStatusAction::from(c.pushed, c.previous, c.isActive, c.isPaused, false, std::nullopt, at(0)).kind,
                  c.expected);
    }
}

// ---------------------------------------------------------------- event filter

TEST(SocketEventFilter, AcksAndRejectionsBelongToTheLiveRecordingOnly)
{
    // An event without a recording id is accepted, live recording or not. An event with an id
    // needs an equal live id, so it is refused when nothing is live.
    struct Case {
        const char* name;
        std::optional<QString> recordingID;
        std::optional<QString> activeInputID;
        bool belongs;
    };
    const std::array cases{
        Case{"no id while live", std::nullopt, QStringLiteral("in-1"), true},
        Case{"no id and nothing live", std::nullopt, std::nullopt, true},
        Case{"the live id", QStringLiteral("in-1"), QStringLiteral("in-1"), true},
        Case{"another id", QStringLiteral("in-2"), QStringLiteral("in-1"), false},
        Case{"an id while nothing is live", QStringLiteral("in-1"), std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SocketEventFilter::belongsToRecording(c.recordingID, c.activeInputID), c.belongs);
    }
    // The ack and rejection texts differ in one word, and both name the id that came with the
    // event and not the live one.
    EXPECT_EQ(SocketEventFilter::ignoredAckLine(QStringLiteral("in-2")),
              QStringLiteral("ignoring ack for in-2 — not the active recording"));
    EXPECT_EQ(SocketEventFilter::ignoredRejectionLine(QStringLiteral("in-2")),
              QStringLiteral("ignoring rejection for in-2 — not the active recording"));
}

// Looser than the rule for acks: an update is dropped when both session ids are known and differ.
// With nothing live, an update for s-2 still passes, whereas an ack with an id would be refused.
TEST(SocketEventFilter, OnlyJobUpdatesForAnotherSessionAreDropped)
{
    struct Case {
        const char* name;
        std::optional<QString> sessionID;
        std::optional<QString> activeSessionID;
        bool belongs;
        // Left empty in rows that belong, as the text is compared just for dropped updates.
        QString ignoredLine;
    };
    const std::array cases{
        Case{"the live session", QStringLiteral("s-1"), QStringLiteral("s-1"), true, {}},
        Case{"another session", QStringLiteral("s-2"), QStringLiteral("s-1"), false,
             QStringLiteral("ignoring job_update for session s-2 — not this recording's session")},
        Case{"no session id while live", std::nullopt, QStringLiteral("s-1"), true, {}},
        Case{"no session id and nothing live", std::nullopt, std::nullopt, true, {}},
        Case{"a session while nothing is live", QStringLiteral("s-2"), std::nullopt, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SocketEventFilter::jobUpdateBelongsToRecording(c.sessionID, c.activeSessionID), c.belongs);
        // The guard also protects the dereference below: a row that doesn't belong has a session
        // id, while some of the accepted rows have none.
        if (!c.belongs) {
            EXPECT_EQ(SocketEventFilter::ignoredJobUpdateLine(*c.sessionID), c.ignoredLine);
        }
    }
}

// ---------------------------------------------------------------- watchdog

struct WatchdogRun {
    // Optional because the watchdog functions accept a missing heartbeat. It starts at t0 without
    // a frame, so silence is measured from there until recordFrame is called.
    std::optional<CaptureHeartbeat> heartbeat = CaptureHeartbeat(CaptureWatchdog::staleAfter, t0);
    // Handed from one check to the next. The stall flag and the spacing of repeated lines depend
    // on it, so each check has to start from the state the previous one returned.
    CaptureWatchdog::State state;
    // Starts with nothing captured and its last tick at t0, so a first tick at 0.5 s can add at
    // most half a second.
    ElapsedAccumulator accumulator{0, t0};
    bool isPaused = false;
    // The lines the checks produced, each with the time of its cycle in seconds after t0.
    std::vector<std::pair<double, QString>> lines;

    // One watchdog cycle every 0.5 s from the previous end up to and including `until`.
    void runUntil(double from, double until, CaptureSourceMode mode = CaptureSourceMode::microphone, std::int64_t chunks = 0)
    {
        // The small tolerance keeps the end point included should the repeated additions drift
        // slightly above it.
        for (double t = from; t <= until + 1e-9; t += CaptureWatchdog::checkInterval) {
            // The tick and the health check get the same instant and the same heartbeat, so the
            // captured time and the stall report of one cycle describe the same moment.
            CaptureWatchdog::tickElapsed(accumulator, true, isPaused, heartbeat, at(t));
            const auto check = CaptureWatchdog::checkCaptureHealth(state, heartbeat, true, isPaused, mode, chunks, at(t));
            state = check.state;
            if (check.line)
                lines.emplace_back(t, *check.line);
        }
    }
};

// With the last frame at 0 s, the check at 5.0 s is not yet stale and the one at 5.5 s is, which
// logs 5.5 rounded to 6. Repeats follow ten seconds after the previous line, at 15.5 and 25.5. The
// next would be due at 35.5, but the frame at 30.2 s ends the stall and the check at 30.5 s logs
// the recovery.
TEST(CaptureWatchdog, LogsAStallEveryTenSecondsWhileItLastsAndOneRecovery)
{
    WatchdogRun run;
    run.heartbeat->recordFrame(at(0));
    run.runUntil(0.5, 30.0, CaptureSourceMode::both, 42);
    // Frames flow again just before 30.2 s.
    run.heartbeat->recordFrame(at(30.2));
    // Ends at 35.0 s, 4.8 s after the last frame, so no second stall can begin and the recovery
    // must be the last line.
    run.runUntil(30.5, 35.0, CaptureSourceMode::both, 43);

    const std::vector<std::pair<double, QString>> expected{
        {5.5, QStringLiteral("⚠ capture stalled — no audio frames for 6s (mode=Begge, chunks=42)")},
        {15.5, QStringLiteral("⚠ capture stalled — no audio frames for 16s (mode=Begge, chunks=42)")},
        {25.5, QStringLiteral("⚠ capture stalled — no audio frames for 26s (mode=Begge, chunks=42)")},
        {30.5, QStringLiteral("capture recovered — audio frames flowing again")},
    };
    // Fatal on purpose: the loop below indexes both vectors by the expected size.
    ASSERT_EQ(run.lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(run.lines[i].first, expected[i].first);
        EXPECT_EQ(run.lines[i].second, expected[i].second);
    }
    // Recovery resets the whole state, so a later stall reports at once instead of waiting out the
    // spacing of the old one.
    EXPECT_EQ(run.state, CaptureWatchdog::State{});
}

// Staleness needs strictly more than five seconds, and the seconds in the line are rounded
// separately from that test: 5.01 s is stale but printed as 5s, 6.5 s prints 7s and 6.49 s prints
// 6s.
TEST(CaptureWatchdog, StaleOnlyAfterMoreThanFiveSecondsAndRoundsHalvesAway)
{
    struct Case {
        const char* name;
        // Seconds from the last frame to the check. A negative value puts the check before the
        // frame, as after a clock change, and counts as capturing.
        double silence;
        bool capturing;
        QString line;
    };
    const std::array cases{
        Case{"4.9 s", 4.9, true, {}},
        Case{"exactly 5.0 s", 5.0, true, {}},
        Case{"5.01 s", 5.01, false, QStringLiteral("⚠ capture stalled — no audio frames for 5s (mode=Mic, chunks=7)")},
        Case{"6.5 s", 6.5, false, QStringLiteral("⚠ capture stalled — no audio frames for 7s (mode=Mic, chunks=7)")},
        Case{"6.49 s", 6.49, false, QStringLiteral("⚠ capture stalled — no audio frames for 6s (mode=Mic, chunks=7)")},
        Case{"clock set back", -3.0, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The heartbeat starts 100 s before the frame. If silence were measured from the start
        // once a frame has come, even the 4.9 s row would look stale.
        CaptureHeartbeat heartbeat(CaptureWatchdog::staleAfter, at(-100));
        heartbeat.recordFrame(at(0));
        EXPECT_EQ(CaptureWatchdog::isCapturing(heartbeat, at(c.silence)), c.capturing);
        // Each row begins with an empty state, so no earlier stall line can hold back the one
        // expected here.
        const auto check =
            CaptureWatchdog::checkCaptureHealth({}, heartbeat, true, false, CaptureSourceMode::microphone, 7, at(c.silence));
        EXPECT_EQ(check.state.captureStalled, !c.capturing);
        // A missing line becomes an empty string, which is what the rows without a stall hold.
        EXPECT_EQ(check.line.value_or(QString()), c.line);
    }
    // Before the first frame the silence runs from the start.
    const CaptureHeartbeat fresh(CaptureWatchdog::staleAfter, at(0));
    EXPECT_TRUE(CaptureWatchdog::isCapturing(fresh, at(5.0)));
    EXPECT_FALSE(CaptureWatchdog::isCapturing(fresh, at(5.5)));
    // Without a heartbeat there is no evidence of frames, so the answer is no rather than an
    // assumed yes.
    EXPECT_FALSE(CaptureWatchdog::isCapturing(std::nullopt, at(0)));
    EXPECT_EQ(label(CaptureSourceMode::systemAudio), QStringLiteral("System"));
}

// A pause drops the stall silently: the state is reset and no recovery line is logged, because no
// frames have come back. A missing heartbeat or no live input leaves the state exactly as it was.
TEST(CaptureWatchdog, PauseClearsTheStallAndWithoutHeartbeatOrInputNothingChanges)
{
    // Both fields hold values other than their defaults, so the comparisons below notice if either
    // one is reset or overwritten.
    const CaptureWatchdog::State stalled{true, at(1)};
    CaptureHeartbeat heartbeat(CaptureWatchdog::staleAfter, at(0));

    // The heartbeat is 60 s old in these calls, far past stale, so the absence of a line comes
    // from the pause, and further down from the missing input, not from fresh frames.
    const auto paused =
        CaptureWatchdog::checkCaptureHealth(stalled, heartbeat, true, true, CaptureSourceMode::microphone, 0, at(60));
    EXPECT_EQ(paused.state, CaptureWatchdog::State{});
    EXPECT_FALSE(paused.line);

    const auto noHeartbeat =
        CaptureWatchdog::checkCaptureHealth(stalled, std::nullopt, true, false, CaptureSourceMode::microphone, 0, at(60));
    EXPECT_EQ(noHeartbeat.state, stalled);
    EXPECT_FALSE(noHeartbeat.line);

    const auto noInput =
        CaptureWatchdog::checkCaptureHealth(stalled, heartbeat, false, false, CaptureSourceMode::microphone, 0, at(60));
    EXPECT_EQ(noInput.state, stalled);
    EXPECT_FALSE(noInput.line);
}

TEST(CaptureWatchdog, CapturedTimeGrowsOnlyWhileFramesArriveAndNotPaused)
{
    WatchdogRun run;
    // Chunks every second for 10 s: 10 s captured.
    for (int s = 1; s <= 10; ++s) {
        // The frame is stamped half a second ahead of the first tick of the pair. That gives a
        // negative silence, which counts as capturing, so both half-second ticks are added: 10
        // rounds of 2 * 0.5 s make 10 s.
        run.heartbeat->recordFrame(at(s));
        run.runUntil(s - 0.5, s);
    }
    EXPECT_DOUBLE_EQ(run.accumulator.elapsed, 10.0);

    // Chunks stop after 10 s: the 5 s of grace still count, the stall does not.
    run.runUntil(10.5, 20.0);
    // The ticks from 10.5 to 15.0 s add ten halves, the last at exactly 5.0 s of silence, which is
    // not yet stale. From 15.5 s on nothing is added, so 10 + 5 = 15.
    EXPECT_DOUBLE_EQ(run.accumulator.elapsed, 15.0);

    // Paused with chunks arriving: nothing counts and no stall is reported.
    run.isPaused = true;
    for (int s = 21; s <= 25; ++s) {
        run.heartbeat->recordFrame(at(s));
        run.runUntil(s - 0.5, s);
    }
    EXPECT_DOUBLE_EQ(run.accumulator.elapsed, 15.0);
    // The run up to 20 s had left a stall standing; the paused checks cleared it.
    EXPECT_FALSE(run.state.captureStalled);

    // Resumed: the first tick counts only the half second since the previous one.
    run.isPaused = false;
    run.heartbeat->recordFrame(at(25.5));
    run.runUntil(25.5, 25.5);
    // The ticks during the pause moved the last tick time up to 25.0 s without adding anything.
    // Had they left it alone, this tick would count the whole pause instead of 0.5 s.
    EXPECT_DOUBLE_EQ(run.accumulator.elapsed, 15.5);
    EXPECT_EQ(run.accumulator.lastTickAt, at(25.5));

    // No input live: nothing counts, only the tick time moves.
    CaptureWatchdog::tickElapsed(run.accumulator, false, false, run.heartbeat, at(26));
    EXPECT_DOUBLE_EQ(run.accumulator.elapsed, 15.5);
    EXPECT_EQ(run.accumulator.lastTickAt, at(26));
}

// ---------------------------------------------------------------- offline spans

QStringList sortedKeys(const QJsonObject& o)
{
    // The key list is compared as a whole, so an extra field fails a test as surely as a missing
    // one. Sorting keeps that comparison independent of the order the object returns.
    QStringList keys = o.keys();
    keys.sort();
    return keys;
}

// An empty buffered count stands for a missing queue, which is not the same as a queue holding
// zero chunks. There is nothing to wait for, so closing yields a finished body straight away and
// no replay is marked as running.
TEST(OfflineSpanLedger, WithoutADurableQueueReportsAtOnceWithNothingBuffered)
{
    OfflineSpanLedger ledger;
    // Returns true because this call opened a span; the ledger keeps 10 s as its start.
    EXPECT_TRUE(ledger.disconnected(at(10), true));
    const auto closing = ledger.close(at(30.25), true, std::nullopt, 0);
    ASSERT_EQ(closing.kind, OfflineSpanLedger::Closing::Kind::reportNow);
    ASSERT_TRUE(closing.body);
    EXPECT_FALSE(ledger.startedAt());
    EXPECT_FALSE(ledger.replayInFlight());

    const QJsonObject json = closing.body->toJson();
    // The two replay fields, chunks_replayed and replay_duration_ms, are left out rather than sent
    // as zero.
    EXPECT_EQ(sortedKeys(json), (QStringList{u"chunks_buffered"_s, u"offline_duration_ms"_s, u"offline_ended_at"_s,
                                             u"offline_started_at"_s, u"outcome"_s, u"trigger"_s}));
    EXPECT_EQ(json[u"offline_started_at"_s].toString(), QStringLiteral("2026-03-01T09:15:10.000Z"));
    EXPECT_EQ(json[u"offline_ended_at"_s].toString(), QStringLiteral("2026-03-01T09:15:30.250Z"));
    // From 10 s to 30.25 s is 20.25 s, or 20250 ms.
    EXPECT_EQ(json[u"offline_duration_ms"_s].toInteger(), 20250);
    // Without a queue the gap's audio is gone: nothing was replayed.
    EXPECT_EQ(json[u"outcome"_s].toString(), QStringLiteral("stopped_preserved"));
    EXPECT_EQ(json[u"trigger"_s].toString(), QStringLiteral("socket_disconnect"));
    EXPECT_EQ(json[u"chunks_buffered"_s].toInteger(), 0);
    EXPECT_EQ(
        OfflineSpanLedger::durabilityOffLine(),
        QStringLiteral("⚠ offline window ended with durability off — 0 chunks buffered; audio in the gap is unrecoverable"));
}

// The replayed count is the growth of the total since the baseline, held between zero and the
// buffered count: 16 - 3 = 13, 40 - 3 = 37 is cut to 20, and 4 - 10 = -6 becomes 0. With chunks
// buffered and none replayed the outcome is stopped_preserved; with nothing buffered it is still
// replayed.
TEST(OfflineSpanLedger, AReplayedSpanReportsItsCountsAndDurations)
{
    struct Case {
        const char* name;
        std::int64_t buffered;
        // The running total when the span was closed. It is kept inside the replay record, so the
        // count taken at the end covers just this replay.
        std::int64_t baseline;
        std::int64_t totalAfter;
        std::int64_t expectedReplayed;
        const char* expectedOutcome;
    };
    const std::array cases{
        Case{"drained completely", 20, 3, 23, 20, "replayed"},
        Case{"timed out with 7 pending", 20, 3, 16, 13, "replayed"},
        Case{"replayed more than buffered", 20, 3, 40, 20, "replayed"},
        Case{"total went back", 5, 10, 4, 0, "stopped_preserved"},
        Case{"nothing buffered", 0, 0, 2, 0, "replayed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OfflineSpanLedger ledger;
        ASSERT_TRUE(ledger.disconnected(at(100), true));
        // Closing takes the span out of the ledger and hands it over in the returned replay, which
        // the caller must keep and pass back to replayEnded.
        const auto closing = ledger.close(at(120), true, c.buffered, c.baseline);
        ASSERT_EQ(closing.kind, OfflineSpanLedger::Closing::Kind::replay);
        ASSERT_TRUE(closing.replay);
        EXPECT_EQ(*closing.replay, (OfflineSpanLedger::Replay{at(100), at(120), c.buffered, c.baseline}));
        EXPECT_TRUE(ledger.replayInFlight());
        EXPECT_FALSE(ledger.startedAt());

        // The two times bound the replay itself, apart from the offline span: 120 s to 123.457 s
        // gives the 3457 ms checked below. The last argument is true, yet no further close is
        // asked for, because no second span was opened meanwhile.
        const auto end = ledger.replayEnded(*closing.replay, c.totalAfter, at(120), at(123.4567), true);
        EXPECT_FALSE(ledger.replayInFlight());
        EXPECT_FALSE(end.closeAgain);
        const QJsonObject json = end.body.toJson();
        EXPECT_EQ(sortedKeys(json),
                  (QStringList{u"chunks_buffered"_s, u"chunks_replayed"_s, u"offline_duration_ms"_s, u"offline_ended_at"_s,
                               u"offline_started_at"_s, u"outcome"_s, u"replay_duration_ms"_s, u"trigger"_s}));
        EXPECT_EQ(json[u"offline_started_at"_s].toString(), QStringLiteral("2026-03-01T09:16:40.000Z"));
        EXPECT_EQ(json[u"offline_ended_at"_s].toString(), QStringLiteral("2026-03-01T09:17:00.000Z"));
        EXPECT_EQ(json[u"offline_duration_ms"_s].toInteger(), 20000);
        EXPECT_EQ(json[u"outcome"_s].toString(), QString::fromUtf8(c.expectedOutcome));
        EXPECT_EQ(json[u"trigger"_s].toString(), QStringLiteral("socket_disconnect"));
        EXPECT_EQ(json[u"chunks_buffered"_s].toInteger(), c.buffered);
        EXPECT_EQ(json[u"chunks_replayed"_s].toInteger(), c.expectedReplayed);
        EXPECT_EQ(json[u"replay_duration_ms"_s].toInteger(), 3457);
    }
    EXPECT_EQ(OfflineSpanLedger::stillDrainingLine(7),
              QStringLiteral("offline span reported with the queue still draining — 7 chunk(s) pending; they retry on the next "
                             "verdict or connect"));
}

// One ledger is taken through its states in order, so each step relies on what the earlier ones
// left behind.
TEST(OfflineSpanLedger, SpansOpenOnlyWhileLiveAndKeepTheirFirstStart)
{
    OfflineSpanLedger ledger;
    // Without a live recording a disconnect opens nothing, which is why the connect that follows
    // finds no span to close.
    EXPECT_FALSE(ledger.disconnected(at(1), false));
    EXPECT_FALSE(ledger.startedAt());
    // The first connect of a recording closes nothing.
    EXPECT_EQ(ledger.close(at(2), true, 0, 0).kind, OfflineSpanLedger::Closing::Kind::nothing);

    EXPECT_TRUE(ledger.disconnected(at(3), true));
    // A repeated disconnect is refused and leaves the first start in place; moving it to 4 s would
    // shorten the reported gap.
    EXPECT_FALSE(ledger.disconnected(at(4), true));
    EXPECT_EQ(ledger.startedAt(), at(3));

    // No input live at the connect: the span stays open for later.
    EXPECT_EQ(ledger.close(at(5), false, 0, 0).kind, OfflineSpanLedger::Closing::Kind::noInput);
    EXPECT_EQ(ledger.startedAt(), at(3));

    // Drops the span that the refused close had left open, so it can't leak into the next
    // recording.
    ledger.clear();
    EXPECT_FALSE(ledger.startedAt());
    EXPECT_FALSE(ledger.replayInFlight());
    EXPECT_FALSE(ledger.blockedSpanEndedAt());
    // An end before the start counts as zero rather than a negative duration.
    EXPECT_EQ(OfflineSpanLedger::wholeMilliseconds(at(10), at(9)), 0);
    EXPECT_EQ(OfflineSpanLedger::wholeMilliseconds(at(9), at(10.001)), 1001);
}

// One replay runs at a time. A span that closes during it is held with its end time, and
// replayEnded then asks the caller to close again. If the connection is still down when the replay
// ends, the span simply stays open for the next connect.
TEST(OfflineSpanLedger, ASpanClosedDuringAReplayIsReportedAfterIt)
{
    struct Case {
        const char* name;
        bool reconnectBeforeReplayEnds;
    };
    const std::array cases{Case{"reconnected before the replay ended", true}, Case{"still offline when the replay ended", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OfflineSpanLedger ledger;
        ledger.disconnected(at(0), true);
        const auto first = ledger.close(at(10), true, 5, 0);
        ASSERT_TRUE(first.replay);

        // The connection drops again during the replay.
        EXPECT_TRUE(ledger.disconnected(at(12), true));
        if (c.reconnectBeforeReplayEnds) {
            EXPECT_EQ(ledger.close(at(14), true, 9, 5).kind, OfflineSpanLedger::Closing::Kind::heldForReplay);
            // A second connect during the replay moves the held end from 14 to 16 s, while the
            // start stays at 12 s.
            EXPECT_EQ(ledger.close(at(16), true, 9, 5).kind, OfflineSpanLedger::Closing::Kind::heldForReplay);
            EXPECT_EQ(ledger.blockedSpanEndedAt(), at(16));
        }

        // The last argument tells whether the connection is back. Both variants have a second span
        // from 12 s, but just the reconnected one may be closed now.
        const auto end = ledger.replayEnded(*first.replay, 5, at(10), at(20), c.reconnectBeforeReplayEnds);
        EXPECT_EQ(end.body.chunksReplayed, 5);
        EXPECT_EQ(end.closeAgain, c.reconnectBeforeReplayEnds);

        // Closed at once after the first report, or by the next connect.
        const QDateTime closeAt = c.reconnectBeforeReplayEnds ? at(20) : at(30);
        const auto second = ledger.close(closeAt, true, 4, 5);
        ASSERT_EQ(second.kind, OfflineSpanLedger::Closing::Kind::replay);
        EXPECT_EQ(second.replay->spanStartedAt, at(12));
        // A held end takes precedence over the time passed in: 16 s and not 20 s, so the time
        // spent waiting for the first replay is not counted as offline. Without a held end the
        // passed 30 s is used.
        EXPECT_EQ(second.replay->spanEndedAt, c.reconnectBeforeReplayEnds ? at(16) : at(30));
        // The held end is used up by this close; left behind, it would wrongly cut short a later
        // span.
        EXPECT_FALSE(ledger.blockedSpanEndedAt());
    }
}

// ---------------------------------------------------------------- status

TEST(RecordingStatus, LabelsLivenessAndTheStatusOfEachPhase)
{
    // Recording and paused count as live. Starting and finishing have a label but are not live,
    // and idle has an empty label.
    struct Case {
        RecordingStatus status;
        const char* label;
        bool live;
    };
    const std::array cases{
        Case{RecordingStatus::idle, "", false},
        Case{RecordingStatus::starting, "Starter\u2026", false},
        Case{RecordingStatus::recording, "Tar opp", true},
        Case{RecordingStatus::paused, "Pauset", true},
        Case{RecordingStatus::finishing, "Lagrer", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(liveLabel(c.status), QString::fromUtf8(c.label));
        EXPECT_EQ(isLive(c.status), c.live);
    }
    // Seven letters and a single ellipsis character. Three separate dots would give ten, and bytes
    // decoded wrongly would change the length as well.
    EXPECT_EQ(liveLabel(RecordingStatus::starting).size(), 8);

    // The pause flag changes the result in the recording phase alone, so a flag left over from a
    // recording doesn't show in the other phases.
    struct PhaseCase {
        RecordingPhaseKind phase;
        bool isPaused;
        RecordingStatus expected;
    };
    const std::array phases{
        PhaseCase{RecordingPhaseKind::idle, false, RecordingStatus::idle},
        PhaseCase{RecordingPhaseKind::idle, true, RecordingStatus::idle},
        PhaseCase{RecordingPhaseKind::starting, false, RecordingStatus::starting},
        PhaseCase{RecordingPhaseKind::starting, true, RecordingStatus::starting},
        PhaseCase{RecordingPhaseKind::recording, false, RecordingStatus::recording},
        PhaseCase{RecordingPhaseKind::recording, true, RecordingStatus::paused},
        PhaseCase{RecordingPhaseKind::finishing, false, RecordingStatus::finishing},
        PhaseCase{RecordingPhaseKind::finishing, true, RecordingStatus::finishing},
    };
    for (const auto& p : phases) {
        // Enum values have no printable name here, so phase and flag are folded into one number:
        // doubling the phase leaves the lowest bit for the flag.
        SCOPED_TRACE(int(p.phase) * 2 + int(p.isPaused));
        EXPECT_EQ(recordingStatusFrom(p.phase, p.isPaused), p.expected);
    }
}

// ---------------------------------------------------------------- progress lines

TEST(RecordingProgressLog, ChunkLinesComeForTheFirstChunkAndEveryTwentyFifth)
{
    EXPECT_EQ(RecordingProgressLog::initSegmentLine(1234), QStringLiteral("encoder produced init segment (1234 B)"));
    struct Case {
        const char* name;
        // Counts from zero, while chunkCount counts the chunks emitted so far including this one,
        // so the 25th chunk has number 24 and count 25. The first line goes by the number, the
        // periodic ones by the count.
        std::int64_t chunkNumber;
        std::int64_t chunkCount;
        std::optional<QString> line;
    };
    const std::array cases{
        Case{"first chunk", 0, 1, QStringLiteral("first audio_chunk emitted (16000 B, init+media)")},
        // A first chunk that is also a 25th still logs only the first line.
        Case{"first chunk at a count of 25", 0, 25, QStringLiteral("first audio_chunk emitted (16000 B, init+media)")},
        Case{"second", 1, 2, std::nullopt},
        Case{"24th", 23, 24, std::nullopt},
        Case{"25th", 24, 25, QStringLiteral("emitted 25 chunks (410000 B, ~25.0 s audio, segment=2)")},
        Case{"26th", 25, 26, std::nullopt},
        Case{"50th", 49, 50, QStringLiteral("emitted 50 chunks (410000 B, ~50.0 s audio, segment=2)")},
        Case{"75th", 74, 75, QStringLiteral("emitted 75 chunks (410000 B, ~75.0 s audio, segment=2)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 16000 is the size of this chunk and shows in the first line; 410000 is the total and
        // shows in the periodic ones.
        EXPECT_EQ(RecordingProgressLog::chunkLine(c.chunkNumber, 16000, c.chunkCount, 410000, 2), c.line);
    }
}

// Runs through 80 acks to show that the counts in between stay silent. The chunk number is the
// count plus 100, so a line that mixed up the two would read differently: count 25 must print
// chunk=125.
TEST(RecordingProgressLog, AckLinesComeForTheFirstAckAndEveryTwentyFifth)
{
    std::vector<QString> lines;
    for (std::int64_t count = 1; count <= 80; ++count)
        if (const auto line = RecordingProgressLog::ackLine(count, 3, count + 100))
            lines.push_back(*line);
    const std::vector<QString> expected{
        QStringLiteral("first ack: segment=3 chunk=101"),
        QStringLiteral("acked 25 chunks (latest segment=3 chunk=125)"),
        QStringLiteral("acked 50 chunks (latest segment=3 chunk=150)"),
        QStringLiteral("acked 75 chunks (latest segment=3 chunk=175)"),
    };
    EXPECT_EQ(lines, expected);
}

// The client is ahead when the rejected segment is greater than the server's: 4 against 3 is
// ahead, while 4 against 4 and 4 against 6 are not.
TEST(RecordingProgressLog, SegmentMismatchTellsWhetherTheClientIsAhead)
{
    struct Case {
        std::int64_t server;
        std::int64_t rejected;
        bool finalized;
        QString line;
    };
    const std::array cases{
        Case{4, 4, false,
             QStringLiteral("segment mismatch — server on segment 4 (chunk 9, finalized=false, clientAhead=false); "
                            "resyncing")},
        Case{6, 4, true,
             QStringLiteral("segment mismatch — server on segment 6 (chunk 9, finalized=true, clientAhead=false); "
                            "resyncing")},
        Case{3, 4, false,
             QStringLiteral("segment mismatch — server on segment 3 (chunk 9, finalized=false, clientAhead=true); "
                            "resyncing")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        EXPECT_EQ(RecordingProgressLog::segmentMismatchLine(c.server, 9, c.finalized, c.rejected), c.line);
    }
}

// The kind selects just the prefix of the line; the first frame mark is read from the message
// text, so a warning or an error can carry it too. The bare text "mic first frame", without the
// colon and what follows, marks nothing.
TEST(RecordingProgressLog, DiagnosticsAreLoggedByKindAndMarkFirstFrames)
{
    using Kind = CaptureDiagnosticEvent::Kind;
    using FirstFrame = RecordingProgressLog::FirstFrame;
    struct Case {
        Kind kind;
        QString message;
        QString line;
        FirstFrame firstFrame;
    };
    const std::array cases{
        Case{Kind::info, QStringLiteral("mic first frame: 48000 Hz"), QStringLiteral("capture: mic first frame: 48000 Hz"),
             FirstFrame::microphone},
        Case{Kind::warning, QStringLiteral("mic first frame: 48000 Hz"), QStringLiteral("capture ⚠: mic first frame: 48000 Hz"),
             FirstFrame::microphone},
        Case{Kind::error, QStringLiteral("system tap first frame: 2 ch"),
             QStringLiteral("capture ✗: system tap first frame: 2 ch"), FirstFrame::systemAudio},
        Case{Kind::info, QStringLiteral("mic first frame"), QStringLiteral("capture: mic first frame"), FirstFrame::none},
        Case{Kind::info, QStringLiteral("device changed"), QStringLiteral("capture: device changed"), FirstFrame::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(RecordingProgressLog::diagnosticLine({c.kind, c.message}), c.line);
        EXPECT_EQ(RecordingProgressLog::firstFrame(c.message), c.firstFrame);
    }
    // The level has to be strictly above 0.001; the threshold itself still counts as no frames.
    EXPECT_FALSE(RecordingProgressLog::levelShowsFrames(0.001f));
    EXPECT_TRUE(RecordingProgressLog::levelShowsFrames(0.0011f));
    EXPECT_FALSE(RecordingProgressLog::levelShowsFrames(0.0f));
}

// ---------------------------------------------------------------- stop launch

QCoro::Task<void> recordStop(QStringList* steps)
{
    // A QCoro task runs its body as soon as it is called, up to the first suspension. This step is
    // therefore recorded at the moment the stop function is invoked, which is what makes the order
    // in the test below meaningful.
    steps->append(QStringLiteral("stop began"));
    co_return;
}

// The hide callback runs inside handle, while the stop is put off until handle has returned.
// Calling the stop directly would put "stop began" before "returned".
TEST(StopAction, HidesAtOnceAndStopsOnlyAfterReturning)
{
    QStringList steps;
    StopAction::handle([&] { steps.append(QStringLiteral("hidden")); }, [&] { return recordStop(&steps); });
    steps.append(QStringLiteral("returned"));
    // The stop arrives later, so the test waits for the third entry before comparing. The list is
    // captured by reference and has to stay alive until the stop has written to it.
    ASSERT_TRUE(orvane::test::waitUntil([&] { return steps.size() == 3; }));
    EXPECT_EQ(steps, (QStringList{u"hidden"_s, u"returned"_s, u"stop began"_s}));
}

} // namespace
