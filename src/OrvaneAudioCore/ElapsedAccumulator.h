#pragma once

#include <QDateTime>

namespace orvane {

// The running time of a recording on the wall clock, counting only the
// spans that end in a running tick.
struct ElapsedAccumulator {
    double elapsed = 0;
    QDateTime lastTickAt;

    ElapsedAccumulator(double elapsed, QDateTime lastTickAt);

    // Not clamped: a wall clock that jumps backwards lowers elapsed.
    void tick(const QDateTime& now, bool running);

    friend bool operator==(const ElapsedAccumulator&, const ElapsedAccumulator&) = default;
};

} // namespace orvane
