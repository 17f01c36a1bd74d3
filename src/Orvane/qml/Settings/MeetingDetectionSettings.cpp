#include "Settings/MeetingDetectionSettings.h"

namespace orvane {

using namespace Qt::StringLiterals;

const QString MeetingDetectionSettings::key = u"orvane.meetingDetection.enabled"_s;

MeetingDetectionSettings::MeetingDetectionSettings(UserDefaults& defaults, QObject* parent)
    : QObject(parent),
      m_enabled(defaults, key, false, this, [this] { Q_EMIT enabledChanged(); })
{
}

void MeetingDetectionSettings::setEnabled(bool enabled)
{
    m_enabled.set(enabled);
}

} // namespace orvane
