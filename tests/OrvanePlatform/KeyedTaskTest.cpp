/*
 * Checks KeyedTask, which runs one piece of work at a time under a key. Starting another key
 * cancels the running work and begins the new one at once, while starting the same key changes
 * nothing. The work here is a sleep on a ManualClock, so advance() decides when it finishes, and a
 * Journal shared by the pieces of work records their tokens and endings.
 */
#include "OrvanePlatform/KeyedTask.h"
#include "OrvanePlatform/ManualClock.h"
#include "OrvanePlatform/Sleep.h"

#include "support/RunTask.h"

#include <QString>

#include <gtest/gtest.h>

#include <map>

using namespace orvane;
using namespace std::chrono_literals;

namespace {

enum class Ending { running, finished, cancelled };

// Records how each started piece of work ends, by name.
struct Journal {
    std::map<QString, Ending> endings;
    // Kept so that a test can see a cancellation as soon as it is requested, before the coroutine
    // has unwound.
    std::map<QString, CancellationToken> tokens;
    int started = 0;
};

// The clock and the journal are held by reference and must outlive the coroutine, while the token
// and the name live in its frame. The cancellation is recorded and then thrown on, so the task
// still ends as cancelled.
QCoro::Task<void> waitThenFinish(ManualClock& clock, Clock::duration duration, CancellationToken token, QString name,
                                 Journal& journal)
{
    journal.endings[name] = Ending::running;
    journal.tokens.insert_or_assign(name, token);
    ++journal.started;
    try {
        co_await sleep(clock, duration, token);
        journal.endings[name] = Ending::finished;
    } catch (const CancelledError&) {
        journal.endings[name] = Ending::cancelled;
        throw;
    }
}

KeyedTask<QString>::Work work(ManualClock& clock, Clock::duration duration, const QString& name, Journal& journal)
{
    // Not a coroutine itself: it hands its captures over as arguments, so the running coroutine
    // does not depend on this closure staying alive.
    return [&clock, duration, name, &journal](CancellationToken token) {
        return waitThenFinish(clock, duration, std::move(token), name, journal);
    };
}

} // namespace

TEST(KeyedTask, KeyChangeCancelsThePredecessorAndStartsTheNewWorkAtOnce)
{
    ManualClock clock;
    Journal journal;
    KeyedTask<QString> task;
    EXPECT_TRUE(task.start(QStringLiteral("a"), work(clock, 1h, QStringLiteral("first"), journal)));
    EXPECT_TRUE(task.start(QStringLiteral("b"), work(clock, 1h, QStringLiteral("second"), journal)));

    EXPECT_TRUE(journal.tokens.at(QStringLiteral("first")).isCancelled());
    EXPECT_EQ(journal.endings[QStringLiteral("second")], Ending::running);
    // The token is cancelled by the time start() returns, but the first coroutine may unwind
    // later, hence the wait.
    EXPECT_TRUE(orvane::test::waitUntil([&] { return journal.endings[QStringLiteral("first")] == Ending::cancelled; }));
    EXPECT_EQ(task.key(), QStringLiteral("b"));
    EXPECT_TRUE(task.isRunning());
    EXPECT_EQ(journal.endings[QStringLiteral("second")], Ending::running);

    // The second sleep began at time zero, so one hour is exactly its deadline and it finishes
    // inside advance().
    clock.advance(1h);
    EXPECT_EQ(journal.endings[QStringLiteral("second")], Ending::finished);
    EXPECT_FALSE(task.isRunning());
}

TEST(KeyedTask, SameKeyKeepsTheRunningTask)
{
    ManualClock clock;
    Journal journal;
    KeyedTask<QString> task;
    EXPECT_TRUE(task.start(QStringLiteral("a"), work(clock, 1h, QStringLiteral("first"), journal)));
    EXPECT_FALSE(task.start(QStringLiteral("a"), work(clock, 1h, QStringLiteral("second"), journal)));

    // The refused work was not even called, or it would have counted itself here.
    EXPECT_EQ(journal.started, 1);
    EXPECT_FALSE(journal.tokens.at(QStringLiteral("first")).isCancelled());
    clock.advance(1h);
    EXPECT_EQ(journal.endings[QStringLiteral("first")], Ending::finished);
}

TEST(KeyedTask, FinishedTaskForgetsItsKeySoTheSameKeyStartsAnew)
{
    ManualClock clock;
    Journal journal;
    KeyedTask<QString> task;
    task.start(QStringLiteral("a"), work(clock, 1s, QStringLiteral("first"), journal));
    clock.advance(1s);
    EXPECT_FALSE(task.isRunning());
    // The key must be gone, or the next start with "a" would be taken for a repeat and refused.
    EXPECT_FALSE(task.key().has_value());

    EXPECT_TRUE(task.start(QStringLiteral("a"), work(clock, 1s, QStringLiteral("second"), journal)));
    EXPECT_EQ(journal.started, 2);
}

TEST(KeyedTask, CancelAndDestructionCancelTheRunningTask)
{
    enum class Stop { cancel, destroy };
    for (const Stop stop : {Stop::cancel, Stop::destroy}) {
        SCOPED_TRACE(stop == Stop::cancel ? "cancel()" : "destructor");
        ManualClock clock;
        Journal journal;
        // On the heap so that it can be destroyed while the clock and the journal still live.
        auto task = std::make_unique<KeyedTask<QString>>();
        task->start(QStringLiteral("a"), work(clock, 1h, QStringLiteral("first"), journal));
        if (stop == Stop::cancel) {
            task->cancel();
            EXPECT_FALSE(task->isRunning());
        } else {
            task.reset();
        }
        // In the destructor case the coroutine writes to the journal although its KeyedTask may
        // already be gone.
        EXPECT_TRUE(orvane::test::waitUntil([&] { return journal.endings[QStringLiteral("first")] == Ending::cancelled; }));
    }
}
