#pragma once

#include "OrvaneDesktopAudioCore/Capture/CaptureSession.h"
#include "OrvaneRecordingCore/Capture/RecordingCapturing.h"

namespace orvane {

// The desktop capture session as the coordinator's capture: every
// requirement is the session's own operation, unchanged. A capture built
// this way can be recognised as a CaptureSession again.
class RecordingCaptureSession final : public CaptureSession, public RecordingCapturing {
public:
    using CaptureSession::CaptureSession;

    Channel<FMP4AACEncoder::Segment> segments() const override;
    Channel<CaptureLevelReading> levels() const override;
    Channel<CaptureDiagnosticEvent> diagnostics() const override;
    bool echoCancellationActive() const override;
    CaptureSourceHealth sourceHealth() const override;
    void start() override;
    QCoro::Task<void> stop() override;
    void setSourceMode(CaptureSourceMode mode) override;
    std::vector<CaptureDiagnosticEvent> drainBufferedDiagnostics() override;
};

} // namespace orvane
