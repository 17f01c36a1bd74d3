#pragma once

#include "OrvanePlatform/StoredSwitch.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// Whether the floating pill shows during a recording, under
// "orvane.recordingPill.enabled"; on while the key is absent. A new value is
// stored only when it differs.
class RecordingPillSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    static const QString key;

    explicit RecordingPillSettings(UserDefaults& defaults, QObject* parent = nullptr);

    bool enabled() const { return m_enabled.value(); }
    void setEnabled(bool enabled);

Q_SIGNALS:
    void enabledChanged();

private:
    StoredSwitch m_enabled;
};

} // namespace orvane
