#pragma once

#include "OrvanePlatform/Clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>

namespace orvane {

// What the parts of one recovery run share: the log, the clocks, and whether
// the run may go on. A run stops after its current row once the organisation
// it works for is no longer the active one, or once late acks can no longer
// be told apart.
class RecoveryRun {
public:
    using Log = std::function<void(const QString&)>;

    // `now` (time since 1970) gives the deadlines and the wall times;
    // `sleepClock` paces the polls and keeps running while the machine
    // sleeps. Both must outlive the run.
    RecoveryRun(Clock& now, Clock& sleepClock, Log log);

    void begin(std::function<bool()> isStillValid);
    void end();
    // Consulted before every step that touches the queue or the back-end; a
    // false answer also stops the run.
    bool stillValid(const QString& recordingID);
    void stopEarly() { m_stopEarly = true; }
    bool stoppingEarly() const { return m_stopEarly; }
    void clearStop() { m_stopEarly = false; }

    void log(const QString& line) const;
    const Log& logger() const { return m_log; }
    Clock& now() const { return m_now; }
    Clock& sleepClock() const { return m_sleepClock; }
    QDateTime wallNow() const;
    QCoro::Task<void> pause(Clock::duration duration) const;

    static Clock::duration seconds(double seconds);
    static QString wholeSeconds(double seconds);

private:
    Clock& m_now;
    Clock& m_sleepClock;
    Log m_log;
    std::function<bool()> m_isStillValid;
    bool m_stopEarly = false;
};

} // namespace orvane
