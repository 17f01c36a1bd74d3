/*
 * Checks how a live recording reacts to what the server pushes about it, as "status" and
 * "job_update" events sent through the rig's realtime peer to the coordinator under test. A status
 * can pause, resume or end the local capture, or merely be noted; job updates report finished or
 * failed notes and, once a stop is under way, settle the processing that follows it. Since pushes
 * arrive asynchronously, the tests wait for a log line or a state change before they check that
 * something did not happen. Completions and finished notes are gathered through coordinator
 * callbacks.
 */
#include "OrvaneRecordingCore/CoordinatorRig.h"

#include "OrvaneClient/Realtime/SegmentPump.h"
#include "OrvaneRecordingCore/Status/PostStopProcessingTracker.h"

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;

namespace {

// The recording's own id. The teardown log must name it even when the push that caused the
// teardown carried another input id.
const QString kInput = QStringLiteral("0123456789abcdef");

struct RecordingRemoteStatusTest : CoordinatorRig {
    int completions = 0;
    QStringList notesCompleted;

    // The base set-up runs first because both callbacks are hung on the rig's coordinator. The
    // co_return makes the first lambda a coroutine, as its Task return type needs; it awaits
    // nothing, so the count has risen by the time the call returns.
    void SetUp() override
    {
        CoordinatorRig::SetUp();
        coordinator->onCompleted = [this]() -> QCoro::Task<void> {
            ++completions;
            co_return;
        };
        // Session and note are joined into one string, such as "ses-1/n2", so that a single list
        // comparison checks both ids, the order and the absence of duplicates.
        coordinator->onNoteCompleted = [this](const QString& session, const QString& note) {
            notesCompleted << session + u"/"_s + note;
        };
    }

    // The status is passed on as raw text, which lets a test push one the client does not model,
    // such as "rewinding".
    void pushStatus(const QString& inputID, const QString& status)
    {
        realtime().emitToAll(QStringLiteral("status"),
                             QJsonArray{QJsonObject{{u"input_id"_s, inputID}, {u"input_status"_s, status}}});
    }
    void pushJobUpdate(const QJsonObject& update) { realtime().emitToAll(QStringLiteral("job_update"), QJsonArray{update}); }
};

TEST_F(RecordingRemoteStatusTest, APushedStatusIsMirroredDroppedOrEndsTheRecording)
{
    // The age of the last local pause or resume decides whether a contrary push counts. An action
    // 1 s or 2.9 s old still wins over the server, while one 3 s old gives way, so these states
    // pin the limit between 2.9 s and 3 s.
    enum class Local { running, pausedLongAgo, pausedJustNow, resumedJustNow };
    // With none the status is recorded but capture stays as it is; with staleEcho it is not even
    // recorded as the latest server status. A teardown ends the recording, which is why the loop
    // checks it on a path of its own.
    enum class Outcome { none, pause, resume, staleEcho, teardown };
    struct Case {
        const char* status;
        Local local;
        Outcome outcome;
        QString inputID = kInput;
    };
    // A pause or resume is mirrored only where it differs from the local state: "active" while
    // running and "paused" while paused change nothing. Of the statuses listed, "processing",
    // "transcribed" and "failed" end the recording, also when it was paused a moment ago, so the
    // protection for fresh local actions does not hold them back. "cancelled", "completed",
    // "purged" and "unrecoverable" leave it running.
    const std::array cases{
        Case{"active", Local::running, Outcome::none},
        Case{"paused", Local::running, Outcome::pause},
        Case{"paused", Local::pausedLongAgo, Outcome::none},
        Case{"active", Local::pausedLongAgo, Outcome::resume},
        Case{"active", Local::pausedJustNow, Outcome::staleEcho},
        Case{"paused", Local::resumedJustNow, Outcome::staleEcho},
        Case{"processing", Local::running, Outcome::teardown},
        Case{"transcribed", Local::pausedJustNow, Outcome::teardown},
        Case{"failed", Local::running, Outcome::teardown},
        Case{"cancelled", Local::running, Outcome::none},
        Case{"completed", Local::running, Outcome::none},
        Case{"purged", Local::pausedLongAgo, Outcome::none},
        Case{"unrecoverable", Local::running, Outcome::none},
        Case{"rewinding", Local::running, Outcome::none},
        // The socket joined only the live recording: the input a push names
        // is not compared.
        Case{"processing", Local::running, Outcome::teardown, u"another-input"_s},
        Case{"paused", Local::running, Outcome::pause, u"another-input"_s},
    };
    for (const Case& c : cases) {
        // The local state shows up as its enum number, so "active 0123456789abcdef 2" is the row
        // for pausedJustNow.
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(c.status), c.inputID).arg(int(c.local)).toStdString());
        // All rows share one fixture. Without clearing the log and the counter, the checks for
        // exactly one line or one completion would also count earlier rows.
        realtime().post(u"/__reset"_s);
        logs.clear();
        completions = 0;
        startRecording(kInput);
        switch (c.local) {
        case Local::running:
            break;
        case Local::pausedLongAgo:
            coordinator->setPaused(true);
            clock.advance(3s);
            break;
        case Local::pausedJustNow:
            coordinator->setPaused(true);
            clock.advance(1s);
            break;
        case Local::resumedJustNow:
            coordinator->setPaused(true);
            // Pause and resume happen at the same clock time, so the resume is 2.9 s old when
            // "paused" arrives. It also opens a segment, which is why segmentBefore is read only
            // after this switch.
            coordinator->setPaused(false);
            clock.advance(2900ms);
            break;
        }
        const bool pausedBefore = coordinator->isPaused();
        const std::int64_t segmentBefore = segmentPump()->currentSegment();
        const auto latestBefore = coordinator->latestServerStatus();

