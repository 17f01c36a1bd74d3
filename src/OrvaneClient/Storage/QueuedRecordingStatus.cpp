/*
 * Turns a recording's status into its stored text and back, with the switch in rawValue as the
 * single table for both directions.
 */
#include "OrvaneClient/Storage/QueuedRecordingStatus.h"

namespace orvane {

QString QueuedRecordingStatusText::rawValue(QueuedRecordingStatus status)
{
    switch (status) {
    case QueuedRecordingStatus::active:
        return QStringLiteral("active");
    case QueuedRecordingStatus::pendingFinalize:
        return QStringLiteral("pending_finalize");
    case QueuedRecordingStatus::stoppedPreserved:
        return QStringLiteral("stopped_preserved");
    }
    return {};
}

std::optional<QueuedRecordingStatus> QueuedRecordingStatusText::fromRawValue(const QString& text)
{
    // A new status must join this list too, or its stored text reads back as nullopt. The match is
    // exact, including case.
    for (const auto status :
         {QueuedRecordingStatus::active, QueuedRecordingStatus::pendingFinalize, QueuedRecordingStatus::stoppedPreserved}) {
        if (rawValue(status) == text)
            return status;
    }
    return std::nullopt;
}

} // namespace orvane
