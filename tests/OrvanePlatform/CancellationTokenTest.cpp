/*
 * Checks the contract of CancellationToken: copies share one state, cancelling is final and runs a
 * callback once, and a dropped registration withdraws its callback. Plain callbacks run inside
 * cancel(), or inside onCancel() if the token is already cancelled. Callbacks with a context
 * object arrive later on that object's thread.
 */
#include "OrvanePlatform/CancellationToken.h"
#include "OrvanePlatform/CancelledError.h"

#include "support/RunTask.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace orvane;

TEST(CancellationToken, CopiesShareOneState)
{
    CancellationToken token;
    const CancellationToken copy = token;
    EXPECT_FALSE(token.isCancelled());
    // cancel() is const, so a holder of a const copy can cancel for the others.
    copy.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_THROW(token.throwIfCancelled(), CancelledError);
    EXPECT_EQ(token, copy);
    EXPECT_NE(token, CancellationToken());
}

TEST(CancellationToken, NoneCanNeverBeCancelled)
{
    const CancellationToken none = CancellationToken::none();
    bool called = false;
    auto registration = none.onCancel([&] { called = true; });
    none.cancel();
    EXPECT_FALSE(none.canBeCancelled());
    EXPECT_FALSE(none.isCancelled());
    EXPECT_FALSE(called);
    EXPECT_NO_THROW(none.throwIfCancelled());
}

TEST(CancellationToken, CallbackRunsOnceAndAtOnceWhenRegisteredLate)
{
    CancellationToken token;
    int calls = 0;
    // The registration is held in a variable, as letting go of it withdraws the callback.
    auto registration = token.onCancel([&] { ++calls; });
    token.cancel();
    token.cancel();
    EXPECT_EQ(calls, 1);

    int lateCalls = 0;
    // The token is already cancelled, so the callback runs before onCancel() returns.
    auto late = token.onCancel([&] { ++lateCalls; });
    EXPECT_EQ(lateCalls, 1);
}

TEST(CancellationToken, DroppedRegistrationIsNotCalled)
{
    CancellationToken token;
    bool called = false;
    auto registration = token.onCancel([&] { called = true; });
    registration.reset();
    token.cancel();
    EXPECT_FALSE(called);
}

// The context form is what wakes a waiting coroutine: it must arrive on the
// context's thread and never run inside cancel(), whichever thread cancels.
TEST(CancellationToken, ContextCallbackArrivesOnTheContextThreadAfterCancel)
{
    enum class From { sameThread, otherThread };
    for (const From from : {From::sameThread, From::otherThread}) {
        SCOPED_TRACE(from == From::sameThread ? "same thread" : "other thread");
        CancellationToken token;
        // Belongs to the thread that runs the test, which the last check expects to be the
        // application's main thread.
        QObject context;
        std::atomic<bool> called = false;
        QThread* calledOn = nullptr;
        auto registration = token.onCancel(&context, [&] {
            // Written before the atomic flag is set, so whoever sees the flag as true also sees
            // the thread.
            calledOn = QThread::currentThread();
            called = true;
        });
        if (from == From::sameThread)
            token.cancel();
        else
            std::thread([token] { token.cancel(); }).join();
        // cancel() has returned in both variants, the other thread having been joined, so a true
        // flag here would mean a direct call.
        EXPECT_FALSE(called) << "ran inside cancel()";
        EXPECT_TRUE(orvane::test::waitUntil([&] { return called.load(); }));
        EXPECT_EQ(calledOn, QCoreApplication::instance()->thread());
    }
}
