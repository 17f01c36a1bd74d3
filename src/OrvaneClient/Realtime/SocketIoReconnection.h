#pragma once

#include "OrvanePlatform/Clock.h"

#include <functional>
#include <memory>

namespace orvane {

// The client's own reconnection after a lost transport: whether one is under
// way, which attempt comes next and the wait before it.
class SocketIoReconnection {
public:
    struct Attempt {
        int number;
        Clock::duration delay;
    };

    explicit SocketIoReconnection(Clock& clock) : m_clock(clock) {}

    bool underWay() const { return m_underWay; }
    // Marks a reconnection under way; true when none was before.
    bool begin();
    // Gives up the reconnection and its pending wait.
    void cancel();
    // The namespace is joined again: the next loss starts from the first attempt.
    void succeeded();
    // The number of the next attempt and the wait before it.
    Attempt next();
    void arm(Clock::duration delay, std::function<void()> ring);
    // Takes the rung alarm away.
    void disarm() { m_alarm.reset(); }

private:
    Clock& m_clock;
    bool m_underWay = false;
    int m_attempt = 0;
    std::unique_ptr<Clock::Alarm> m_alarm;
};

} // namespace orvane
