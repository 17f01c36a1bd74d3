#pragma once

#include <QString>

#include <optional>

namespace orvane {

enum class QueuedRecordingStatus {
    active,
    pendingFinalize,
    stoppedPreserved,
};

// The one place the status meets its stored text.
struct QueuedRecordingStatusText {
    static QString rawValue(QueuedRecordingStatus status);
    // A text outside the three has no value.
    static std::optional<QueuedRecordingStatus> fromRawValue(const QString& text);
};

} // namespace orvane
