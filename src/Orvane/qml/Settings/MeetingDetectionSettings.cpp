/*
 * Hands the SwitchSetting base its key and a default of off, and adds no behaviour of its own.
 */
#include "Settings/MeetingDetectionSettings.h"

namespace orvane {

using namespace Qt::StringLiterals;

const QString MeetingDetectionSettings::key = u"orvane.meetingDetection.enabled"_s;

MeetingDetectionSettings::MeetingDetectionSettings(UserDefaults& defaults, QObject* parent)
    : SwitchSetting(defaults, key, false, parent)
{
}

} // namespace orvane
