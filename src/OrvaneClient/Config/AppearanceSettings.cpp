/*
 * Keeps the chosen appearance in memory, in the user defaults and, through a callback, on screen.
 * The constructor only reads the stored text; applyCurrentAppearance must be called to put it into
 * effect at start. Later choices go through setAppearance, which does all of it. rawValue supplies
 * the stored text for both reading and writing, so changing its words would orphan stored choices.
 */
#include "OrvaneClient/Config/AppearanceSettings.h"

#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvanePlatform/UserDefaults.h"

#include <QCoreApplication>

namespace orvane {

QList<AppearanceSettings::Appearance> AppearanceSettings::allAppearances()
{
    return {Appearance::system, Appearance::light, Appearance::dark};
}

QString AppearanceSettings::rawValue(Appearance appearance)
{
    switch (appearance) {
    case Appearance::system:
        break;
    case Appearance::light:
        return QStringLiteral("light");
    case Appearance::dark:
        return QStringLiteral("dark");
    }
    return QStringLiteral("system");
}

QString AppearanceSettings::label(Appearance appearance)
{
    switch (appearance) {
    case Appearance::system:
        break;
    case Appearance::light:
        return QCoreApplication::translate("AppearanceSettings", "Lyst");
    case Appearance::dark:
        return QCoreApplication::translate("AppearanceSettings", "Mørkt");
    }
    return QCoreApplication::translate("AppearanceSettings", "System");
}

bool AppearanceSettings::showsDark(Appearance appearance, std::optional<quint32> desktopColorScheme)
{
    switch (appearance) {
    case Appearance::light:
        return false;
    case Appearance::dark:
        return true;
    case Appearance::system:
        break;
    }
    // An empty optional never equals 1, so a desktop that gives no answer counts as light.
    return desktopColorScheme == 1u;
}

AppearanceSettings::AppearanceSettings(UserDefaults& defaults, Applier applier, QObject* parent)
    : QObject(parent),
      m_defaults(&defaults),
      m_applier(std::move(applier))
{
    // A missing or unknown text matches neither comparison and leaves the member's default,
    // system.
    const QString stored = m_defaults->stringValue(key()).value_or(QString());
    if (stored == rawValue(Appearance::light))
        m_appearance = Appearance::light;
    else if (stored == rawValue(Appearance::dark))
        m_appearance = Appearance::dark;
}

QString AppearanceSettings::key() const
{
    return OrvaneBrand::bundleIdentifier() + QStringLiteral(".appearance");
}

void AppearanceSettings::setAppearance(Appearance appearance)
{
    // Compared before the assignment, which would otherwise hide the change.
    const bool changed = appearance != m_appearance;
    m_appearance = appearance;
    // Observers already read the new value from appearance(), but the user defaults still hold the
    // old one at this point.
    if (changed)
        Q_EMIT appearanceChanged();
    m_defaults->setValue(key(), rawValue(appearance));
    // Calling an empty std::function throws, and the applier is optional.
    if (m_applier)
        m_applier(appearance);
}

void AppearanceSettings::applyCurrentAppearance()
{
    if (m_applier)
        m_applier(m_appearance);
}

} // namespace orvane
