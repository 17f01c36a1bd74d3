#pragma once

#include "OrvaneRecordingCore/Starters/ResumedRecording.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>

namespace orvane {

class DravikClient;
class RecordingCaptureStarting;

// Continues a paused or parked recording on the same input: the server
// resumes the input, then capture starts where the input stopped. When
// capture cannot start the input is paused again.
class ResumedRecordingStarter {
public:
    ResumedRecordingStarter(DravikClient& client, RecordingCaptureStarting& capture);

    // alreadyCapturedMs: audio already recorded on the input; 0 when unknown.
    QCoro::Task<ResumedRecording> resume(QString sessionID, QString inputID, std::int64_t alreadyCapturedMs);

private:
    DravikClient& m_client;
    RecordingCaptureStarting& m_capture;
};

} // namespace orvane
