/*
 * Drives the title queue through scripted steps and checks that one save at most is in flight. A
 * scenario is a list of commits, answers and resets; the loop feeds them to the queue, remembers
 * the save sent last so that answers can refer to it, and checks the queue's state after every
 * step. While a save is in flight, a newer title waits, and the answer to the save either releases
 * it or settles the queue. A separate test covers generations, by which answers from before a
 * reset are told apart.
 */
#include "OrvaneAppCore/Stores/SessionTitleSaveQueue.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace orvane {
namespace {

using Kind = SessionTitleSaveQueue::Completion::Kind;

// One event together with the reaction it must cause; the helpers below fill in the fields that
// matter for their kind of step.
struct Step {
    enum class Op {
        // The user commits `text`.
        request,
        // The save sent last (or, with `text`, one with that title) ends.
        succeed,
        fail,
        // The queue is pointed at session "s2" whose title is `text`.
        reset,
    };
    Op op;
    QString text;
    // The title this step asks to send now, if any.
    std::optional<QString> sends;
    // Of succeed and fail.
    Kind answer = Kind::settled;
};

using Op = Step::Op;

Step request(QString title, std::optional<QString> sends)
{
    return {Op::request, std::move(title), std::move(sends)};
}
// An empty `other` stands for the title sent last; a different one makes the answer belong to a
// save the queue is not waiting for.
Step succeed(Kind answer, std::optional<QString> sends = std::nullopt, QString other = {})
{
    return {Op::succeed, std::move(other), std::move(sends), answer};
}
Step fail(Kind answer, std::optional<QString> sends = std::nullopt)
{
    return {Op::fail, {}, std::move(sends), answer};
}
Step reset(QString persisted)
{
    return {Op::reset, std::move(persisted), std::nullopt};
}

// "Blåbær" with å precomposed and as a plus a combining ring.
const QString composed = u"Bl\u00E5b\u00E6r"_s;
// Differs from the composed form in code units, seven against six, so a plain QString comparison
// calls them unequal although they read the same. The escape takes exactly four hex digits, so the
// b after it is a letter of the word.
const QString decomposed = u"Bla\u030Ab\u00E6r"_s;

TEST(SessionTitleSaveQueue, SavesTitlesOneAtATime)
{
    struct Scenario {
        const char* name;
        QString persisted;
        std::vector<Step> steps;
        QString persistedAfter;
    };
    // In "typing fast", B is sent at once, C waits and is replaced by D, and the success of B
    // sends D; C never leaves. Committing B again while B is in flight drops the waiting C, so
    // nothing follows its success. In the scenarios with two normal forms, the spelling already
    // held or sent is the one that stays.
    const std::vector<Scenario> scenarios{
        {"a title the server holds", u"A"_s, {request(u"A"_s, std::nullopt)}, u"A"_s},
        {"typing fast",
         u"A"_s,
         {request(u"B"_s, u"B"_s), request(u"C"_s, std::nullopt), request(u"D"_s, std::nullopt), succeed(Kind::next, u"D"_s),
          succeed(Kind::settled)},
         u"D"_s},
        {"typing back the title in flight",
         u"A"_s,
         {request(u"B"_s, u"B"_s), request(u"C"_s, std::nullopt), request(u"B"_s, std::nullopt), succeed(Kind::settled)},
         u"B"_s},
        {"a failing save, then the title the server holds",
         u"A"_s,
         {request(u"B"_s, u"B"_s), request(u"A"_s, std::nullopt), fail(Kind::settled)},
         u"A"_s},
        {"a failing save, then the newest title",
         u"A"_s,
         {request(u"B"_s, u"B"_s), request(u"C"_s, std::nullopt), fail(Kind::next, u"C"_s), succeed(Kind::settled)},
         u"C"_s},
        {"a failing save is sent again when committed again",
         u"A"_s,
         {request(u"B"_s, u"B"_s), fail(Kind::settled), request(u"B"_s, u"B"_s), succeed(Kind::settled)},
         u"B"_s},
        {"an answer after pointing at another session",
         u"A"_s,
         {request(u"B"_s, u"B"_s), reset(u"X"_s), succeed(Kind::ignored)},
         u"X"_s},
        {"an answer for another title",
         u"A"_s,
         {request(u"B"_s, u"B"_s), succeed(Kind::ignored, std::nullopt, u"C"_s), succeed(Kind::settled)},
         u"B"_s},
        {"the held title in another normal form", composed, {request(decomposed, std::nullopt)}, composed},
        {"the title in flight in another normal form",
         u"A"_s,
         {request(composed, composed), request(u"C"_s, std::nullopt), request(decomposed, std::nullopt), succeed(Kind::settled)},
         composed},
        {"the saved title queued in another normal form after a failure",
         composed,
         {request(u"B"_s, u"B"_s), request(decomposed, std::nullopt), fail(Kind::settled)},
         composed},
    };

    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        SessionTitleSaveQueue queue(u"s1"_s, scenario.persisted);
        // Not cleared by a reset, so a later step can deliver the answer to a save from before it.
        std::optional<SessionTitleSaveQueue::Submission> sent;
        // The test's own record of whether a save is under way, worked out from the steps and
        // compared with the queue.
        bool awaiting = false;
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            const Step& step = scenario.steps[i];
            switch (step.op) {
            case Op::request: {
                const auto submission = queue.request(step.text);
                // Fatal on purpose: after it, a submission guarantees that `step.sends` can be
                // dereferenced.
                ASSERT_EQ(submission.has_value(), step.sends.has_value());
                if (submission) {
                    EXPECT_EQ(submission->title, *step.sends);
                    EXPECT_EQ(submission->generation, queue.generation);
                    sent = submission;
                }
                break;
            }
            case Op::succeed:
            case Op::fail: {
                ASSERT_TRUE(sent);
                auto reported = *sent;
                if (!step.text.isEmpty())
                    reported.title = step.text;
                // A copy to compare with, since an ignored answer must leave the queue exactly as
                // it was.
                const auto before = queue;
                const auto completion = step.op == Op::succeed ? queue.succeeded(reported) : queue.failed(reported);
                EXPECT_EQ(completion.kind, step.answer);
                if (completion.kind == Kind::ignored) {
                    EXPECT_EQ(queue, before);
                }
                ASSERT_EQ(completion.submission.has_value(), step.sends.has_value());
                if (completion.submission) {
                    EXPECT_EQ(completion.submission->title, *step.sends);
                    // The follow-up save counts as in flight as soon as the answer is handled,
                    // before the caller has sent it.
                    EXPECT_EQ(queue.inFlight, completion.submission);
                    sent = completion.submission;
                }
                break;
            }
            case Op::reset:
                queue.reset(u"s2"_s, step.text);
                break;
            }
            // In flight from a save asked for until the answer that settles it.
            if (step.answer != Kind::ignored)
                awaiting = step.sends.has_value() || (step.op == Op::request && awaiting);
            // A commit that sends nothing leaves `awaiting` as it was, a reset clears it, and an
            // ignored answer does not touch it.
            EXPECT_EQ(queue.hasInFlightSave(), awaiting);
            // A title waits just behind a save in flight; one left without such a save would have
            // no answer to release it.
            EXPECT_TRUE(queue.inFlight || !queue.queuedTitle);
        }
        EXPECT_EQ(queue.persistedTitle, scenario.persistedAfter);
        EXPECT_FALSE(queue.hasInFlightSave());
    }
}

