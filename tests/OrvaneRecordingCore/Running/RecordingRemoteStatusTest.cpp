#include "OrvaneRecordingCore/CoordinatorRig.h"

#include "OrvaneClient/Realtime/SegmentPump.h"
#include "OrvaneRecordingCore/Status/PostStopProcessingTracker.h"

#include <array>

using namespace orvane;
using namespace orvane::test;

namespace {

const QString kInput = QStringLiteral("0123456789abcdef");

struct RecordingRemoteStatusTest : CoordinatorRig {
    int completions = 0;
    QStringList notesCompleted;

    void SetUp() override
    {
        CoordinatorRig::SetUp();
        coordinator->onCompleted = [this]() -> QCoro::Task<void> {
            ++completions;
            co_return;
        };
        coordinator->onNoteCompleted = [this](const QString& session, const QString& note) {
            notesCompleted << session + "/" + note;
        };
    }

    void pushStatus(const QString& inputID, const QString& status)
    {
        realtime().emitToAll(QStringLiteral("status"),
                             QJsonArray{QJsonObject{{"input_id", inputID}, {"input_status", status}}});
    }
    void pushJobUpdate(const QJsonObject& update) { realtime().emitToAll(QStringLiteral("job_update"), QJsonArray{update}); }
};

TEST_F(RecordingRemoteStatusTest, APushedStatusIsMirroredDroppedOrEndsTheRecording)
{
    enum class Local { running, pausedLongAgo, pausedJustNow, resumedJustNow };
    enum class Outcome { none, pause, resume, staleEcho, teardown, otherInput };
    struct Case {
        const char* status;
        Local local;
        Outcome outcome;
        QString inputID = kInput;
    };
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
        Case{"processing", Local::running, Outcome::otherInput, "another-input"},
        Case{"paused", Local::running, Outcome::otherInput, "another-input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.status, c.inputID).arg(int(c.local)).toStdString());
        realtime().post("/__reset");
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
            coordinator->setPaused(false);
            clock.advance(2900ms);
            break;
        }
        const bool pausedBefore = coordinator->isPaused();
        const std::int64_t segmentBefore = segmentPump()->currentSegment();
        const auto latestBefore = coordinator->latestServerStatus();

        pushStatus(c.inputID, c.status);
        if (c.outcome == Outcome::teardown) {
            ASSERT_TRUE(waitUntil([&] { return !coordinator->hasActiveRecording(); }));
            EXPECT_EQ(logsContaining(QStringLiteral("remote stop from server (status=%1) — tearing down capture for %2")
                                         .arg(c.status, kInput))
                          .size(),
                      1);
            EXPECT_EQ(coordinator->lastStatus(), QStringLiteral("opptak stoppet fra web (%1)").arg(c.status));
            EXPECT_EQ(completions, 1);
            EXPECT_TRUE(capture().stopFinished);
            continue;
        }
        if (c.outcome == Outcome::otherInput) {
            ASSERT_TRUE(waitUntil([&] {
                return !logsContaining("ignoring status for another-input — not the active recording").isEmpty();
            }));
            EXPECT_EQ(coordinator->latestServerStatus(), latestBefore);
        } else {
            ASSERT_TRUE(waitUntil([&] { return coordinator->lastStatus() == QString("server status: ") + c.status; }));
        }
        EXPECT_TRUE(coordinator->hasActiveRecording());
        EXPECT_EQ(completions, 0);

        const bool expectPaused = c.outcome == Outcome::pause || (pausedBefore && c.outcome != Outcome::resume);
        EXPECT_EQ(coordinator->isPaused(), expectPaused);
        // A mirrored resume opens a new segment, as a local one does.
        EXPECT_EQ(segmentPump()->currentSegment(), segmentBefore + (c.outcome == Outcome::resume ? 1 : 0));
        EXPECT_EQ(logsContaining("remote pause from server — mirroring in app").size(), c.outcome == Outcome::pause ? 1 : 0);
        EXPECT_EQ(logsContaining("remote resume from server — mirroring in app").size(),
                  c.outcome == Outcome::resume ? 1 : 0);
        EXPECT_EQ(logsContaining(QStringLiteral("stale pause/resume echo from server (status=%1) — dropped, the local "
                                                "action is newer")
                                     .arg(c.status))
                      .size(),
                  c.outcome == Outcome::staleEcho ? 1 : 0);
        if (c.outcome == Outcome::staleEcho) {
            // A dropped echo is judged anew when it comes again.
            EXPECT_EQ(coordinator->latestServerStatus(), latestBefore);
        } else if (c.outcome != Outcome::otherInput) {
            EXPECT_EQ(coordinator->latestServerStatus(), InputStatus::fromRawValue(QString(c.status)));
        }
        if (c.outcome == Outcome::resume) {
            EXPECT_EQ(coordinator->captureHeartbeat()->lastFrameAt, SystemClock::toDateTime(clock.now()));
        }
        if (QString(c.status) == "rewinding") {
            EXPECT_EQ(logsContaining("unmodelled input status from server: rewinding — no local action").size(), 1);
        }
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
    const std::array cases{
        Case{"the note job completed", "job_update",
             QJsonObject{{"session_id", "ses-1"}, {"note_id", "n2"}, {"status", "completed"}, {"job_type", "summary"}},
             "processing finished (job_update note=n2 status=completed)", {"ses-1/n2"}},
        Case{"the transcription failed", "status", QJsonObject{{"input_id", kInput}, {"input_status", "failed"}},
             "processing finished (input_status=failed)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        realtime().post("/__reset");
        logs.clear();
        completions = 0;
        notesCompleted.clear();
        startRecording(kInput);
        feed(1.2);
        ASSERT_TRUE(waitUntil([&] { return coordinator->chunkCount() >= 1 && !chunksPending(); }));

        coordinator->onFinishing = [&] {
            // Pushes that are not this recording's move nothing.
            pushJobUpdate(QJsonObject{{"note_id", "n0"}, {"status", "completed"}});
            pushJobUpdate(QJsonObject{{"session_id", "ses-other"}, {"note_id", "n1"}, {"status", "completed"}});
            pushStatus("another-input", "failed");
            pushJobUpdate(QJsonObject{{"session_id", "ses-1"}, {"processing_step", "generating"}});
            EXPECT_TRUE(waitUntil([&] {
                return coordinator->processingTracker().step() == PostStopStep::makingNote;
            }));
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
        EXPECT_EQ(logsContaining("processing finished").size(), 1);
        EXPECT_EQ(logsContaining("ignoring job_update without a session id").size(), 1);
        EXPECT_EQ(logsContaining("ignoring job_update for session ses-other — not this recording's session").size(), 1);
        EXPECT_EQ(logsContaining("ignoring status for another-input").size(), 1);
        EXPECT_EQ(logsContaining("emitting stop event for " + kInput).size(), 1);
        EXPECT_FALSE(coordinator->hasActiveRecording());
        EXPECT_FALSE(coordinator->processingTracker().armed());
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
    auto first = coordinator->teardownLocally("processing");
    auto second = coordinator->teardownLocally("transcribed");
    drive(std::move(second));
    drive(std::move(first));
    EXPECT_EQ(finishing, 1);
    EXPECT_EQ(capture().stopCalls, 1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(coordinator->lastStatus(), "opptak stoppet fra web (processing)");
    EXPECT_FALSE(coordinator->hasActiveRecording());
}

TEST_F(RecordingRemoteStatusTest, NoteLinesNameTheJobAndItsError)
{
    startRecording(kInput);
    pushJobUpdate(QJsonObject{{"session_id", "ses-1"}, {"note_id", "n5"}, {"status", "failed"}});
    pushJobUpdate(QJsonObject{{"session_id", "ses-1"}, {"note_id", "n6"}, {"status", "failed"}, {"error", "quota"},
                              {"job_type", "summary"}});
    pushJobUpdate(QJsonObject{{"session_id", "ses-1"}, {"note_id", "n7"}, {"status", "completed"}});
    pushJobUpdate(QJsonObject{{"session_id", "ses-1"}, {"status", "completed"}});
    ASSERT_TRUE(waitUntil([&] { return !logsContaining("note n7 completed (note)").isEmpty(); }));
    EXPECT_EQ(logsContaining("note n5 failed: unknown (note)").size(), 1);
    EXPECT_EQ(logsContaining("note n6 failed: quota (summary)").size(), 1);
    // Only an update that names its note counts as a finished note.
    EXPECT_EQ(notesCompleted, QStringList{"ses-1/n7"});
    EXPECT_EQ(logsContaining(" completed (").size(), 1);
    // Nothing was stopped, so nothing settles.
    EXPECT_TRUE(logsContaining("processing finished").isEmpty());
    EXPECT_TRUE(coordinator->hasActiveRecording());
}

} // namespace
