#pragma once

#include "OrvanePlatform/Clock.h"

#include <QByteArray>

#include <functional>
#include <memory>

namespace orvane {

// The server's heartbeat as the Engine.IO open packet sets it: a transport
// that hears no ping within the interval plus the timeout is taken as lost.
class EngineIoHeartbeat {
public:
    explicit EngineIoHeartbeat(Clock& clock) : m_clock(clock) {}

    // Takes the interval and timeout from the open packet's JSON; the
    // server's defaults stand in for missing ones.
    void configure(const QByteArray& openJson);
    // (Re)starts the wait for the next ping; expired runs when it ends.
    void arm(std::function<void()> expired);
    void stop() { m_alarm.reset(); }

private:
    Clock& m_clock;
    Clock::duration m_interval{};
    Clock::duration m_timeout{};
    std::unique_ptr<Clock::Alarm> m_alarm;
};

} // namespace orvane
