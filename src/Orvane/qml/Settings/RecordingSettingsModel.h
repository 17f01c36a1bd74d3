#pragma once

#include "Settings/MeetingDetectionSettings.h"
#include "Tray/PillPlacementSettings.h"
#include "Tray/RecordingPillSettings.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace orvane {

class DebugSettings;
class UserDefaults;

// The recording tab: meeting detection, the floating pill and its
// placement, and echo cancellation. It owns no preference: each switch
// writes the object the application follows, and the placement can be
// chosen only while the pill is shown.
class RecordingSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(orvane::SwitchSetting* meetingDetection READ meetingDetection CONSTANT)
    Q_PROPERTY(orvane::SwitchSetting* pill READ pill CONSTANT)
    Q_PROPERTY(PillPlacementSettings* placement READ placement CONSTANT)
    Q_PROPERTY(bool placementEnabled READ placementEnabled NOTIFY placementEnabledChanged)
    Q_PROPERTY(bool echoCancellation READ echoCancellation WRITE setEchoCancellation NOTIFY echoCancellationChanged)

public:
    RecordingSettingsModel(UserDefaults& defaults, DebugSettings& debug, QObject* parent = nullptr);
    ~RecordingSettingsModel() override;

    SwitchSetting* meetingDetection() const { return m_meetingDetection.get(); }
    SwitchSetting* pill() const { return m_pill.get(); }
    PillPlacementSettings* placement() const { return m_placement.get(); }
    bool placementEnabled() const;
    bool echoCancellation() const;
    void setEchoCancellation(bool value);

Q_SIGNALS:
    void placementEnabledChanged();
    void echoCancellationChanged();

private:
    DebugSettings& m_debug;
    std::unique_ptr<MeetingDetectionSettings> m_meetingDetection;
    std::unique_ptr<RecordingPillSettings> m_pill;
    std::unique_ptr<PillPlacementSettings> m_placement;
};

} // namespace orvane
