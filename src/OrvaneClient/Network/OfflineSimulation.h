#pragma once

#include <QMutex>

#include <functional>
#include <unordered_map>

namespace orvane {

// The process-wide developer switch that makes the application behave as if
// the network were gone. Readable and settable from any thread; observers are
// called on the thread that changed the flag, with no lock held, so a handler
// may read the flag or add and remove observers.
class OfflineSimulation {
public:
    using Handler = std::function<void(bool)>;

    OfflineSimulation() = default;
    OfflineSimulation(const OfflineSimulation&) = delete;
    OfflineSimulation& operator=(const OfflineSimulation&) = delete;

    static OfflineSimulation& shared();

    bool isOffline() const;
    // Notifies every observer, in no particular order, only when the flag changes.
    void setOffline(bool offline);
    // The identity only keys the table; a second handler under it replaces the first.
    void addObserver(const void* identity, Handler handler);
    void removeObserver(const void* identity);

private:
    mutable QMutex m_stateLock;
    bool m_offline = false;
    mutable QMutex m_observersLock;
    std::unordered_map<const void*, Handler> m_observers;
};

} // namespace orvane
