#include "OrvaneRecordingCore/Starters/ResumedRecordingStarter.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneRecordingCore/Capture/RecordingCaptureStarting.h"

#include <exception>

namespace orvane {

ResumedRecordingStarter::ResumedRecordingStarter(DravikClient& client, RecordingCaptureStarting& capture)
    : m_client(client),
      m_capture(capture)
{
}

QCoro::Task<ResumedRecording> ResumedRecordingStarter::resume(QString sessionID, QString inputID, std::int64_t alreadyCapturedMs)
{
    co_await m_client.resumeInput(inputID);

    std::exception_ptr failure;
    try {
        co_await m_capture.startCapture(sessionID, inputID, double(alreadyCapturedMs) / 1000.0);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The server would otherwise wait for audio that will not come.
        try {
            co_await m_client.pauseInput(inputID);
        } catch (...) {
            // The caller needs the error of the step that failed.
        }
        std::rethrow_exception(failure);
    }
    co_return ResumedRecording{sessionID, inputID};
}

} // namespace orvane
