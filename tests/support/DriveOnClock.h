#pragma once

#include "OrvanePlatform/ManualClock.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <chrono>
#include <functional>
#include <memory>

namespace orvane::test {

// What a test adds to the turns of driveOnClock.
struct ClockTurns {
    // Runs once a turn, after what had arrived was let in.
    std::function<void()> eachTurn;
    // While it holds, the clock waits for the event it stands for (an ack, a
    // connection, a peer's answer), so that a drain or a wait never runs out
    // merely because a peer was slow.
    std::function<bool()> hold;
};

// Runs the task to its end on a manual clock: every turn lets in what has
// arrived and then moves the clock on by 100 ms; the real time between turns
// only paces the loop. Rethrows what the task threw; throws TaskTimedOut when
// it has not ended after 90 s of real time (a run that waits out a drain of
// minutes takes thousands of turns).
template <typename T>
T driveOnClock(ManualClock& clock, QCoro::Task<T> task, ClockTurns turns = {})
{
    using namespace std::chrono_literals;
    auto state = std::make_shared<detail::TaskState<T>>();
    auto driver = detail::drive<T>(std::move(task), state);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!state->done && elapsed.elapsed() < 90'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        waitUntil([&] { return state->done; }, 5ms);
        if (turns.eachTurn)
            turns.eachTurn();
        if (turns.hold)
            waitUntil([&] { return state->done || !turns.hold(); }, 10s);
        if (!state->done)
            clock.advance(100ms);
    }
    return detail::outcome(*state);
}

// Runs this thread's loop until the condition holds, moving the clock on by
// step whenever a short turn of the loop did not bring it about; false when
// 300 steps did not either.
inline bool stepUntil(ManualClock& clock, const std::function<bool()>& condition, std::chrono::milliseconds step)
{
    using namespace std::chrono_literals;
    for (int turn = 0; turn < 300; ++turn) {
        if (waitUntil(condition, 20ms))
            return true;
        clock.advance(step);
    }
    return condition();
}

} // namespace orvane::test
