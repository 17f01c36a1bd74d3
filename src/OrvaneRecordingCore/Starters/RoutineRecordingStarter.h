#pragma once

#include "OrvaneClient/Wire/InputOrigin.h"
#include "OrvaneRecordingCore/Starters/StartedRoutineRecording.h"

#include <QCoro/QCoroTask>
#include <QString>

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

    RoutineRecordingStarter(DravikClient& client, RecordingCaptureStarting& capture, InputOrigin origin, Log log);

    QCoro::Task<StartedRoutineRecording> start(QString routineID);

private:
    DravikClient& m_client;
    RecordingCaptureStarting& m_capture;
    InputOrigin m_origin;
    Log m_log;
};

} // namespace orvane
