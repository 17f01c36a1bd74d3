#pragma once

#include "OrvaneAudioCore/PillPlacement.h"
#include "Tray/FloatingWindowAbilities.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace orvane {

class UserDefaults;

// Where the floating recording pill sits: "notch", "top" or "bottom" under
// "orvane.recordingPill.placement"; an absent key or any other text (the
// match is exact) is top. A new value is stored only when it differs.
//
// The picker offers the top (below the panel) and the bottom. No desktop
// here reports a camera housing, and on a screen without one the notch puts
// the pill where the top does, so it is no choice of its own; a stored notch
// is kept and shows as the top.
//
// Where the window system does not let the application place the pill or
// keep it above other windows (Wayland), no placement takes effect: the
// picker offers none and says so instead, and the stored value is kept for
// a desktop where it does.
class PillPlacementSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(QString placement READ placementName WRITE setPlacementName NOTIFY placementChanged)
    // The picker's cards in order, each a map of "placement" and "label";
    // none where the placement cannot take effect.
    Q_PROPERTY(QVariantList choices READ offeredChoices CONSTANT)
    // Whether the chosen placement takes effect on this desktop.
    Q_PROPERTY(bool placementTakesEffect READ placementTakesEffect CONSTANT)
    // What the picker says where it does not: where the pill shows instead
    // and where the recording always shows; empty where it does.
    Q_PROPERTY(QString unavailableNote READ unavailableNote CONSTANT)
    // The card the stored placement marks.
    Q_PROPERTY(QString shownPlacement READ shownPlacementName NOTIFY placementChanged)

public:
    static const QString key;

    static std::vector<PillPlacement> offered();
    // Where the placement puts the pill on this desktop.
    static PillPlacement shown(PillPlacement placement);
    static QString label(PillPlacement placement);
    static QVariantList choices();
    // The note for a desktop that cannot place the pill or keep it above.
    static QString noteFor(FloatingWindowAbilities abilities);

    explicit PillPlacementSettings(UserDefaults& defaults, QObject* parent = nullptr);
    PillPlacementSettings(UserDefaults& defaults, FloatingWindowAbilities abilities, QObject* parent = nullptr);

    static PillPlacement read(const UserDefaults& defaults);

    PillPlacement placement() const { return m_placement; }
    void setPlacement(PillPlacement placement);
    QString placementName() const { return rawValue(m_placement); }
    // Texts other than the three raw values are ignored.
    void setPlacementName(const QString& name);
    QString shownPlacementName() const { return rawValue(shown(m_placement)); }
    bool placementTakesEffect() const { return m_abilities.placementTakesEffect(); }
    QVariantList offeredChoices() const;
    QString unavailableNote() const { return noteFor(m_abilities); }

Q_SIGNALS:
    void placementChanged();

private:
    UserDefaults& m_defaults;
    FloatingWindowAbilities m_abilities;
    PillPlacement m_placement;
};

} // namespace orvane
