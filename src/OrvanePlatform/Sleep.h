#pragma once

#include "OrvanePlatform/CancellationToken.h"
#include "OrvanePlatform/Clock.h"

#include <QCoro/QCoroTask>

namespace orvane {

// Waits until the clock has moved on by the duration (or reached the
// deadline). Throws CancelledError when the token is cancelled before the
// sleep starts or while it waits; the waiting coroutine then resumes on its
// own thread on the next turn of the event loop, not inside cancel(). A sleep
// whose deadline has passed already ends without suspending.
// On a ManualClock it ends inside the advance() that passes the deadline; on a
// SystemClock it runs on a QTimer. The clock must outlive the sleep.
QCoro::Task<void> sleep(Clock& clock, Clock::duration duration, CancellationToken token = CancellationToken::none());
QCoro::Task<void> sleepUntil(Clock& clock, Clock::duration deadline, CancellationToken token = CancellationToken::none());

} // namespace orvane
