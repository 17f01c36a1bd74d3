#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace orvane {

// A source of "now" that code takes by reference, so tests drive time by
// hand (ManualClock) while the application uses SystemClock. now() is the
// time since the clock's own epoch; readings from different clocks are not
// comparable with each other.
class Clock {
public:
    using duration = std::chrono::nanoseconds;

    virtual ~Clock() = default;

    virtual duration now() const = 0;

    // A pending wake-up; destroying it disarms it.
    class Alarm {
    public:
        virtual ~Alarm() = default;
    };

    // Calls ring once, on the calling thread, when now() has reached the
    // deadline. ring is never called from inside arm(): a deadline that has
    // passed already rings on the next turn of the event loop (SystemClock)
    // or the next advance (ManualClock).
    [[nodiscard]] virtual std::unique_ptr<Alarm> arm(duration deadline, std::function<void()> ring) = 0;

protected:
    Clock() = default;
    Clock(const Clock&) = default;
    Clock& operator=(const Clock&) = default;
};

} // namespace orvane
