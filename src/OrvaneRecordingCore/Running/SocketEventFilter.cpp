#include "OrvaneRecordingCore/Running/SocketEventFilter.h"

namespace orvane {

bool SocketEventFilter::belongsToRecording(const std::optional<QString>& recordingID, const std::optional<QString>& activeInputID)
{
    if (!recordingID)
        return true;
    return activeInputID && *activeInputID == *recordingID;
}

bool SocketEventFilter::jobUpdateBelongsToRecording(const std::optional<QString>& sessionID,
                                                    const std::optional<QString>& activeSessionID)
{
    if (!sessionID)
        return false;
    return !activeSessionID || *activeSessionID == *sessionID;
}

QString SocketEventFilter::ignoredAckLine(const QString& recordingID)
{
    return QStringLiteral("ignoring ack for ") + recordingID + QStringLiteral(" — not the active recording");
}

QString SocketEventFilter::ignoredRejectionLine(const QString& recordingID)
{
    return QStringLiteral("ignoring rejection for ") + recordingID + QStringLiteral(" — not the active recording");
}

QString SocketEventFilter::ignoredJobUpdateLine(const std::optional<QString>& sessionID)
{
    if (!sessionID)
        return QStringLiteral("ignoring job_update without a session id — cannot tell it is this recording's");
    return QStringLiteral("ignoring job_update for session ") + *sessionID + QStringLiteral(" — not this recording's session");
}

QString SocketEventFilter::ignoredStatusLine(const QString& inputID)
{
    return QStringLiteral("ignoring status for ") + inputID + QStringLiteral(" — not the active recording");
}

} // namespace orvane
