#pragma once

#include "OrvanePlatform/CancellationToken.h"
#include "OrvanePlatform/Clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace orvane {

// Keeps a view up to date while the back-end may still change what it shows:
// re-fetches at a fixed interval until the data has settled, a time-out
// passes, or the view goes away (its cancellation token is cancelled).
struct LiveRefresh {
    enum class Outcome { settled, expired, cancelled };

    // The pause between two refreshes of the note views.
    static constexpr std::chrono::seconds viewInterval{4};

    // Waits for the duration; throws when the wait is cancelled.
    using Sleep = std::function<QCoro::Task<void>(Clock::duration)>;
    // A reading of the clock that measures the time-out.
    using Now = std::function<Clock::duration()>;
    // Re-fetches the view's data; its failures are its own business.
    using Refresh = std::function<QCoro::Task<void>()>;
    using IsSettled = std::function<bool()>;

    // Checks the condition before every sleep and after every refresh; looks
    // at the time-out, of which only whole seconds count, only while the
    // condition does not hold. No time-out polls until settled or cancelled.
    static QCoro::Task<Outcome> run(Clock::duration interval, bool refreshFirst, std::optional<Clock::duration> timeOut,
                                    Sleep sleep, Now now, Refresh refresh, IsSettled isSettled, CancellationToken cancellation);

    // The note views' poll: every viewInterval, sleeping and measuring on the
    // given clock (the application passes the continuous one), which must
    // outlive the poll.
    static QCoro::Task<Outcome> runForView(Clock& clock, bool refreshFirst, std::optional<Clock::duration> timeOut,
                                           Refresh refresh, IsSettled isSettled, CancellationToken cancellation);
};

} // namespace orvane
