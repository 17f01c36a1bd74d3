#pragma once

#include "OrvaneClient/Wire/InputOrigin.h"
#include "OrvaneRecordingCore/Starters/StartedQuickRecording.h"

#include <QCoro/QCoroTask>

namespace orvane {

class DravikClient;
class RecordingCaptureStarting;

// Creates a session and its audio input and starts capture; a failure after
// the session exists deletes it again. One start per starter.
class QuickRecordingStarter {
public:
    QuickRecordingStarter(DravikClient& client, RecordingCaptureStarting& capture, InputOrigin origin);

    QCoro::Task<StartedQuickRecording> start();

private:
    DravikClient& m_client;
    RecordingCaptureStarting& m_capture;
    InputOrigin m_origin;
};

} // namespace orvane
