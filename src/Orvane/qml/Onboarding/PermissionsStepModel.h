#pragma once

#include "OrvaneClient/Presentation/StatusBadge.h"
#include "OrvaneDesktopPermissions/PermissionManager.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The introduction's permissions page: a card for the microphone and one
// for the computer's own sound, each with its status pill, what to do when
// the sound server lacks it, and the button that looks again.
class PermissionsStepModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the onboarding window")
    Q_PROPERTY(QVariantMap microphoneBadge READ microphoneBadge NOTIFY changed)
    Q_PROPERTY(QString microphoneHelp READ microphoneHelp NOTIFY changed)
    Q_PROPERTY(QString microphoneAction READ microphoneAction NOTIFY changed)
    Q_PROPERTY(QVariantMap screenBadge READ screenBadge NOTIFY changed)
    Q_PROPERTY(QString screenHelp READ screenHelp NOTIFY changed)
    Q_PROPERTY(QString screenAction READ screenAction NOTIFY changed)

public:
    explicit PermissionsStepModel(PermissionManager& permissions, QObject* parent = nullptr);

    static StatusBadge badge(PermissionManager::Status status);

    QVariantMap microphoneBadge() const;
    QString microphoneHelp() const;
    QString microphoneAction() const;
    QVariantMap screenBadge() const;
    QString screenHelp() const;
    QString screenAction() const;

    // Every time the page is shown.
    Q_INVOKABLE void shown();
    Q_INVOKABLE void microphoneActionTriggered();
    Q_INVOKABLE void screenActionTriggered();

Q_SIGNALS:
    void changed();

private:
    QPointer<PermissionManager> m_permissions;
};

// A status badge as QML's StatusPill takes it.
QVariantMap badgeMap(const StatusBadge& badge);

} // namespace orvane
