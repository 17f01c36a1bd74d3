#pragma once

#include "OrvaneRecordingCore/Capture/RecordingCapturing.h"

#include <QString>

#include <memory>
#include <optional>

namespace orvane {

// A new, not yet started capture and the two texts the start logs about it.
struct PreparedCapture {
    std::shared_ptr<RecordingCapturing> capture;
    // None when the system's default input is used.
    std::optional<QString> micName;
    std::optional<QString> micDeviceDescription;

    friend bool operator==(const PreparedCapture&, const PreparedCapture&) = default;
};

} // namespace orvane
