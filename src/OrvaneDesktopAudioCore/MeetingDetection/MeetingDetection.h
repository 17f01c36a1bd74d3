#pragma once

#include "OrvaneDesktopAudioCore/MeetingDetection/KnownMeetingApp.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace orvane {

struct MeetingDetection {
    std::int32_t pid = 0;
    // The identity as found on the stream, not the table's prefix.
    QString bundleIdentifier;
    QString displayName;
    KnownMeetingApp app;
    QDateTime detectedAt;

    friend bool operator==(const MeetingDetection&, const MeetingDetection&) = default;
};

} // namespace orvane
