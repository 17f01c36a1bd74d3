#pragma once

#include <QString>

namespace orvane {

// The user's one running Orvane: an exclusive lock on a file in the data
// folder that the queue, the settings and the log belong to. The kernel
// releases it when the process ends, however it ends, so a crash never
// leaves a stale lock behind; child processes (the browser, a file manager)
// do not inherit it.
class InstanceLock {
public:
    enum class State {
        // This process is the one instance.
        held,
        // Another process holds it: that one is the instance.
        heldElsewhere,
        // The lock file could not be made (no folder, read-only disk).
        unavailable,
    };

    explicit InstanceLock(const QString& folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return m_state; }
    // Why the lock is unavailable, for the log.
    QString error() const { return m_error; }

    static QString fileName() { return QStringLiteral("instance.lock"); }

private:
    int m_fd = -1;
    State m_state = State::unavailable;
    QString m_error;
};

} // namespace orvane
