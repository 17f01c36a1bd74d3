#pragma once

#include <QString>

#include <optional>

namespace orvane {

// Which pushed events belong to the live recording; the others are only
// logged.
struct SocketEventFilter {
    // Acks and segment rejections: one without a recording id is the live
    // recording's; one naming a recording needs that recording to be live.
    static bool belongsToRecording(const std::optional<QString>& recordingID, const std::optional<QString>& activeInputID);

    // Job updates: only one naming another session than the live one is
    // dropped.
    static bool jobUpdateBelongsToRecording(const std::optional<QString>& sessionID,
                                            const std::optional<QString>& activeSessionID);

    static QString ignoredAckLine(const QString& recordingID);
    static QString ignoredRejectionLine(const QString& recordingID);
    static QString ignoredJobUpdateLine(const QString& sessionID);
};

} // namespace orvane
