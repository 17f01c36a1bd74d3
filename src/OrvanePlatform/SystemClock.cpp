/*
 * Reads the system's time sources through one now() and rings one-shot alarms when a source
 * reaches a deadline. arm() passes the clock itself to a TimerAlarm, which turns the time left
 * into a QTimer wait; each timeout reads the clock again and either waits for the rest or calls
 * the ring. The alarm holds its clock by reference, so that clock must outlive it.
 */
#include "OrvanePlatform/SystemClock.h"

#include <QTimer>

#include <algorithm>
#include <climits>
#include <time.h>

namespace orvane {

namespace {

Clock::duration readPosixClock(clockid_t id)
{
    timespec ts{};
    ::clock_gettime(id, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

class TimerAlarm final : public Clock::Alarm {
public:
    TimerAlarm(const Clock& clock, Clock::duration deadline, std::function<void()> ring)
        : m_clock(clock),
          m_deadline(deadline),
          m_ring(std::move(ring)),
          m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { check(); });
        schedule();
    }

    ~TimerAlarm() override
    {
        // The alarm is often destroyed from inside its own ring, that is
        // from inside the timer's timeout signal.
        m_timer->stop();
        // The connected lambda holds a bare pointer to this alarm, so it must be cut off before
        // the timer's delayed deletion.
        QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
        m_timer->deleteLater();
    }

private:
    void schedule()
    {
        using namespace std::chrono;
        // With 1.2 ms left the sum below is 2.199999 ms and truncates to 2; exactly 2 ms stays 2.
        const auto remaining = m_deadline - m_clock.now();
        // Round up so the timer never fires a little early and spins.
        auto ms = duration_cast<milliseconds>(remaining + milliseconds(1) - nanoseconds(1)).count();
        // A passed deadline gives 0 and still rings from the event loop. A wait beyond INT_MAX ms,
        // about 24.8 days, is cut short and check() arms the next part.
        ms = std::clamp<decltype(ms)>(ms, 0, INT_MAX);
        m_timer->start(int(ms));
    }

    void check()
    {
        if (m_clock.now() < m_deadline) {
            schedule();
            return;
        }
        // The ring may destroy this alarm, so the callable moves to the stack first and no member
        // is touched after the call.
        auto ring = std::move(m_ring);
        ring();
    }

    const Clock& m_clock;
    Clock::duration m_deadline;
    std::function<void()> m_ring;
    QTimer* m_timer;
};

} // namespace

SystemClock::SystemClock(Kind kind) : m_kind(kind) {}

SystemClock& SystemClock::wall()
{
    static SystemClock clock(Kind::wall);
    return clock;
}

SystemClock& SystemClock::uptime()
{
    static SystemClock clock(Kind::uptime);
    return clock;
}

SystemClock& SystemClock::continuous()
{
    static SystemClock clock(Kind::continuous);
    return clock;
}

Clock::duration SystemClock::now() const
{
    switch (m_kind) {
    case Kind::wall:
        return std::chrono::duration_cast<duration>(std::chrono::system_clock::now().time_since_epoch());
    case Kind::uptime:
        return readPosixClock(CLOCK_MONOTONIC);
    case Kind::continuous:
        return readPosixClock(CLOCK_BOOTTIME);
    }
    return {};
}

std::unique_ptr<Clock::Alarm> SystemClock::arm(duration deadline, std::function<void()> ring)
{
    return std::make_unique<TimerAlarm>(*this, deadline, std::move(ring));
}

QDateTime SystemClock::toDateTime(duration sinceUnixEpoch)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceUnixEpoch).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

} // namespace orvane
