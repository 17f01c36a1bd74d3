#include "Settings/RecordingSettingsModel.h"

#include "Settings/MeetingDetectionSettings.h"
#include "Tray/PillPlacementSettings.h"
#include "Tray/RecordingPillSettings.h"

#include "OrvaneClient/Config/DebugSettings.h"

namespace orvane {

RecordingSettingsModel::RecordingSettingsModel(UserDefaults& defaults, DebugSettings& debug, QObject* parent)
    : QObject(parent),
      m_debug(debug),
      m_meetingDetection(std::make_unique<MeetingDetectionSettings>(defaults)),
      m_pill(std::make_unique<RecordingPillSettings>(defaults)),
      m_placement(std::make_unique<PillPlacementSettings>(defaults))
{
    connect(m_pill.get(), &RecordingPillSettings::enabledChanged, this, &RecordingSettingsModel::placementEnabledChanged);
    connect(&debug, &DebugSettings::echoCancellationEnabledChanged, this, &RecordingSettingsModel::echoCancellationChanged);
}

RecordingSettingsModel::~RecordingSettingsModel() = default;

bool RecordingSettingsModel::placementEnabled() const
{
    return m_pill->enabled();
}

bool RecordingSettingsModel::echoCancellation() const
{
    return m_debug.echoCancellationEnabled();
}

void RecordingSettingsModel::setEchoCancellation(bool value)
{
    m_debug.setEchoCancellationEnabled(value);
}

QString RecordingSettingsModel::echoCancellationHelp(bool on)
{
    if (on)
        return tr("På som standard. Fjerner ekko når du er på høyttaler (ekkokansellering på mikrofonen); på headset "
                  "gjør den lite, men skader ikke. Trer i kraft ved neste opptak.");
    return tr("Av nå, på som standard. Slått på fjerner den ekko når du er på høyttaler (ekkokansellering på "
              "mikrofonen); på headset gjør den lite, men skader ikke. Trer i kraft ved neste opptak.");
}

} // namespace orvane