        pushStatus(c.inputID, QString::fromUtf8(c.status));
        if (c.outcome == Outcome::teardown) {
            // An assertion rather than an expectation, since the checks below make sense only once
            // the recording has ended.
            ASSERT_TRUE(waitUntil([&] { return !coordinator->hasActiveRecording(); }));
            EXPECT_EQ(logsContaining(QStringLiteral("remote stop from server (status=%1) — tearing down capture for %2")
                                         .arg(QString::fromUtf8(c.status), kInput))
                          .size(),
                      1);
            EXPECT_EQ(coordinator->lastStatus(), QStringLiteral("opptak stoppet fra web (%1)").arg(QString::fromUtf8(c.status)));
            EXPECT_EQ(completions, 1);
            EXPECT_TRUE(capture().stopFinished);
            // The recording is already gone here, so the checks for a live one and the closing
            // teardown are skipped.
            continue;
        }
        // The status text changes for dropped and unmodelled statuses too, which makes it the sign
        // that the push has arrived in rows where nothing else moves.
        ASSERT_TRUE(waitUntil([&] { return coordinator->lastStatus() == u"server status: "_s + QString::fromUtf8(c.status); }));
        EXPECT_TRUE(coordinator->hasActiveRecording());
        EXPECT_EQ(completions, 0);

        // A dropped or neutral status keeps the earlier state. For "active" on pausedJustNow,
        // pausedBefore is true and the outcome is not resume, so the recording must still be
        // paused.
        const bool expectPaused = c.outcome == Outcome::pause || (pausedBefore && c.outcome != Outcome::resume);
        EXPECT_EQ(coordinator->isPaused(), expectPaused);
        // A mirrored resume opens a new segment, as a local one does.
        EXPECT_EQ(segmentPump()->currentSegment(), segmentBefore + (c.outcome == Outcome::resume ? 1 : 0));
        EXPECT_EQ(logsContaining(u"remote pause from server — mirroring in app"_s).size(), c.outcome == Outcome::pause ? 1 : 0);
        EXPECT_EQ(logsContaining(u"remote resume from server — mirroring in app"_s).size(), c.outcome == Outcome::resume ? 1 : 0);
        EXPECT_EQ(logsContaining(QStringLiteral("stale pause/resume echo from server (status=%1) — dropped, the local "
                                                "action is newer")
                                     .arg(QString::fromUtf8(c.status)))
                      .size(),
                  c.outcome == Outcome::staleEcho ? 1 : 0);
        if (c.outcome == Outcome::staleEcho) {
            // A dropped echo is judged anew when it comes again.
            EXPECT_EQ(coordinator->latestServerStatus(), latestBefore);
        } else {
            EXPECT_EQ(coordinator->latestServerStatus(), InputStatus::fromRawValue(QString::fromUtf8(c.status)));
        }
        if (c.outcome == Outcome::resume) {
            // The clock moved on 3 s during the pause, so a heartbeat equal to now shows that the
            // resume renewed it and the pause does not count as time without frames.
            EXPECT_EQ(coordinator->captureHeartbeat()->lastFrameAt, SystemClock::toDateTime(clock.now()));
        }
        if (QString::fromUtf8(c.status) == u"rewinding"_s) {
            EXPECT_EQ(logsContaining(u"unmodelled input status from server: rewinding — no local action"_s).size(), 1);
        }
        // Ends the recording that this row left live, so the next row can start its own.
        drive(coordinator->teardown());
    }
}

