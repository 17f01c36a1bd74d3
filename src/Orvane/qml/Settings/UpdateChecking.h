#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace orvane {

// The general tab's reach into the application's update controller, which
// lives elsewhere: any object with a read-write "channel" property ("stable"
// or "beta") and an invokable "checkForUpdates()", optionally with a
// "canCheckForUpdates" Boolean property. The tab knows it only by those
// names, so the controller needs no header of this module. Without a
// controller the channel reads as stable and no check can start.
class UpdateChecking {
public:
    static inline const QString stable = QStringLiteral("stable");
    static inline const QString beta = QStringLiteral("beta");

    void setController(QObject* controller) { m_controller = controller; }
    QObject* controller() const { return m_controller; }

    QString channel() const;
    void setChannel(const QString& channel) const;
    bool canCheckForUpdates() const;
    void checkForUpdates() const;
    // Calls `changed` of the receiver whenever the controller's channel or
    // its check availability changes.
    void notifyChanges(QObject* receiver, const char* changedSignal) const;

private:
    QPointer<QObject> m_controller;
};

} // namespace orvane
