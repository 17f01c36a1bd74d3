#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace orvane {

// Starts a stop from a place that cannot wait for its drain, such as a
// prompt that must disappear at once.
struct StopAction {
    using Operation = std::function<QCoro::Task<void>()>;

    // Runs hide now and the stop on a later turn of the event loop, so this
    // returns before the stop has begun.
    static void handle(const std::function<void()>& hide, Operation stop);
};

} // namespace orvane
