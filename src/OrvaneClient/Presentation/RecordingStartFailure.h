#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvane {

// The error domains of the audio libraries a recording start runs through;
// the codes of each are the library's own.
struct AudioErrorDomain {
    // libpulse's PA_ERR_* codes.
    static QString soundServer();
    // libav*'s AVERROR codes.
    static QString ffmpeg();
    // WebRTC audio processing's error codes.
    static QString echoCanceller();
};

// The symbolic name of an audio error code of one of the domains above, for
// the codes a failed start is known to produce.
std::optional<QString> audioErrorName(const QString& errorDomain, qint64 code);

// "microphone access not granted (<status>) — likely cause of the audio init
// failure" when the microphone is not allowed and the mode records from it.
std::optional<QString> recordingStartFailureHint(const QString& micPermission, const QString& captureMode);

// The one log line of a recording that failed to start, with what tells a
// missing permission from a device or library fault. inputDevice is the
// chosen microphone's uid, none for the system default.
QString recordingStartFailureDiagnostic(const QString& errorDomain, qint64 errorCode, const QString& errorDescription,
                                        const QString& micPermission, const QString& screenPermission, const QString& captureMode,
                                        const std::optional<QString>& inputDevice);

} // namespace orvane
