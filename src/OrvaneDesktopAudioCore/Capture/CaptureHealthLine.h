#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace orvane {

// The five-second health line of a capture source. A source counts as
// healthy when a buffer arrived at most 3.0 s ago.
struct CaptureHealthLine {
    static QString tag(const QString& name, std::optional<double> lastBufferAgeSeconds);
    static QString microphone(double secondsSinceInstall, std::int64_t tapBufferCount, bool engineRunning,
                              std::optional<double> lastBufferAgeSeconds);
    static QString systemTap(double secondsSinceInstall, std::int64_t bufferCount, bool streamActive,
                             std::optional<double> lastBufferAgeSeconds);
};

} // namespace orvane
