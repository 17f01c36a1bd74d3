#pragma once

#include "OrvanePlatform/StoredSwitch.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// Whether the application watches for meeting applications that start using
// the microphone, under "orvane.meetingDetection.enabled"; off until the user
// turns it on. The application model follows the key and starts or stops
// the detector; a change made elsewhere (the onboarding) shows here too.
class MeetingDetectionSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    static const QString key;

    explicit MeetingDetectionSettings(UserDefaults& defaults, QObject* parent = nullptr);

    bool enabled() const { return m_enabled.value(); }
    // Stored only when it differs.
    void setEnabled(bool enabled);

Q_SIGNALS:
    void enabledChanged();

private:
    StoredSwitch m_enabled;
};

} // namespace orvane
