#include "OrvaneAudioCore/RecordingDurationFormatter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvane {

QString RecordingDurationFormatter::format(double seconds)
{
    // Beyond 64 bits there is nothing sensible to show; clamp rather than
    // convert out of range.
    constexpr double limit = 9.2e18;
    const std::int64_t s = std::isfinite(seconds) ? std::int64_t(std::clamp(std::trunc(seconds), -limit, limit)) : 0;
    const std::int64_t total = std::max<std::int64_t>(s, 0);
    const std::int64_t minutes = (total / 60) % 60;
    const std::int64_t secs = total % 60;
    if (s >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(total / 3600), static_cast<long long>(minutes),
                                 static_cast<long long>(secs));
    return QString::asprintf("%02lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(secs));
}

} // namespace orvane
