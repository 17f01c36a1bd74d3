#pragma once

#include "OrvaneAudioCore/CaptureDiagnosticEvent.h"
#include "OrvaneAudioCore/CaptureLevelReading.h"
#include "OrvaneAudioCore/CaptureSourceHealth.h"
#include "OrvaneAudioCore/CaptureSourceMode.h"
#include "OrvaneAudioCore/FMP4AACEncoder.h"
#include "OrvanePlatform/Channel.h"

#include <QCoro/QCoroTask>

#include <vector>

namespace orvane {

// One capture pipeline while it runs. The coordinator holds it by shared
// pointer, so a capture is compared and released by identity. Each stream has
// one reader and finishes when the capture stops.
class RecordingCapturing {
public:
    virtual ~RecordingCapturing() = default;

    virtual Channel<FMP4AACEncoder::Segment> segments() const = 0;
    virtual Channel<CaptureLevelReading> levels() const = 0;
    virtual Channel<CaptureDiagnosticEvent> diagnostics() const = 0;
    virtual bool echoCancellationActive() const = 0;
    // What of the sources is gone for now; a capture that cannot tell says
    // nothing is.
    virtual CaptureSourceHealth sourceHealth() const { return {}; }

    // Throws; a second start fails.
    virtual void start() = 0;
    // Stops the sources and flushes the encoder; the streams finish. Throws.
    virtual QCoro::Task<void> stop() = 0;
    // Throws.
    virtual void setSourceMode(CaptureSourceMode mode) = 0;
    // The events buffered so far, in arrival order; empties the buffer.
    virtual std::vector<CaptureDiagnosticEvent> drainBufferedDiagnostics() = 0;

protected:
    RecordingCapturing() = default;
};

} // namespace orvane
