/*
 * Reads and writes the preferences straight through UserDefaults and keeps no copy of its own. A
 * write here comes back as the defaults' `changed` signal, which is also how a write made
 * elsewhere reaches the page. The launch-at-login object is merely passed on to QML.
 */
#include "Onboarding/PreferencesStepModel.h"

#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvanePlatform/UserDefaults.h"
#include "Tray/PillPlacementSettings.h"

namespace orvane {

using namespace Qt::StringLiterals;

const QString PreferencesStepModel::meetingDetectionKey = u"orvane.meetingDetection.enabled"_s;

// The defaults are held by reference and must outlive this object; the placement settings are a
// child and die with it.
PreferencesStepModel::PreferencesStepModel(UserDefaults& defaults, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_placement(new PillPlacementSettings(defaults, this))
{
    // The settings window writes the same key.
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == meetingDetectionKey)
            Q_EMIT meetingDetectionChanged();
    });
}

PreferencesStepModel::~PreferencesStepModel() = default;

bool PreferencesStepModel::meetingDetection() const
{
    // A key that was never set reads as false, so switching off an unset preference writes
    // nothing.
    return m_defaults.boolValue(meetingDetectionKey).value_or(false);
}

void PreferencesStepModel::setMeetingDetection(bool enabled)
{
    // The application model follows the key and starts or stops the detector.
    if (enabled != meetingDetection())
        m_defaults.setValue(meetingDetectionKey, enabled);
}

void PreferencesStepModel::setLaunchAtLogin(QObject* settings)
{
    if (settings == m_launchAtLogin)
        return;
    m_launchAtLogin = settings;
    Q_EMIT launchAtLoginChanged();
}

QString PreferencesStepModel::introText(bool placementTakesEffect)
{
    // `arg` replaces both %1 marks in this sentence with the same name, so one call is enough.
    if (!placementTakesEffect)
        return tr("Under opptak viser %1 en liten pille nederst i %1-vinduet.").arg(OrvaneBrand::displayName());
    return tr("Under opptak viser %1 en flytende pille over alle vinduer — velg hvor den skal ligge:")
        .arg(OrvaneBrand::displayName());
}

QString PreferencesStepModel::shownIntroText() const
{
    return introText(m_placement->placementTakesEffect());
}

QString PreferencesStepModel::launchAtLoginTitle()
{
    return tr("Start %1 ved innlogging").arg(OrvaneBrand::displayName());
}

} // namespace orvane
