#pragma once

#include <QObject>
#include <QString>

namespace orvane {

// Holds a "delay" inhibitor lock of logind for shutdowns, so that the
// computer waits (at most logind's InhibitDelayMaxSec, 5 s by default) while
// a live recording is paused on the server, and tells when a shutdown
// begins. Without a system bus or logind nothing is held and nothing is told.
class LogindShutdownInhibitor : public QObject {
    Q_OBJECT

public:
    explicit LogindShutdownInhibitor(QString who, QObject* parent = nullptr);
    ~LogindShutdownInhibitor() override;

    // Takes the lock when it is not held; false when logind refused or is absent.
    bool take();
    // Lets the shutdown go on.
    void release();
    bool isHeld() const { return m_fd >= 0; }

Q_SIGNALS:
    // A shutdown or reboot has begun and waits for the lock.
    void shutdownPending();

private Q_SLOTS:
    void prepareForShutdown(bool starting);

private:
    QString m_who;
    int m_fd = -1;
};

} // namespace orvane
