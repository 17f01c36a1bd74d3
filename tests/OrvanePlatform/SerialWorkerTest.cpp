/*
 * Checks SerialWorker, which runs jobs one after another on a thread of its own. run() returns a
 * task to await and runSync() blocks for the result, and both feed the same order of jobs. Results
 * and exceptions travel back to the caller, calls made on the worker's own thread run inline, and
 * the destructor lets queued jobs finish.
 */
#include "OrvanePlatform/SerialWorker.h"

#include "support/RunTask.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace orvane;

namespace {
// A type of its own shows that an exception keeps its type on the way between threads.
struct JobFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace

TEST(SerialWorker, RunsJobsOneAtATimeInSubmissionOrderOnItsThread)
{
    SerialWorker worker(QStringLiteral("ordered"));
    std::vector<int> order; // touched only by the worker thread
    std::vector<QCoro::Task<QThread*>> tasks;
    for (int i = 0; i < 200; ++i) {
        // Mixes the two ways to submit: at i = 3 the blocking call has to wait behind the queued
        // jobs 1 and 2.
        if (i % 3 == 0) {
            worker.runSync([&order, i] { order.push_back(i); });
            tasks.push_back(worker.run([] { return QThread::currentThread(); }));
        } else {
            // i is captured by value, since the loop may have moved on when the job runs.
            tasks.push_back(worker.run([&order, i] {
                order.push_back(i);
                return QThread::currentThread();
            }));
        }
    }
    for (auto& task : tasks)
        EXPECT_EQ(orvane::test::runTask(std::move(task)), worker.thread());

    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i)
        expected[std::size_t(i)] = i;
    // The copy is made on the worker thread, so it cannot overlap with a job that appends.
    EXPECT_EQ(worker.runSync([&order] { return order; }), expected);
}

TEST(SerialWorker, ResultAndExceptionReachTheAwaitingCoroutineOnItsThread)
{
    SerialWorker worker;
    QThread* const mainThread = QCoreApplication::instance()->thread();
    QThread* resumedOn = nullptr;
    const auto await = [&](bool fail) -> QCoro::Task<int> {
        const int value = co_await worker.run([fail] {
            if (fail)
                throw JobFailed("disk full");
            return 42;
        });
        // Runs after the await, so it records where the coroutine resumed.
        resumedOn = QThread::currentThread();
        co_return value;
    };
    EXPECT_EQ(orvane::test::runTask(await(false)), 42);
    EXPECT_EQ(resumedOn, mainThread);

    try {
        orvane::test::runTask(await(true));
        ADD_FAILURE() << "no exception";
    } catch (const JobFailed& error) {
        EXPECT_STREQ(error.what(), "disk full");
    }
    EXPECT_THROW(worker.runSync([]() -> int { throw JobFailed("blocking"); }), JobFailed);
}

TEST(SerialWorker, NestedCallsFromTheWorkerThreadRunInline)
{
    SerialWorker worker;
    const int value = worker.runSync([&worker] {
        QThread* const outer = QThread::currentThread();
        // Queued instead of run inline, this job would wait for the outer one, which is itself
        // waiting for it. The results give 2 * 10 + 1 = 21.
        const int inner = worker.runSync([&] {
            EXPECT_EQ(QThread::currentThread(), outer);
            return 2;
        });
        // run() from the worker finishes before it returns, so nothing
        // waits for the worker's own queue.
        auto nested = worker.run([] { return 3; });
        EXPECT_TRUE(nested.isReady());
        return inner * 10 + worker.runSync([] { return 1; });
    });
    EXPECT_EQ(value, 21);

    const auto viaRun = [&]() -> QCoro::Task<int> {
        co_return co_await worker.run([&worker] { return worker.runSync([] { return 5; }) + 1; });
    };
    EXPECT_EQ(orvane::test::runTask(viaRun()), 6);
}

TEST(SerialWorker, DestructionFinishesTheJobsAlreadyQueued)
{
    // Declared outside the block, as jobs may still append while the worker is being destroyed.
    std::vector<int> done;
    std::vector<QCoro::Task<void>> tasks;
    {
        SerialWorker worker;
        for (int i = 0; i < 20; ++i)
            tasks.push_back(worker.run([&done, i] { done.push_back(i); }));
    }
    EXPECT_EQ(done.size(), 20u);
    // The tasks can still be awaited after their worker is gone.
    for (auto& task : tasks)
        orvane::test::runTask(std::move(task));
}
