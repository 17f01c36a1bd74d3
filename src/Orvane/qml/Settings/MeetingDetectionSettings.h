#pragma once

#include "Tray/SwitchSetting.h"

#include <QString>

namespace orvane {

// Whether the application watches for meeting applications that start using
// the microphone, under "orvane.meetingDetection.enabled"; off until the user
// turns it on. The application model follows the key and starts or stops
// the detector; a change made elsewhere (the onboarding) shows here too.
class MeetingDetectionSettings final : public SwitchSetting {
public:
    static const QString key;

    explicit MeetingDetectionSettings(UserDefaults& defaults, QObject* parent = nullptr);
};

} // namespace orvane