TEST_F(RecordingRemoteStatusTest, ProcessingThatSettlesDuringAStopCompletesTheRecordingOnce)
{
    struct Case {
        const char* name;
        QString settlingEvent;
        QJsonObject payload;
        QString finishedLine;
        QStringList notes;
    };
    // Either a completed note job or a failed transcription settles the processing, and only the
    // former yields a note. Rows three and four leave out the session or name another input: the
    // note is still filed under ses-1, the recording's session, and the failure still counts.
    const std::array cases{
        Case{"the note job completed",
             u"job_update"_s,
             QJsonObject{{u"session_id"_s, u"ses-1"_s},
                         {u"note_id"_s, u"n2"_s},
                         {u"status"_s, u"completed"_s},
                         {u"job_type"_s, u"summary"_s}},
             u"processing finished (job_update note=n2 status=completed)"_s,
             {u"ses-1/n2"_s}},
        Case{"the transcription failed",
             u"status"_s,
             QJsonObject{{u"input_id"_s, kInput}, {u"input_status"_s, u"failed"_s}},
             u"processing finished (input_status=failed)"_s,
             {}},
        Case{"the note job completed, its update naming no session",
             u"job_update"_s,
             QJsonObject{{u"note_id"_s, u"n2"_s}, {u"status"_s, u"completed"_s}},
             u"processing finished (job_update note=n2 status=completed)"_s,
             {u"ses-1/n2"_s}},
        Case{"the transcription failed, the push naming another input id",
             u"status"_s,
             QJsonObject{{u"input_id"_s, u"another-input"_s}, {u"input_status"_s, u"failed"_s}},
             u"processing finished (input_status=failed)"_s,
             {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        realtime().post(u"/__reset"_s);
        logs.clear();
        completions = 0;
        notesCompleted.clear();
        startRecording(kInput);
        feed(1.2);
        // Nothing is pending before the first chunk exists either, so the chunk count is checked
        // as well.
        ASSERT_TRUE(waitUntil([&] { return coordinator->chunkCount() >= 1 && !chunksPending(); }));

        // Runs inside stop(), so the pushes below reach the coordinator while the stop is still in
        // progress.
        coordinator->onFinishing = [&] {
            // Another session's update moves nothing.
            pushJobUpdate(QJsonObject{{u"session_id"_s, u"ses-other"_s}, {u"note_id"_s, u"n1"_s}, {u"status"_s, u"completed"_s}});
            pushJobUpdate(QJsonObject{{u"session_id"_s, u"ses-1"_s}, {u"processing_step"_s, u"generating"_s}});
            // This update was sent after the one for ses-other, so once its step shows, the
            // foreign one has been handled too and the two checks below cover it.
            EXPECT_TRUE(waitUntil([&] { return coordinator->processingTracker().step() == PostStopStep::makingNote; }));
            EXPECT_FALSE(coordinator->processingTracker().isFinished());
            EXPECT_TRUE(notesCompleted.isEmpty());
            realtime().emitToAll(c.settlingEvent, QJsonArray{c.payload});
            EXPECT_TRUE(waitUntil([&] { return !logsContaining(c.finishedLine).isEmpty(); }));
            // The stop still delivers its tail and its "stop" before the end.
            EXPECT_TRUE(coordinator->hasActiveRecording());
        };
        drive(coordinator->stop(), [&] { return chunksPending(); });

        EXPECT_EQ(completions, 1);
        EXPECT_EQ(notesCompleted, c.notes);
        // The settling event and the end of the stop both lead towards completion; one line here
        // and one completion above show that they do not each finish the recording.
        EXPECT_EQ(logsContaining(u"processing finished"_s).size(), 1);
        EXPECT_EQ(logsContaining(u"ignoring job_update for session ses-other — not this recording's session"_s).size(), 1);
        EXPECT_EQ(logsContaining(u"emitting stop event for "_s + kInput).size(), 1);
        EXPECT_FALSE(coordinator->hasActiveRecording());
        EXPECT_FALSE(coordinator->processingTracker().armed());
        // The lambda holds references to this row's locals, among them c, and must not outlive the
        // iteration.
        coordinator->onFinishing = nullptr;
    }
}

TEST_F(RecordingRemoteStatusTest, ASecondVerdictWhileTheRemoteStopRunsEndsTheRecordingOnlyOnce)
{
    startRecording(kInput);
    int finishing = 0;
    coordinator->onFinishing = [&] { ++finishing; };
    // The second verdict (a later push, a reconnect's answer) comes while the
    // first remote stop waits for the capture to stop.
    auto first = coordinator->teardownLocally(u"processing"_s);
    auto second = coordinator->teardownLocally(u"transcribed"_s);
    drive(std::move(second));
    drive(std::move(first));
    EXPECT_EQ(finishing, 1);
    EXPECT_EQ(capture().stopCalls, 1);
    EXPECT_EQ(completions, 1);
    // The first verdict's status stays; the later "transcribed" does not replace it.
    EXPECT_EQ(coordinator->lastStatus(), u"opptak stoppet fra web (processing)"_s);
    EXPECT_FALSE(coordinator->hasActiveRecording());
}

TEST_F(RecordingRemoteStatusTest, NoteLinesNameTheJobAndItsError)
{
    startRecording(kInput);
    // Missing fields get fallback words: n5 has neither error nor job_type and is logged as
    // "failed: unknown (note)", while n6 has both and gives "failed: quota (summary)".
    pushJobUpdate(QJsonObject{{u"session_id"_s, u"ses-1"_s}, {u"note_id"_s, u"n5"_s}, {u"status"_s, u"failed"_s}});
    pushJobUpdate(QJsonObject{{u"session_id"_s, u"ses-1"_s},
                              {u"note_id"_s, u"n6"_s},
                              {u"status"_s, u"failed"_s},
                              {u"error"_s, u"quota"_s},
                              {u"job_type"_s, u"summary"_s}});
    pushJobUpdate(QJsonObject{{u"session_id"_s, u"ses-1"_s}, {u"note_id"_s, u"n7"_s}, {u"status"_s, u"completed"_s}});
    pushJobUpdate(QJsonObject{{u"session_id"_s, u"ses-1"_s}, {u"status"_s, u"completed"_s}});
    // The updates for n5 and n6 went out before the one for n7, so their lines are in the log once
    // this one is.
    ASSERT_TRUE(waitUntil([&] { return !logsContaining(u"note n7 completed (note)"_s).isEmpty(); }));
    EXPECT_EQ(logsContaining(u"note n5 failed: unknown (note)"_s).size(), 1);
    EXPECT_EQ(logsContaining(u"note n6 failed: quota (summary)"_s).size(), 1);
    // Only an update that names its note counts as a finished note.
    EXPECT_EQ(notesCompleted, QStringList{u"ses-1/n7"_s});
    EXPECT_EQ(logsContaining(u" completed ("_s).size(), 1);
    // Nothing was stopped, so nothing settles.
    EXPECT_TRUE(logsContaining(u"processing finished"_s).isEmpty());
    EXPECT_TRUE(coordinator->hasActiveRecording());
}

} // namespace
