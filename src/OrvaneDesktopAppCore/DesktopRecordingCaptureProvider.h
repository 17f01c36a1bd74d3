#pragma once

#include "OrvaneDesktopAppCore/MicDeviceStore.h"
#include "OrvaneDesktopAudioCore/Capture/CaptureSession.h"
#include "OrvaneDesktopAudioCore/Devices/AudioInputDevice.h"
#include "OrvaneRecordingCore/Capture/RecordingCaptureProviding.h"

#include <memory>
#include <optional>

namespace orvane {

// Builds each recording's capture session for the microphone the store
// resolves, and carries a change of microphone to a running session.
// Main thread only; keeps no reference to the sessions it builds.
class DesktopRecordingCaptureProvider final : public RecordingCaptureProviding {
public:
    static constexpr int bitrate = 64000;
    static constexpr double sampleRate = 48000.0;
    static constexpr double silenceAfterSeconds = 30.0;
    static constexpr float silenceThreshold = 0.005f;

    // The dependencies reach every session built; the defaults are the
    // system clocks.
    explicit DesktopRecordingCaptureProvider(std::shared_ptr<MicDeviceStore> micDevices,
                                             CaptureSession::Dependencies dependencies = {});

    PreparedCapture makeCapture(CaptureSourceMode mode, bool echoCancellation) override;
    std::optional<QString> selectMicrophone(const std::optional<QString>& uid) override;
    // Throws CaptureSession::SessionError (notStarted) for a capture that is
    // not a capture session, and whatever the session's switch throws.
    void switchMicrophone(RecordingCapturing& capture) override;

    MicDeviceStore& micDevices() const { return *m_micDevices; }
    std::optional<AudioInputDevice> pendingMicSelection() const { return m_pendingMicSelection; }

private:
    std::shared_ptr<MicDeviceStore> m_micDevices;
    CaptureSession::Dependencies m_dependencies;
    std::optional<AudioInputDevice> m_pendingMicSelection;
};

} // namespace orvane
