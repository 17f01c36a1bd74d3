#pragma once

#include "OrvanePlatform/Clock.h"

#include <QDateTime>

namespace orvane {

// The real clocks:
//  - wall: time since the Unix epoch (system_clock); it jumps when the user
//    or NTP sets the time.
//  - uptime: CLOCK_MONOTONIC; stands still while the machine sleeps.
//  - continuous: CLOCK_BOOTTIME; keeps counting while the machine sleeps.
// Alarms run on a QTimer in the arming thread and re-check now() when it
// fires, because QTimer follows the monotonic clock and the wall and
// continuous clocks drift away from it across a time change or a suspend.
class SystemClock final : public Clock {
public:
    enum class Kind { wall, uptime, continuous };

    explicit SystemClock(Kind kind);

    static SystemClock& wall();
    static SystemClock& uptime();
    static SystemClock& continuous();

    Kind kind() const { return m_kind; }

    duration now() const override;
    [[nodiscard]] std::unique_ptr<Alarm> arm(duration deadline, std::function<void()> ring) override;

    // A wall reading as a UTC date and time, to the millisecond.
    static QDateTime toDateTime(duration sinceUnixEpoch);

private:
    Kind m_kind;
};

} // namespace orvane