TEST(SessionTitleSaveQueue, ResetStartsANewGenerationAndForgetsTheSave)
{
    SessionTitleSaveQueue queue(u"s1"_s, u"A"_s);
    const auto first = queue.request(u"B"_s);
    // Waits behind B, so the reset has both a save in flight and a queued title to forget.
    queue.request(u"C"_s);

    // Same session and same title as before: even then a new generation has to begin.
    queue.reset(u"s1"_s, u"A"_s);

    EXPECT_EQ(queue.generation, 1);
    EXPECT_FALSE(queue.hasInFlightSave());
    EXPECT_FALSE(queue.queuedTitle);
    EXPECT_EQ(queue.succeeded(*first).kind, Kind::ignored);
    const auto second = queue.request(u"B"_s);
    ASSERT_TRUE(second);
    // Equal to the first submission in session and title, so the generation is what separates the
    // two.
    EXPECT_EQ(*second, (SessionTitleSaveQueue::Submission{u"s1"_s, u"B"_s, 1}));
    // The same title of the previous generation is another save.
    EXPECT_EQ(queue.succeeded(*first).kind, Kind::ignored);
    // The late answer before this did not use up the new save, which can still be settled by its
    // own.
    EXPECT_EQ(queue.succeeded(*second).kind, Kind::settled);
}

} // namespace
} // namespace orvane
