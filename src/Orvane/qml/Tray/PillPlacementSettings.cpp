/*
 * Keeps a typed copy of the pill's placement in step with one key in UserDefaults. A choice goes
 * to the copy, then the store, then out as placementChanged; a change made elsewhere comes back
 * through the store's signal. The desktop's abilities never alter the stored value, they only
 * decide whether the picker gets cards or a note.
 */
#include "Tray/PillPlacementSettings.h"

#include "OrvanePlatform/UserDefaults.h"

#include <QVariantMap>

namespace orvane {

using namespace Qt::StringLiterals;

const QString PillPlacementSettings::key = u"orvane.recordingPill.placement"_s;

PillPlacementSettings::PillPlacementSettings(UserDefaults& defaults, QObject* parent)
    : PillPlacementSettings(defaults, FloatingWindowAbilities::current(), parent)
{
}

// The store is held by reference and must outlive this object.
PillPlacementSettings::PillPlacementSettings(UserDefaults& defaults, FloatingWindowAbilities abilities, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_abilities(abilities),
      m_placement(read(defaults))
{
    // Another writer of the key (the settings window, another view) moves
    // this copy too.
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString& changed) {
        if (changed != key)
            return;
        const PillPlacement stored = read(m_defaults);
        // This also absorbs the echo of setPlacement, which has updated m_placement before the
        // store can signal.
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
    // The copy is set before the store is written; the other way round, the listener in the
    // constructor could see a difference and emit placementChanged a second time.
    m_placement = placement;
    m_defaults.setValue(key, rawValue(placement));
    Q_EMIT placementChanged();
}

void PillPlacementSettings::setPlacementName(const QString& name)
{
    if (const std::optional<PillPlacement> placement = pillPlacementFromRawValue(name))
        setPlacement(*placement);
}

std::vector<PillPlacement> PillPlacementSettings::offered()
{
    return {PillPlacement::top, PillPlacement::bottom};
}

PillPlacement PillPlacementSettings::shown(PillPlacement placement)
{
    // Maps for display only. With "notch" stored, placementName() still gives "notch" while
    // shownPlacementName() gives "top", so the top card is the one marked.
    return placement == PillPlacement::notch ? PillPlacement::top : placement;
}

QString PillPlacementSettings::label(PillPlacement placement)
{
    switch (placement) {
    case PillPlacement::notch:
        return u"Notch"_s;
    case PillPlacement::top:
        return u"Topp"_s;
    case PillPlacement::bottom:
        break;
    }
    return u"Bunn"_s;
}

QVariantList PillPlacementSettings::choices()
{
    QVariantList out;
    // Each map carries the raw value, the form setPlacementName parses, so a view can hand a
    // card's placement straight back.
    for (const PillPlacement placement : offered())
        out << QVariantMap{{u"placement"_s, rawValue(placement)}, {u"label"_s, label(placement)}};
    return out;
}

QVariantList PillPlacementSettings::offeredChoices() const
{
    return placementTakesEffect() ? choices() : QVariantList();
}

QString PillPlacementSettings::noteFor(FloatingWindowAbilities abilities)
{
    // The same test as in offeredChoices, so a desktop gets either the cards or the note, never
    // both.
    if (abilities.placementTakesEffect())
        return {};
    return tr("Dette skrivebordet (Wayland) bestemmer selv hvor vinduer havner, og lar ikke Orvane legge pillen "
              "over andre programmer. Pillen vises derfor nederst i Orvane-vinduet du har oppe. Opptaket vises "
              "alltid i banneret øverst i hovedvinduet, og i systemkurven der skrivebordet har en.");
}

} // namespace orvane
