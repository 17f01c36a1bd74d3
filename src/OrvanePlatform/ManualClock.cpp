/*
 * Keeps pending alarms in a sorted map inside a shared State, which arm() fills and advanceTo()
 * empties from the front. Each ManualAlarm holds only a weak reference and its map key, so it can
 * disarm itself whether or not the clock still exists.
 */
#include "OrvanePlatform/ManualClock.h"

#include <algorithm>

namespace orvane {

struct ManualClock::State {
    duration now{};
    // Keyed by deadline, then by arming order, so alarms with equal
    // deadlines ring in the order they were armed.
    std::map<std::pair<duration, std::uint64_t>, std::function<void()>> alarms;
    std::uint64_t nextSequence = 0;
};

class ManualClock::ManualAlarm final : public Clock::Alarm {
public:
    using Key = std::pair<Clock::duration, std::uint64_t>;
    ManualAlarm(std::weak_ptr<State> state, Key key) : m_state(std::move(state)), m_key(key) {}

    ~ManualAlarm() override
    {
        if (auto state = m_state.lock())
            state->alarms.erase(m_key);
    }

private:
    std::weak_ptr<State> m_state;
    Key m_key;
};

ManualClock::ManualClock(duration start) : m_state(std::make_shared<State>())
{
    m_state->now = start;
}

ManualClock::~ManualClock() = default;

Clock::duration ManualClock::now() const
{
    return m_state->now;
}

std::unique_ptr<Clock::Alarm> ManualClock::arm(duration deadline, std::function<void()> ring)
{
    // The sequence number makes every key unique, so two alarms with the same deadline both get an
    // entry.
    const std::pair key{deadline, m_state->nextSequence++};
    m_state->alarms.emplace(key, std::move(ring));
    return std::make_unique<ManualAlarm>(std::weak_ptr<State>(m_state), key);
}

void ManualClock::advance(duration by)
{
    // A negative step counts as zero, which still rings alarms already due.
    advanceTo(m_state->now + std::max(by, duration::zero()));
}

void ManualClock::advanceTo(duration reading)
{
    // Keep the state alive even if a ringing sleeper destroys the clock's
    // last user mid-advance.
    const auto state = m_state;
    while (!state->alarms.empty() && state->alarms.begin()->first.first <= reading) {
        // Taken out of the map before it rings, so the callback may arm or disarm alarms, and
        // destroying its own handle then erases nothing.
        auto node = state->alarms.extract(state->alarms.begin());
        // An alarm armed for 3 when the clock reads 5 rings with now() still at 5.
        state->now = std::max(state->now, node.key().first);
        node.mapped()();
    }
    state->now = std::max(state->now, reading);
}

std::size_t ManualClock::pendingAlarms() const
{
    return m_state->alarms.size();
}

Clock::duration ManualClock::nextDeadline() const
{
    if (m_state->alarms.empty())
        return m_state->now;
    return m_state->alarms.begin()->first.first;
}

} // namespace orvane
