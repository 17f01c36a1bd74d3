/*
 * Converts capture modes to and from their raw strings and tells which sources a mode includes.
 * Parsing compares against rawValue, so the spellings live in one place.
 */
#include "OrvaneAudioCore/CaptureSourceMode.h"

namespace orvane {

QString rawValue(CaptureSourceMode mode)
{
    switch (mode) {
    case CaptureSourceMode::microphone:
        return QStringLiteral("microphone");
    case CaptureSourceMode::systemAudio:
        return QStringLiteral("systemAudio");
    case CaptureSourceMode::both:
        return QStringLiteral("both");
    }
    return {};
}

std::optional<CaptureSourceMode> captureSourceModeFromRawValue(const QString& raw)
{
    // A mode left out of allCaptureSourceModes would not be recognised here, even if rawValue had
    // a string for it.
    for (const CaptureSourceMode mode : allCaptureSourceModes) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

QString label(CaptureSourceMode mode)
{
    switch (mode) {
    case CaptureSourceMode::microphone:
        return QStringLiteral("Mic");
    case CaptureSourceMode::systemAudio:
        return QStringLiteral("System");
    case CaptureSourceMode::both:
        return QStringLiteral("Begge");
    }
    return {};
}

bool includesMicrophone(CaptureSourceMode mode)
{
    // Tested by exclusion, as in includesSystemAudio, so both passes either test.
    return mode != CaptureSourceMode::systemAudio;
}

bool includesSystemAudio(CaptureSourceMode mode)
{
    return mode != CaptureSourceMode::microphone;
}

} // namespace orvane
