#pragma once

#include "OrvaneClient/Routines/RoutineApplyResult.h"
#include "OrvaneClient/Wire/InputOrigin.h"
#include "OrvaneRecordingCore/Starters/StartedRoutineRecording.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <functional>

namespace orvane {

class DravikClient;
class RecordingCaptureStarting;

// Creates a session and its audio input, applies a routine to the session
// and starts capture. A routine that cannot be applied is only logged; a
// failed input creation or capture start deletes the session again.
class RoutineRecordingStarter {
public:
    using Log = std::function<void(const QString&)>;

    // What the owner of the start follows; each may be empty.
    struct Hooks {
        // The routine was applied, before the capture starts.
        std::function<void(const QString& sessionID, const QList<RoutineApplyResult>& results)> applied;
        // A failed start has moved its session to the trash.
        std::function<void(const QString& sessionID)> orphanDeleted;
    };

    RoutineRecordingStarter(DravikClient& client, RecordingCaptureStarting& capture, InputOrigin origin, Log log,
                            Hooks hooks = {});

    QCoro::Task<StartedRoutineRecording> start(QString routineID);

private:
    DravikClient& m_client;
    RecordingCaptureStarting& m_capture;
    InputOrigin m_origin;
    Log m_log;
    Hooks m_hooks;
};

} // namespace orvane
