/*
 * Joins the capture session to the interface the coordinator uses by forwarding each override to
 * the base class operation of the same name, adding no state or behaviour.
 */
#include "OrvaneDesktopAppCore/RecordingCaptureSession.h"

namespace orvane {

Channel<FMP4AACEncoder::Segment> RecordingCaptureSession::segments() const
{
    // The qualified name matters here and in the overrides below: a plain segments() would call
    // this override again without end.
    return CaptureSession::segments();
}

Channel<CaptureLevelReading> RecordingCaptureSession::levels() const
{
    return CaptureSession::levels();
}

Channel<CaptureDiagnosticEvent> RecordingCaptureSession::diagnostics() const
{
    return CaptureSession::diagnostics();
}

bool RecordingCaptureSession::echoCancellationActive() const
{
    return CaptureSession::echoCancellationActive();
}

CaptureSourceHealth RecordingCaptureSession::sourceHealth() const
{
    return CaptureSession::sourceHealth();
}

void RecordingCaptureSession::start()
{
    CaptureSession::start();
}

QCoro::Task<void> RecordingCaptureSession::stop()
{
    // Returns the base's task directly, so this function is not itself a coroutine.
    return CaptureSession::stop();
}

void RecordingCaptureSession::setSourceMode(CaptureSourceMode mode)
{
    CaptureSession::setSourceMode(mode);
}

std::vector<CaptureDiagnosticEvent> RecordingCaptureSession::drainBufferedDiagnostics()
{
    return CaptureSession::drainBufferedDiagnostics();
}

} // namespace orvane
