/*
 * Latches an expired flag through one alarm: setActive arms it on activation and drops it on
 * deactivation, its callback runs expire, and once expired no activation arms another.
 */
#include "OrvaneDesign/Controls/PlaceholderTimeout.h"

#include "OrvanePlatform/SystemClock.h"

namespace orvane {

namespace {
// Read only while a timeout is constructed, so replacing it leaves existing objects on the clock
// they already reference.
Clock* defaultClock = nullptr;
} // namespace

PlaceholderTimeout::PlaceholderTimeout(QObject* parent)
    : PlaceholderTimeout(defaultClock ? *defaultClock : SystemClock::continuous(), parent)
{
}

PlaceholderTimeout::PlaceholderTimeout(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

PlaceholderTimeout::~PlaceholderTimeout() = default;

void PlaceholderTimeout::setDefaultClock(Clock* clock)
{
    defaultClock = clock;
}

void PlaceholderTimeout::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (!active)
        m_wait.reset();
    else if (!m_expired)
        m_wait = m_clock.arm(m_clock.now() + waitingTime, [this] { expire(); });
    Q_EMIT activeChanged();
}

void PlaceholderTimeout::expire()
{
    m_wait.reset();
    if (m_expired)
        return;
    m_expired = true;
    Q_EMIT expiredChanged();
}

} // namespace orvane
