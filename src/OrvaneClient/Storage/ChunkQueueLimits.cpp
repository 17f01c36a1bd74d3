#include "OrvaneClient/Storage/ChunkQueueLimits.h"

namespace orvane {

bool ChunkQueueLimits::wouldExceed(std::int64_t current, std::int64_t adding, std::int64_t limit)
{
    // Wider arithmetic: a sum past the 64-bit range still exceeds the limit.
    return static_cast<__int128>(limit) < static_cast<__int128>(current) + adding;
}

QDateTime ChunkQueueLimits::recoverableUntil(const std::optional<QDateTime>& stored, const QDateTime& createdAt)
{
    return stored ? *stored : createdAt.addSecs(recoveryWindow.count());
}

bool ChunkQueueLimits::isExpired(const QDateTime& createdAt, const QDateTime& now)
{
    return now > createdAt.addSecs(maxAge.count());
}

} // namespace orvane
