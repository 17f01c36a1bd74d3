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

    // A job update moves the processing tracker, which may settle and end the
    // recording: one that names no session cannot be attributed and is
    // dropped; one naming another session than the live one is dropped.
    static bool jobUpdateBelongsToRecording(const std::optional<QString>& sessionID,
                                            const std::optional<QString>& activeSessionID);

    static QString ignoredAckLine(const QString& recordingID);
    static QString ignoredRejectionLine(const QString& recordingID);
    static QString ignoredJobUpdateLine(const std::optional<QString>& sessionID);
    static QString ignoredStatusLine(const QString& inputID);
};

} // namespace orvane
