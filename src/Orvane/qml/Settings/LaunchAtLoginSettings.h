#pragma once

#include "Settings/AutostartEntry.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// Whether the application starts when the user logs in. The autostart entry
// is the only record: the value is read from it at construction and after
// every change, never kept apart from it, so a switch always ends in the
// state the desktop really has. A change made outside the application shows
// after the next use of the switch or the next launch.
class LaunchAtLoginSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)

public:
    explicit LaunchAtLoginSettings(AutostartEntry entry, QObject* parent = nullptr);

    bool isEnabled() const { return m_enabled; }
    // Registers or unregisters; a failure is dropped, and the value follows
    // what the entry then says.
    Q_INVOKABLE void setEnabled(bool wanted);

    const AutostartEntry& entry() const { return m_entry; }

Q_SIGNALS:
    void isEnabledChanged();

private:
    AutostartEntry m_entry;
    bool m_enabled;
};

} // namespace orvane
