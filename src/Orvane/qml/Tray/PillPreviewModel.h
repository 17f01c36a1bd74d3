#pragma once

#include "Tray/RecordingPillModel.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The live-looking pill of the placement preview: it counts up from the
// moment the preview was made, its dot wanders in two rhythms, it is never
// paused, and its buttons do nothing. In the notch placement it takes the
// notch layout around the drawn camera housing.
class PillPreviewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString placement READ placement WRITE setPlacement NOTIFY placementChanged)
    Q_PROPERTY(orvane::RecordingPillModel* pill READ pill CONSTANT)

public:
    // The drawn housing is 96 wide; the pill keeps 16 more free, as the
    // floating panel does around a real one.
    static constexpr NotchPillSpec demoNotch{112, 26};

    // The demonstration level at a time in seconds.
    static double demoLevel(double time);

    explicit PillPreviewModel(QObject* parent = nullptr);

    QString placement() const { return m_placement; }
    void setPlacement(const QString& placement);
    RecordingPillModel* pill() const { return m_pill; }

Q_SIGNALS:
    void placementChanged();

private:
    QString m_placement = QStringLiteral("top");
    QDateTime m_demoStartedAt;
    RecordingPillModel* m_pill = nullptr;
};

} // namespace orvane
