#pragma once

#include "OrvaneAudioCore/PillPlacement.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class UserDefaults;

// Where the floating recording pill sits: "notch", "top" or "bottom" under
// "orvane.recordingPill.placement"; an absent key or any other text (the
// match is exact) is top. A new value is stored only when it differs.
class PillPlacementSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(QString placement READ placementName WRITE setPlacementName NOTIFY placementChanged)

public:
    static const QString key;

    explicit PillPlacementSettings(UserDefaults& defaults, QObject* parent = nullptr);

    static PillPlacement read(const UserDefaults& defaults);

    PillPlacement placement() const { return m_placement; }
    void setPlacement(PillPlacement placement);
    QString placementName() const { return rawValue(m_placement); }
    // Texts other than the three raw values are ignored.
    void setPlacementName(const QString& name);

Q_SIGNALS:
    void placementChanged();

private:
    UserDefaults& m_defaults;
    PillPlacement m_placement;
};

} // namespace orvane
