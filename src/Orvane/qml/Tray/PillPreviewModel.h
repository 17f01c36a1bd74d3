#pragma once

#include "Tray/RecordingPillModel.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The live-looking pill of the placement preview: it counts up from the
// moment the preview was made, its dot wanders in two rhythms, it is never
// paused, and its buttons do nothing. It stands where this desktop puts the
// pill: a notch placement shows as the top, in the compact layout, as no
// screen here has a camera housing.
class PillPreviewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString placement READ placement WRITE setPlacement NOTIFY placementChanged)
    Q_PROPERTY(QString shownPlacement READ shownPlacement NOTIFY placementChanged)
    Q_PROPERTY(orvane::RecordingPillModel* pill READ pill CONSTANT)

public:
    // The demonstration level at a time in seconds.
    static double demoLevel(double time);

    explicit PillPreviewModel(QObject* parent = nullptr);

    QString placement() const { return m_placement; }
    void setPlacement(const QString& placement);
    QString shownPlacement() const;
    RecordingPillModel* pill() const { return m_pill; }

Q_SIGNALS:
    void placementChanged();

private:
    QString m_placement = QStringLiteral("top");
    QDateTime m_demoStartedAt;
    RecordingPillModel* m_pill = nullptr;
};

} // namespace orvane
