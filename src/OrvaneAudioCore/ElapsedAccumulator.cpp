/*
 * Sums wall-clock time tick by tick.
 */
#include "OrvaneAudioCore/ElapsedAccumulator.h"

namespace orvane {

ElapsedAccumulator::ElapsedAccumulator(double elapsed, QDateTime lastTickAt) : elapsed(elapsed), lastTickAt(std::move(lastTickAt))
{
}

void ElapsedAccumulator::tick(const QDateTime& now, bool running)
{
    if (running)
        elapsed += double(lastTickAt.msecsTo(now)) / 1000.0;
    // Moved while paused too; otherwise the next running tick would add the whole pause.
    lastTickAt = now;
}

} // namespace orvane
