#pragma once

#include "OrvanePlatform/Clock.h"

#include <cstdint>
#include <map>
#include <memory>

namespace orvane {

// A clock for tests that moves only when told. advance() rings every alarm
// whose deadline it passes, synchronously and in deadline order, with now()
// set to that alarm's deadline while it rings; alarms armed while ringing
// that fall inside the advanced span ring in the same call. No wall time is
// involved, so a test states exactly when a sleeper wakes.
// Use it from one thread.
class ManualClock final : public Clock {
public:
    explicit ManualClock(duration start = {});
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    duration now() const override;
    [[nodiscard]] std::unique_ptr<Alarm> arm(duration deadline, std::function<void()> ring) override;

    void advance(duration by);
    // Moves to an absolute reading; a reading in the past is ignored, the
    // clock never runs backwards.
    void advanceTo(duration reading);

    // Alarms armed and not yet rung or disarmed; lets a test wait until a
    // sleeper has actually started waiting before it advances.
    std::size_t pendingAlarms() const;
    // The earliest pending deadline, or now() when none is pending.
    duration nextDeadline() const;

private:
    struct State;
    class ManualAlarm;
    std::shared_ptr<State> m_state;
};

} // namespace orvane
