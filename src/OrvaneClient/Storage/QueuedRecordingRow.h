#pragma once

#include "OrvaneClient/Storage/QueuedRecordingStatus.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvane {

// One recording of the queue; updated_at stays inside the file.
struct QueuedRecordingRow {
    QString recordingID;
    QueuedRecordingStatus status = QueuedRecordingStatus::active;
    std::optional<QString> userNotes;
    std::optional<QDateTime> recoverableUntil;
    QDateTime createdAt;
    bool resumePending = false;

    friend bool operator==(const QueuedRecordingRow&, const QueuedRecordingRow&) = default;
};

} // namespace orvane
