/*
 * Runs a save once the rest has passed without another restart, which cancels the wait before it.
 */
#include "OrvaneAppCore/Stores/TitleRestTimer.h"

#include "OrvanePlatform/Sleep.h"

namespace orvane {

namespace {

// The frame holds its own copy of save, but the clock must outlive the wait.
QCoro::Task<void> waitThenSave(Clock* clock, std::function<void()> save, CancellationToken token)
{
    co_await sleep(*clock, TitleRestTimer::rest, token);
    if (!token.isCancelled())
        save();
}

} // namespace

void TitleRestTimer::restart(Clock& clock, const QString& sessionID, const QString& text, std::function<void()> save)
{
    m_wait.cancel();
    m_wait.start(sessionID + u'\n' + text,
                 [&clock, save = std::move(save)](CancellationToken token) { return waitThenSave(&clock, save, token); });
}

} // namespace orvane
