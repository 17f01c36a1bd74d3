/*
 * Carries one change from the detector to its listener. The two factories fill the fields that
 * belong to each kind, so events are best built through them.
 */
#pragma once

#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingDetection.h"

#include <cstdint>

namespace orvane {

struct MeetingDetectorEvent {
    enum class Kind { started, stopped };

    Kind kind = Kind::started;
    // Set for started.
    MeetingDetection detection;
    // Set for both.
    std::int32_t pid = 0;
    QString bundleIdentifier;

    static MeetingDetectorEvent started(const MeetingDetection& detection)
    {
        return {Kind::started, detection, detection.pid, detection.bundleIdentifier};
    }
    static MeetingDetectorEvent stopped(std::int32_t pid, const QString& bundleIdentifier)
    {
        // The detection stays default-constructed; process id and identity are all a stopped event
        // carries.
        return {Kind::stopped, {}, pid, bundleIdentifier};
    }

    friend bool operator==(const MeetingDetectorEvent&, const MeetingDetectorEvent&) = default;
};

} // namespace orvane
