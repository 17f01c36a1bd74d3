#pragma once

#include "OrvaneClient/Wire/InputOrigin.h"
#include "OrvaneRecordingCore/Starters/StartedQuickRecording.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace orvane {

class DravikClient;
class RecordingCaptureStarting;

// Creates a session and its audio input and starts capture; a failure after
// the session exists deletes it again. One start per starter.
class QuickRecordingStarter {
public:
    // What a start adds; each may be empty.
    struct Steps {
        // Runs between the input's creation and the capture (a routine's
        // application); whatever it throws fails the start.
        std::function<QCoro::Task<void>(QString sessionID, QString inputID)> beforeCapture;
        // A failed start has moved its session to the trash.
        std::function<void(const QString& sessionID)> orphanDeleted;
    };

    QuickRecordingStarter(DravikClient& client, RecordingCaptureStarting& capture, InputOrigin origin);

    QCoro::Task<StartedQuickRecording> start(Steps steps = {});

private:
    DravikClient& m_client;
    RecordingCaptureStarting& m_capture;
    InputOrigin m_origin;
};

} // namespace orvane
