#pragma once

#include "Tray/SwitchSetting.h"

#include <QString>

namespace orvane {

// Whether the floating pill shows during a recording, under
// "orvane.recordingPill.enabled"; on while the key is absent.
class RecordingPillSettings final : public SwitchSetting {
public:
    static const QString key;

    explicit RecordingPillSettings(UserDefaults& defaults, QObject* parent = nullptr);
};

} // namespace orvane
