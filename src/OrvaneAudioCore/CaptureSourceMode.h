#pragma once

#include <QString>

#include <array>
#include <optional>

namespace orvane {

// Which sources a capture records.
enum class CaptureSourceMode { microphone, systemAudio, both };

inline constexpr std::array<CaptureSourceMode, 3> allCaptureSourceModes{CaptureSourceMode::microphone,
                                                                        CaptureSourceMode::systemAudio, CaptureSourceMode::both};

QString rawValue(CaptureSourceMode mode);
// Exact match only: "Both" is no mode.
std::optional<CaptureSourceMode> captureSourceModeFromRawValue(const QString& raw);
// The mode's name in log lines.
QString label(CaptureSourceMode mode);
bool includesMicrophone(CaptureSourceMode mode);
bool includesSystemAudio(CaptureSourceMode mode);

} // namespace orvane
