/*
 * Holds an offline flag and tells registered handlers when it changes. The flag and the handler
 * table have separate locks; setOffline releases the first before taking the second, and calls the
 * handlers from a copy after releasing both.
 */
#include "OrvaneClient/Network/OfflineSimulation.h"

#include <QMutexLocker>

#include <vector>

namespace orvane {

OfflineSimulation& OfflineSimulation::shared()
{
    static OfflineSimulation instance;
    return instance;
}

bool OfflineSimulation::isOffline() const
{
    QMutexLocker locker(&m_stateLock);
    return m_offline;
}

void OfflineSimulation::setOffline(bool offline)
{
    {
        QMutexLocker locker(&m_stateLock);
        if (m_offline == offline)
            return;
        m_offline = offline;
    }
    // Handlers may change the table while they run, so a copy is walked. A handler removed after
    // the copy was made can therefore still be called once more.
    std::vector<Handler> snapshot;
    {
        QMutexLocker locker(&m_observersLock);
        snapshot.reserve(m_observers.size());
        for (const auto& [identity, handler] : m_observers)
            snapshot.push_back(handler);
    }
    for (const Handler& handler : snapshot)
        handler(offline);
}

void OfflineSimulation::addObserver(const void* identity, Handler handler)
{
    QMutexLocker locker(&m_observersLock);
    m_observers[identity] = std::move(handler);
}

void OfflineSimulation::removeObserver(const void* identity)
{
    Handler released;
    {
        QMutexLocker locker(&m_observersLock);
        const auto it = m_observers.find(identity);
        if (it == m_observers.end())
            return;
        // Destroyed outside the lock: a handler's captures may run arbitrary code.
        released = std::move(it->second);
        m_observers.erase(it);
    }
}

} // namespace orvane
