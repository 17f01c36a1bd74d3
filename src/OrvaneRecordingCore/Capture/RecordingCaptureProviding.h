#pragma once

#include "OrvaneAudioCore/CaptureSourceMode.h"
#include "OrvaneRecordingCore/Capture/PreparedCapture.h"

#include <QString>

#include <optional>

namespace orvane {

class RecordingCapturing;

// Builds the capture of each recording for the selected microphone and
// handles the choice of microphone.
class RecordingCaptureProviding {
public:
    virtual ~RecordingCaptureProviding() = default;

    // Never throws; the capture is not started.
    virtual PreparedCapture makeCapture(CaptureSourceMode sourceMode, bool echoCancellation) = 0;
    // None selects the system default. Returns the display name of the
    // microphone that will be used, or none.
    virtual std::optional<QString> selectMicrophone(const std::optional<QString>& uid) = 0;
    // Throws when the capture is not one this provider built.
    virtual void switchMicrophone(RecordingCapturing& capture) = 0;

protected:
    RecordingCaptureProviding() = default;
};

} // namespace orvane
