/*
 * Holds the validity check, stop flag and clocks that the parts of a recovery run consult. A
 * failed check sets the flag, which then stays set until clearStop(); neither begin() nor end()
 * resets it.
 */
#include "OrvaneRecordingCore/Recovery/RecoveryRun.h"

#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/Sleep.h"
#include "OrvanePlatform/SystemClock.h"

#include <chrono>

namespace orvane {

namespace {
std::function<bool()> alwaysValid()
{
    return [] { return true; };
}

// Cancellation only cuts the wait short and is not passed on, so callers must test their own
// conditions after each pause.
QCoro::Task<void> pauseOn(Clock& clock, Clock::duration duration)
{
    try {
        co_await sleep(clock, duration);
    } catch (const CancelledError&) {
    }
}
} // namespace

RecoveryRun::RecoveryRun(Clock& now, Clock& sleepClock, Log log)
    : m_now(now),
      m_sleepClock(sleepClock),
      m_log(std::move(log)),
      m_isStillValid(alwaysValid())
{
}

void RecoveryRun::begin(std::function<bool()> isStillValid)
{
    // An empty check counts as always valid, so m_isStillValid can be called without testing it.
    m_isStillValid = isStillValid ? std::move(isStillValid) : alwaysValid();
}

void RecoveryRun::end()
{
    m_isStillValid = alwaysValid();
}

bool RecoveryRun::stillValid(const QString& recordingID)
{
    if (m_isStillValid())
        return true;
    m_stopEarly = true;
    log(QStringLiteral("recovery aborted: active org changed mid-run (rec=") + recordingID + QStringLiteral(" left in place)"));
    return false;
}

void RecoveryRun::log(const QString& line) const
{
    if (m_log)
        m_log(line);
}

QDateTime RecoveryRun::wallNow() const
{
    return SystemClock::toDateTime(m_now.now());
}

QCoro::Task<void> RecoveryRun::pause(Clock::duration duration) const
{
    // The free coroutine holds only the clock, not this run, so the run may go away during the
    // wait.
    return pauseOn(m_sleepClock, duration);
}

Clock::duration RecoveryRun::seconds(double seconds)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

QString RecoveryRun::wholeSeconds(double seconds)
{
    // Cuts the fraction off instead of rounding: 2.9 gives "2".
    return QString::number(qint64(seconds));
}

} // namespace orvane
