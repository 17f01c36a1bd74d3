/*
 * Decides by id whether a pushed event concerns the live recording, and words the log line for one
 * that does not. The functions keep no state. The two checks differ when no live id is known: the
 * first then refuses an event that names a recording, the second lets the update pass.
 */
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
    // With "s1" live, an update for "s2" is refused, while one without a session id passes.
    return !sessionID || !activeSessionID || *activeSessionID == *sessionID;
}

QString SocketEventFilter::ignoredAckLine(const QString& recordingID)
{
    return QStringLiteral("ignoring ack for ") + recordingID + QStringLiteral(" — not the active recording");
}

QString SocketEventFilter::ignoredRejectionLine(const QString& recordingID)
{
    return QStringLiteral("ignoring rejection for ") + recordingID + QStringLiteral(" — not the active recording");
}

QString SocketEventFilter::ignoredJobUpdateLine(const QString& sessionID)
{
    return QStringLiteral("ignoring job_update for session ") + sessionID + QStringLiteral(" — not this recording's session");
}

} // namespace orvane
