/*
 * Resolves the chosen microphone through the device store and hands its numeric id to capture
 * sessions. A new recording resolves the device as its session is built. A running one is changed
 * in two steps: selectMicrophone stores the choice and keeps the resolved device, then
 * switchMicrophone passes that device to the session.
 */
#include "OrvaneDesktopAppCore/DesktopRecordingCaptureProvider.h"

#include "OrvaneDesktopAppCore/RecordingCaptureSession.h"

namespace orvane {

DesktopRecordingCaptureProvider::DesktopRecordingCaptureProvider(std::shared_ptr<MicDeviceStore> micDevices,
                                                                 CaptureSession::Dependencies dependencies)
    : m_micDevices(std::move(micDevices)),
      m_dependencies(std::move(dependencies))
{
}

PreparedCapture DesktopRecordingCaptureProvider::makeCapture(CaptureSourceMode mode, bool echoCancellation)
{
    const std::optional<AudioInputDevice> device = m_micDevices->resolveForRecording();
    // No id means the system default input.
    const std::optional<std::uint32_t> deviceID = device ? std::optional<std::uint32_t>(device->id) : std::nullopt;
    // No route monitor given: the session builds its own.
    auto session = std::make_shared<RecordingCaptureSession>(bitrate, mode, nullptr, deviceID, echoCancellation, sampleRate,
                                                             silenceAfterSeconds, silenceThreshold, m_dependencies);
    PreparedCapture prepared;
    prepared.capture = std::move(session);
    if (device) {
        prepared.micName = device->name;
        prepared.micDeviceDescription = QString::number(device->id);
    }
    return prepared;
}

std::optional<QString> DesktopRecordingCaptureProvider::selectMicrophone(const std::optional<QString>& uid)
{
    m_micDevices->setSelectedUID(uid);
    // Resolved after the choice is stored, since the store resolves from its own selection.
    m_pendingMicSelection = m_micDevices->resolveForRecording();
    if (!m_pendingMicSelection)
        return std::nullopt;
    return m_pendingMicSelection->name;
}

void DesktopRecordingCaptureProvider::switchMicrophone(RecordingCapturing& capture)
{
    // Casts across from the capture interface to the session class; this works because
    // RecordingCaptureSession derives from both.
    auto* session = dynamic_cast<CaptureSession*>(&capture);
    if (!session)
        throw CaptureSession::SessionError(CaptureSession::SessionError::Kind::notStarted);
    // Uses what selectMicrophone last resolved and does not resolve again, so that call must come
    // first.
    session->switchMicrophone(m_pendingMicSelection ? std::optional<std::uint32_t>(m_pendingMicSelection->id) : std::nullopt);
}

} // namespace orvane
