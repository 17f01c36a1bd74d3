/*
 * Puts the recording tab together from setting objects built over the same user defaults, and
 * passes echo cancellation through to the debug settings. The setter only writes; the view hears
 * of a change through the signals connected in the constructor.
 */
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
    // placementEnabled is the pill's own state, so a change of the pill has to be told as a change
    // of placementEnabled.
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

} // namespace orvane
