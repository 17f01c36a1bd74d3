/*
 * Checks the tracker that follows a recording after it is stopped, by driving it through tables of
 * starting states and inputs. A start is a list of calls replayed on a tracker, and every start is
 * combined with every input in pushes(). Armed trackers in progress must move as the table says,
 * while unarmed or settled ones must ignore all of it until begin or reset. Further tests cover
 * the change signals, the Norwegian labels and the choice of banner.
 */
#include "OrvaneRecordingCore/Status/PostStopProcessingTracker.h"

#include "support/SignalCount.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

using Outcome = PostStopProcessingTracker::Outcome;
using Apply = std::function<void(PostStopProcessingTracker&)>;

// The state that the transition tests compare as a whole, so an input that changes the right step
// but also disturbs armed or the outcome is caught.
struct Snapshot {
    bool armed;
    std::optional<PostStopStep> step;
    Outcome outcome;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot snapshot(const PostStopProcessingTracker& tracker)
{
    return {tracker.armed(), tracker.step(), tracker.outcome()};
}

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Snapshot. A
// missing step prints as -1.
void PrintTo(const Snapshot& s, std::ostream* os)
{
    *os << "(armed " << s.armed << ", step " << (s.step ? int(*s.step) : -1) << ", outcome " << int(s.outcome) << ")";
}

// Wraps one status as a call that can be replayed. The value is captured by copy, as the tables
// keep the function long after this returns.
Apply status(InputStatus status)
{
    return [status](PostStopProcessingTracker& t) { t.applyInputStatus(status); };
}

// Wraps one job update in the same way. Each argument may be absent on its own, which lets the
// table combine a missing note, step text and status.
Apply job(std::optional<QString> noteID, std::optional<QString> processingStep, std::optional<JobStatus> jobStatus)
{
    return [=](PostStopProcessingTracker& t) { t.applyJobUpdate(noteID, processingStep, jobStatus); };
}

struct Input {
    const char* name;
    Apply apply;
    // The step it leads to from any armed state in progress; none when it
    // changes nothing.
    std::optional<PostStopStep> step;
    // Only read when step has a value. A row without a step expects the earlier outcome to stay.
    Outcome outcome = Outcome::inProgress;
};

// These functions and note are copied into inProgress and frozen during static initialisation,
// which runs in order of definition. They must therefore stay above those arrays.
const Apply begin = [](PostStopProcessingTracker& t) { t.begin(); };
const Apply preserveTail = [](PostStopProcessingTracker& t) { t.notePreservedTail(); };
const Apply reset = [](PostStopProcessingTracker& t) { t.reset(); };
const QString note = u"note-1"_s;

// Every input but begin and reset, with what it does to a tracker that is
// armed and still in progress.
const std::vector<Input>& pushes()
{
    // Some rows look alike but differ in one condition. A completed job counts only with a note. A
    // failed job without one still moves to making the note, because its step text is
    // "generating". When a job with a note is both generating and completed, done wins. Unknown
    // statuses change nothing.
    static const std::vector<Input> inputs{
        {"tail preserved", preserveTail, PostStopStep::preservedTail},
        {"input processing", status(InputStatus::processing), PostStopStep::transcribing},
        {"input transcribed", status(InputStatus::transcribed), PostStopStep::makingNote},
        {"input failed", status(InputStatus::failed), PostStopStep::transcriptionFailed, Outcome::transcriptionFailed},
        {"input active", status(InputStatus::active), std::nullopt},
        {"input paused", status(InputStatus::paused), std::nullopt},
        {"input completed", status(InputStatus::completed), std::nullopt},
        {"input cancelled", status(InputStatus::cancelled), std::nullopt},
        {"input purged", status(InputStatus::purged), std::nullopt},
        {"input unrecoverable", status(InputStatus::unrecoverable), std::nullopt},
        {"input of an unknown word", status(InputStatus::fromRawValue(u"rewinding"_s)), std::nullopt},
        {"job step queued, no note", job(std::nullopt, u"queued"_s, std::nullopt), PostStopStep::makingNote},
        {"job step generating, no note", job(std::nullopt, u"generating"_s, std::nullopt), PostStopStep::makingNote},
        {"job running, no note", job(std::nullopt, std::nullopt, JobStatus::running), PostStopStep::makingNote},
        {"job queued with a note", job(note, std::nullopt, JobStatus::queued), PostStopStep::makingNote},
        {"job completed without a note", job(std::nullopt, std::nullopt, JobStatus::completed), std::nullopt},
        {"job failed without a note", job(std::nullopt, u"generating"_s, JobStatus::failed), PostStopStep::makingNote},
        {"job completed", job(note, std::nullopt, JobStatus::completed), PostStopStep::done, Outcome::success},
        {"job generating and completed", job(note, u"generating"_s, JobStatus::completed), PostStopStep::done, Outcome::success},
        {"job failed", job(note, std::nullopt, JobStatus::failed), PostStopStep::noteFailed, Outcome::totalFailure},
        {"job cancelled", job(note, std::nullopt, JobStatus::cancelled), std::nullopt},
        {"job without a status", job(note, std::nullopt, std::nullopt), std::nullopt},
        {"job of an unknown status", job(note, std::nullopt, JobStatus::fromRawValue(u"paused"_s)), std::nullopt},
        // The step text is compared exactly.
        {"job step Generating", job(note, u"Generating"_s, std::nullopt), std::nullopt},
    };
    return inputs;
}

// A named state, described by the calls that lead to it. An empty path is a tracker as
// constructed.
struct Start {
    const char* name;
    std::vector<Apply> path;
};

// The same input must give the same step from each of these, so a step can also move back: a
// tracker already making the note returns to transcribing when the input is reported as
// processing.
const std::array inProgress{
    Start{"just stopped", {begin}},
    Start{"tail kept", {begin, preserveTail}},
    Start{"making the note", {begin, status(InputStatus::transcribed)}},
};

// Two kinds of state that must not move: the first two are not armed, and the other three are
// armed but have a final outcome.
const std::array frozen{
    Start{"fresh", {}},
    Start{"reset after a stop", {begin, status(InputStatus::processing), reset}},
    Start{"note done", {begin, job(note, std::nullopt, JobStatus::completed)}},
    Start{"note failed", {begin, job(note, std::nullopt, JobStatus::failed)}},
    Start{"transcription failed", {begin, status(InputStatus::failed)}},
};

// Replays the calls on the tracker in whatever state it is. It does not reset the tracker first.
void walk(PostStopProcessingTracker& tracker, const Start& start)
{
    for (const Apply& apply : start.path)
        apply(tracker);
}

TEST(PostStopProcessingTracker, AnArmedTrackerInProgressMovesAsTheTransitionTableSays)
{
    for (const Start& start : inProgress) {
        for (const Input& input : pushes()) {
            SCOPED_TRACE(std::string(start.name) + " + " + input.name);
            // A new tracker for each pair, so no state is carried from one input to the next.
            PostStopProcessingTracker tracker;
            walk(tracker, start);
            const Snapshot before = snapshot(tracker);
            input.apply(tracker);
            // A row without a step must leave the state found after the walk, whatever it was.
            // Otherwise the tracker stays armed and takes the step and outcome of the row.
            const Snapshot expected = input.step ? Snapshot{true, input.step, input.outcome} : before;
            EXPECT_EQ(snapshot(tracker), expected);
            EXPECT_EQ(tracker.isFinished(), expected.outcome != Outcome::inProgress);
        }
    }
}

TEST(PostStopProcessingTracker, NothingButBeginAndResetMovesAnUnarmedOrSettledTracker)
{
    for (const Start& start : frozen) {
        for (const Input& input : pushes()) {
            SCOPED_TRACE(std::string(start.name) + " + " + input.name);
            PostStopProcessingTracker tracker;
            walk(tracker, start);
            const Snapshot before = snapshot(tracker);
            // Connected after the walk, so only signals caused by the input itself are counted.
            // Equal snapshots alone would not reveal a needless stepChanged.
            test::SignalCount steps(&tracker, &PostStopProcessingTracker::stepChanged);
            input.apply(tracker);
            EXPECT_EQ(snapshot(tracker), before);
            EXPECT_EQ(steps.count(), 0);
        }
    }
}

TEST(PostStopProcessingTracker, BeginStartsOverAndResetDisarmsFromAnyState)
{
    std::vector<Start> all(inProgress.begin(), inProgress.end());
    all.insert(all.end(), frozen.begin(), frozen.end());
    for (const Start& start : all) {
        SCOPED_TRACE(start.name);
        PostStopProcessingTracker tracker;
        walk(tracker, start);
        tracker.begin();
        // The outcome must be back to in progress too, also when the walk ended in success or
        // failure.
        EXPECT_EQ(snapshot(tracker), (Snapshot{true, PostStopStep::sendingTail, Outcome::inProgress}));
        EXPECT_EQ(tracker.message(), u"Lagrer"_s);
        EXPECT_FALSE(tracker.isFinished());

        // The tracker is already armed here. Every path that is not empty starts with begin and so
        // reaches its usual state, while the "fresh" one resets a tracker that has only begun.
        walk(tracker, start);
        tracker.reset();
        EXPECT_EQ(snapshot(tracker), (Snapshot{false, std::nullopt, Outcome::inProgress}));
        EXPECT_EQ(tracker.message(), std::nullopt);
        EXPECT_FALSE(tracker.isFinished());
    }
}

TEST(PostStopProcessingTracker, AnnouncesOnlyRealChangesAndWordsEachStep)
{
    PostStopProcessingTracker tracker;
    test::SignalCount armed(&tracker, &PostStopProcessingTracker::armedChanged);
    test::SignalCount steps(&tracker, &PostStopProcessingTracker::stepChanged);
    test::SignalCount outcomes(&tracker, &PostStopProcessingTracker::outcomeChanged);
    test::SignalCount finished(&tracker, &PostStopProcessingTracker::finishedChanged);

    tracker.begin();
    // The second call finds the state it would set, so it must not announce anything. All the
    // counts in this test are running totals.
    tracker.begin();
    EXPECT_EQ(armed.count(), 1);
    EXPECT_EQ(steps.count(), 1);
    // The outcome was in progress from the start, so begin does not change it.
    EXPECT_EQ(outcomes.count(), 0);

    tracker.applyInputStatus(InputStatus::processing);
    tracker.applyInputStatus(InputStatus::processing);
    EXPECT_EQ(steps.count(), 2);
    EXPECT_EQ(tracker.message(), u"Skriver ut lyden"_s);

    // The step passes making the note on its way to done.
    tracker.applyJobUpdate(note, u"generating"_s, JobStatus::completed);
    // Two more than before, for making the note and then done. The outcome and finished signals
    // come only once, for the final state.
    EXPECT_EQ(steps.count(), 4);
    EXPECT_EQ(outcomes.count(), 1);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(tracker.message(), u"Klar"_s);
    EXPECT_EQ(tracker.property("message").toString(), u"Klar"_s);

    tracker.reset();
    // Each of these goes back to its first value, from armed to not armed and from success to in
    // progress, which adds one signal to each total.
    EXPECT_EQ(armed.count(), 2);
    EXPECT_EQ(outcomes.count(), 2);
    EXPECT_EQ(finished.count(), 2);
    // Without a step message() is nullopt, but read as a property it gives an empty string.
    EXPECT_EQ(tracker.property("message").toString(), QString());

    // Listed in the order of allPostStopSteps, since the loop below compares the two by index.
    const std::array<std::pair<PostStopStep, QString>, 7> labels{{
        {PostStopStep::sendingTail, u"Lagrer"_s},
        {PostStopStep::preservedTail, u"Noe lyd ble ikke sendt \u2014 bevart lokalt"_s},
        {PostStopStep::transcribing, u"Skriver ut lyden"_s},
        {PostStopStep::makingNote, u"Lager notat"_s},
        {PostStopStep::done, u"Klar"_s},
        {PostStopStep::transcriptionFailed, u"Utskriften feilet"_s},
        {PostStopStep::noteFailed, u"Notatet feilet"_s},
    }};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(allPostStopSteps[i], labels[i].first);
        EXPECT_EQ(label(labels[i].first), labels[i].second);
    }
    // The fallback has the same text as the first step, sendingTail.
    EXPECT_EQ(postStopFallbackLabel(), u"Lagrer"_s);
}

TEST(PostStopProcessingTracker, PostRecordingBannerFollowsTheRoutine)
{
    using Banner = PostRecordingBanner;
    // Without a delivered routine the name is ignored, so both calls give the notes banner. With
    // one, the name is passed on, also when it is absent.
    EXPECT_EQ(PostStopProcessingTracker::postRecordingBanner(false, u"Styremøter"_s), Banner::notes());
    EXPECT_EQ(PostStopProcessingTracker::postRecordingBanner(false, std::nullopt), Banner::notes());
    EXPECT_EQ(PostStopProcessingTracker::postRecordingBanner(true, u"Styremøter"_s), Banner::routineDelivered(u"Styremøter"_s));
    EXPECT_EQ(PostStopProcessingTracker::postRecordingBanner(true, std::nullopt), Banner::routineDelivered(std::nullopt));
    // Shows that equality looks at both the kind of banner and the name. If it did not, the
    // comparisons above would prove little.
    EXPECT_NE(Banner::routineDelivered(std::nullopt), Banner::routineDelivered(u"Styremøter"_s));
    EXPECT_NE(Banner::routineDelivered(u"A"_s), Banner::routineDelivered(u"B"_s));
    EXPECT_NE(Banner::none(), Banner::notes());
}

} // namespace
