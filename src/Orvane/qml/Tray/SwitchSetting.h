#pragma once

#include "OrvanePlatform/StoredSwitch.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class UserDefaults;

// One on/off preference as a settings switch shows it: the value under its
// key (the fallback while the key is absent), stored only when it differs,
// and followed when another object writes the same key. The preferences
// themselves are the subclasses, which only name the key and the fallback.
class SwitchSetting : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    SwitchSetting(UserDefaults& defaults, const QString& key, bool fallback, QObject* parent = nullptr);

    bool enabled() const { return m_enabled.value(); }
    void setEnabled(bool enabled);

Q_SIGNALS:
    void enabledChanged();

private:
    StoredSwitch m_enabled;
};

} // namespace orvane
