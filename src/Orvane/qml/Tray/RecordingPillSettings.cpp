/*
 * Names the stored key for the pill's switch and passes it to SwitchSetting with a fallback of
 * true.
 */
#include "Tray/RecordingPillSettings.h"

namespace orvane {

using namespace Qt::StringLiterals;

const QString RecordingPillSettings::key = u"orvane.recordingPill.enabled"_s;

RecordingPillSettings::RecordingPillSettings(UserDefaults& defaults, QObject* parent)
    : SwitchSetting(defaults, key, true, parent)
{
}

} // namespace orvane
