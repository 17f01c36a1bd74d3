#pragma once

#include <QDBusConnection>
#include <QObject>

namespace orvane {

// Tells when the machine is about to sleep and when it has woken, from
// logind's PrepareForSleep signal on the system bus (true before the
// suspend, false after the resume). Takes no inhibitor lock: nothing here
// needs to finish before the machine sleeps. Main thread only.
class LogindSleepMonitor : public QObject {
    Q_OBJECT

public:
    // The bus logind lives on; the application passes the system bus.
    explicit LogindSleepMonitor(QDBusConnection bus, QObject* parent = nullptr);
    ~LogindSleepMonitor() override;

    // Whether the subscription reached the bus; without one no signal comes.
    bool isWatching() const { return m_watching; }

Q_SIGNALS:
    void willSleep();
    void didWake();

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    QDBusConnection m_bus;
    bool m_watching = false;
};

} // namespace orvane
