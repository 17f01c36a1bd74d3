/*
 * Turns one pushed input status into a decision and changes nothing itself: the result depends
 * only on the arguments, the current time included. Inactive recordings and repeats of the
 * previous status drop out first. After that, active and paused are weighed against the local
 * pause flag, while processing, transcribed and failed end the recording unless a local ending is
 * already under way.
 */
#include "OrvaneRecordingCore/Running/RemoteStatusAction.h"

namespace orvane {

RemoteStatusAction RemoteStatusAction::from(const InputStatus& status, const std::optional<InputStatus>& previous, bool isActive,
                                            bool isPaused, bool localTerminalInProgress,
                                            const std::optional<QDateTime>& lastLocalPauseChangeAt, const QDateTime& now,
                                            bool pauseEmitPending)
{
    if (!isActive)
        return none();
    if (previous && *previous == status)
        return none();
    bool withinEchoWindow = false;
    if (lastLocalPauseChangeAt) {
        // A local change stamped after now (the clock was set back) is no
        // reason to distrust the server.
        const qint64 sinceMs = lastLocalPauseChangeAt->msecsTo(now);
        // The upper bound is exclusive: a change 2999 ms old is inside the window, one 3000 ms old
        // is not.
        withinEchoWindow = sinceMs >= 0 && double(sinceMs) / 1000.0 < localPauseGraceWindow;
    }
    switch (status.kind()) {
    case InputStatus::active:
        if (!isPaused)
            return none();
        return withinEchoWindow || pauseEmitPending ? ignoreStaleEcho() : mirrorResume();
    case InputStatus::paused:
        if (isPaused)
            return none();
        // pauseEmitPending is not asked here, since it only casts doubt on a pushed active.
        return withinEchoWindow ? ignoreStaleEcho() : mirrorPause();
    case InputStatus::processing:
    case InputStatus::transcribed:
    case InputStatus::failed:
        return localTerminalInProgress ? none() : teardownLocally(status.rawValue());
    case InputStatus::completed:
    case InputStatus::cancelled:
    case InputStatus::purged:
    case InputStatus::unrecoverable:
    case InputStatus::unknown:
        return none();
    }
    return none();
}

} // namespace orvane
