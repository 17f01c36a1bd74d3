#pragma once

#include <QString>

namespace orvane {

// Recording durations as "mm:ss", or "h:mm:ss" from one hour on.
struct RecordingDurationFormatter {
    // Truncates toward zero; negative and non-finite values show as "00:00".
    static QString format(double seconds);
};

} // namespace orvane
