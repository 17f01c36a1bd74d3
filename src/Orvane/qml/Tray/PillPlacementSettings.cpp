#include "Tray/PillPlacementSettings.h"

#include "OrvanePlatform/UserDefaults.h"

namespace orvane {

using namespace Qt::StringLiterals;

const QString PillPlacementSettings::key = u"orvane.recordingPill.placement"_s;

PillPlacementSettings::PillPlacementSettings(UserDefaults& defaults, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_placement(read(defaults))
{
    // Another writer of the key (the settings window, another view) moves
    // this copy too.
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString& changed) {
        if (changed != key)
            return;
        const PillPlacement stored = read(m_defaults);
        if (stored == m_placement)
            return;
        m_placement = stored;
        Q_EMIT placementChanged();
    });
}

PillPlacement PillPlacementSettings::read(const UserDefaults& defaults)
{
    return pillPlacementFromRawValue(defaults.stringValue(key).value_or(QString())).value_or(PillPlacement::top);
}

void PillPlacementSettings::setPlacement(PillPlacement placement)
{
    if (placement == m_placement)
        return;
    m_placement = placement;
    m_defaults.setValue(key, rawValue(placement));
    Q_EMIT placementChanged();
}

void PillPlacementSettings::setPlacementName(const QString& name)
{
    if (const std::optional<PillPlacement> placement = pillPlacementFromRawValue(name))
        setPlacement(*placement);
}

} // namespace orvane
