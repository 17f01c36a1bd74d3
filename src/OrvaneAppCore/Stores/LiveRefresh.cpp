/*
 * Polls by refreshing, checking and sleeping in turn until the data settles, the time-out passes
 * or the token is cancelled. The loop takes its clock and sleep as functions, which runForView
 * binds to one clock.
 */
#include "OrvaneAppCore/Stores/LiveRefresh.h"

#include "OrvanePlatform/Sleep.h"

namespace orvane {

QCoro::Task<LiveRefresh::Outcome> LiveRefresh::run(Clock::duration interval, bool refreshFirst,
                                                   std::optional<Clock::duration> timeOut, Sleep sleep, Now now, Refresh refresh,
                                                   IsSettled isSettled, CancellationToken cancellation)
{
    const Clock::duration start = now();
    // Rounds down: 10.9 s counts as 10 s, and anything from 0 up to 1 s becomes 0, which expires
    // at the first check unless settled.
    const std::optional<std::chrono::seconds> wholeTimeOut =
        timeOut ? std::optional(std::chrono::floor<std::chrono::seconds>(*timeOut)) : std::nullopt;
    if (refreshFirst)
        co_await refresh();
    while (true) {
        if (isSettled())
            co_return Outcome::settled;
        // Tested only between sleeps, so the end can come late: with a 4 s interval, a 10 s limit
        // and instant refreshes, the checks at 0, 4 and 8 s pass and the one at 12 s expires.
        if (wholeTimeOut && now() - start >= *wholeTimeOut)
            co_return Outcome::expired;
        try {
            co_await sleep(interval);
        } catch (...) {
            co_return Outcome::cancelled;
        }
        // A sleep may also return normally after a cancellation; this stops another refresh for a
        // view that has gone.
        if (cancellation.isCancelled())
            co_return Outcome::cancelled;
        co_await refresh();
    }
}

QCoro::Task<LiveRefresh::Outcome> LiveRefresh::runForView(Clock& clock, bool refreshFirst, std::optional<Clock::duration> timeOut,
                                                          Refresh refresh, IsSettled isSettled, CancellationToken cancellation)
{
    // Deliberately no coroutine: made inside one, these closures over the
    // parameters corrupt the heap with g++ 12.
    Sleep sleepOnClock = [&clock, cancellation](Clock::duration duration) {
        return orvane::sleep(clock, duration, cancellation);
    };
    Now readClock = [&clock] { return clock.now(); };
    return run(viewInterval, refreshFirst, timeOut, std::move(sleepOnClock), std::move(readClock), std::move(refresh),
               std::move(isSettled), std::move(cancellation));
}

} // namespace orvane
