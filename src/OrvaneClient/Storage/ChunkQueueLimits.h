#pragma once

#include <QDateTime>

#include <chrono>
#include <cstdint>
#include <optional>

namespace orvane {

// The constants and small rules the queue's users share.
struct ChunkQueueLimits {
    static constexpr std::int64_t maxQueueBytes = 524'288'000;
    static constexpr std::chrono::seconds recoveryWindow{28'800};
    static constexpr std::chrono::seconds maxAge{604'800};

    static bool wouldExceed(std::int64_t current, std::int64_t adding, std::int64_t limit);
    // The end of a queued recording's recovery window when none is stored.
    static QDateTime recoverableUntil(const std::optional<QDateTime>& stored, const QDateTime& createdAt);
    static bool isExpired(const QDateTime& createdAt, const QDateTime& now);
};

} // namespace orvane
