#pragma once

#include "OrvanePlatform/CancelledError.h"
#include "OrvaneRecordingCore/Capture/RecordingCaptureStarting.h"

#include <memory>

namespace orvane {

class SessionPhase;

// One start of a recording while it waits: the phase it began in, whether
// the user cancelled it and whether its capture had begun by then.
struct PendingStart {
    std::shared_ptr<const SessionPhase> before;
    bool cancelled = false;
    bool captureBegun = false;
};

// The coordinator's capture start as a starter sees it: a start the user
// cancelled while it waited for the back-end never begins to capture, so
// the starter unwinds as from a failure (its new session deleted, a resumed
// input paused again) and nothing records unseen.
class CancellableCaptureStart final : public RecordingCaptureStarting {
public:
    CancellableCaptureStart(RecordingCaptureStarting& capture, std::shared_ptr<PendingStart> start)
        : m_capture(capture),
          m_start(std::move(start))
    {
    }

    using RecordingCaptureStarting::startCapture;

    QCoro::Task<void> startCapture(QString sessionID, QString inputID, double elapsedOffset) override
    {
        if (m_start->cancelled)
            throw CancelledError();
        m_start->captureBegun = true;
        co_await m_capture.startCapture(std::move(sessionID), std::move(inputID), elapsedOffset);
    }

private:
    RecordingCaptureStarting& m_capture;
    std::shared_ptr<PendingStart> m_start;
};

} // namespace orvane
