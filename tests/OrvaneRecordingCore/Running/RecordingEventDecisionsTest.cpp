#include "OrvaneRecordingCore/Running/OfflineSpanOutcome.h"
#include "OrvaneRecordingCore/Status/PostStopProcessingTracker.h"
#include "OrvaneRecordingCore/Coordinator/StreamWorkerEnsureDecision.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

using namespace orvane;

namespace {

using Step = PostStopProcessingTracker::Step;
using Outcome = PostStopProcessingTracker::Outcome;

TEST(StreamWorkerEnsureDecision, AsksOnlyForAnInputLeftActive)
{
    for (const char* raw : {"active", "paused", "processing", "transcribed", "completed", "failed", "cancelled", "purged",
                            "unrecoverable", "rewinding"}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(StreamWorkerEnsureDecision::shouldEnsure(InputStatus::fromRawValue(QString(raw))),
                  QString(raw) == "active");
    }
}

TEST(OfflineSpanOutcome, SaysReplayedOnlyWhenNothingOfTheGapIsMissingOnTheServer)
{
    struct Case {
        const char* name;
        std::int64_t buffered;
        std::optional<std::int64_t> replayed;
        const char* outcome;
    };
    const std::array cases{
        Case{"replayed in full", 12, 12, "replayed"},
        Case{"replayed in part, the rest still queued", 12, 5, "replayed"},
        Case{"nothing buffered, nothing to replay", 0, 0, "replayed"},
        Case{"buffered but nothing replayed", 12, 0, "stopped_preserved"},
        Case{"no durable queue", 0, std::nullopt, "stopped_preserved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OfflineSpanOutcome::forSpan(c.buffered, c.replayed), c.outcome);
    }
}

TEST(PostStopProcessingTracker, ServerPushesMoveAnArmedTrackerUntilItSettles)
{
    struct Push {
        std::optional<InputStatus> status;
        std::optional<QString> noteID;
        std::optional<QString> processingStep;
        std::optional<JobStatus> jobStatus;
    };
    struct Case {
        const char* name;
        Push push;
        Step step;
        Outcome outcome;
    };
    const std::array cases{
        Case{"processing", {InputStatus(InputStatus::processing)}, Step::transcribing, Outcome::inProgress},
        Case{"transcribed", {InputStatus(InputStatus::transcribed)}, Step::makingNote, Outcome::inProgress},
        Case{"transcription failed", {InputStatus(InputStatus::failed)}, Step::transcriptionFailed,
             Outcome::transcriptionFailed},
        Case{"paused changes nothing", {InputStatus(InputStatus::paused)}, Step::sendingTail, Outcome::inProgress},
        Case{"note queued without a note id", {std::nullopt, std::nullopt, QString("queued"), std::nullopt},
             Step::makingNote, Outcome::inProgress},
        Case{"completed without a note id", {std::nullopt, std::nullopt, std::nullopt, JobStatus(JobStatus::completed)},
             Step::sendingTail, Outcome::inProgress},
        Case{"running", {std::nullopt, QString("n"), std::nullopt, JobStatus(JobStatus::running)}, Step::makingNote,
             Outcome::inProgress},
        Case{"note completed", {std::nullopt, QString("n"), QString("generating"), JobStatus(JobStatus::completed)},
             Step::done, Outcome::success},
        Case{"note failed", {std::nullopt, QString("n"), std::nullopt, JobStatus(JobStatus::failed)}, Step::noteFailed,
             Outcome::totalFailure},
        Case{"note cancelled", {std::nullopt, QString("n"), std::nullopt, JobStatus(JobStatus::cancelled)},
             Step::sendingTail, Outcome::inProgress},
        Case{"step text is matched exactly", {std::nullopt, std::nullopt, QString("Generating"), std::nullopt},
             Step::sendingTail, Outcome::inProgress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostStopProcessingTracker tracker;
        const auto apply = [&] {
            if (c.push.status)
                tracker.applyInputStatus(*c.push.status);
            else
                tracker.applyJobUpdate(c.push.noteID, c.push.processingStep, c.push.jobStatus);
        };
        // Before a stop arms it, nothing moves it.
        apply();
        EXPECT_EQ(tracker.step(), Step::none);
        EXPECT_FALSE(tracker.isFinished());

        tracker.arm();
        apply();
        EXPECT_EQ(tracker.step(), c.step);
        EXPECT_EQ(tracker.outcome(), c.outcome);
        EXPECT_EQ(tracker.isFinished(), c.outcome != Outcome::inProgress);

        // A settled tracker stays as it is until it is disarmed.
        tracker.applyInputStatus(InputStatus(InputStatus::processing));
        if (tracker.isFinished()) {
            EXPECT_EQ(tracker.step(), c.step);
        }
        tracker.disarm();
        EXPECT_FALSE(tracker.isFinished());
        EXPECT_EQ(tracker.step(), Step::none);
    }
}

} // namespace
