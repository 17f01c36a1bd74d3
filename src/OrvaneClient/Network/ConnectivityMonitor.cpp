/*
 * Combines the system's reachability and the simulated-offline switch into one offline state with
 * change signals. Both sources may report from other threads, so their values are carried to the
 * monitor's own thread before a field is touched. There the two setters go through change, which
 * decides which signals to emit. Posted calls hold a weak pointer and do nothing once the monitor
 * is gone.
 */
#include "OrvaneClient/Network/ConnectivityMonitor.h"

#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvanePlatform/ThreadContext.h"

#include <QMetaObject>
#include <QNetworkInformation>
#include <QThread>

namespace orvane {

namespace {
bool isSatisfied(QNetworkInformation::Reachability reachability)
{
    // Only Disconnected and Local count as unusable; Unknown passes as usable, so a backend that
    // cannot tell does not put the application offline.
    switch (reachability) {
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
        return false;
    case QNetworkInformation::Reachability::Unknown:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        break;
    }
    return true;
}
} // namespace

ConnectivityMonitor::ConnectivityMonitor(OfflineSimulation& offlineSimulation, bool watchSystemPath, QObject* parent)
    : QObject(parent),
      m_offlineSimulation(&offlineSimulation)
{
    // Set before the observer is added and before reportPath is called, since both post to this
    // object.
    m_homeContext = threadContext();
    m_simulatedOffline = m_offlineSimulation->isOffline();

    // The handler may run on any thread: it only touches the monitor on the
    // monitor's own thread, through a context object that outlives it.
    QPointer<ConnectivityMonitor> weak(this);
    QThread* const home = thread();
    QObject* const homeContext = m_homeContext;
    m_offlineSimulation->addObserver(this, [weak, home, homeContext](bool offline) {
        // On the home thread the change is applied at once, so the flag is already up to date here
        // when setOffline returns.
        if (QThread::currentThread() == home) {
            if (weak)
                weak->setSimulatedOffline(offline);
            return;
        }
        QMetaObject::invokeMethod(
            homeContext,
            [weak, offline] {
                if (weak)
                    weak->setSimulatedOffline(offline);
            },
            Qt::QueuedConnection);
    });

    if (watchSystemPath && QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation* information = QNetworkInformation::instance();
        connect(
            information, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) { reportPath(isSatisfied(reachability)); },
            Qt::QueuedConnection);
        // The signal reports only later changes, so the present state is read once. It is queued
        // as well, and until it is delivered the path counts as available.
        reportPath(isSatisfied(information->reachability()));
    }
}

ConnectivityMonitor::~ConnectivityMonitor()
{
    // A change already posted to the home thread can still arrive after this; it then finds its
    // weak pointer null.
    m_offlineSimulation->removeObserver(this);
}

void ConnectivityMonitor::reportPath(bool satisfied)
{
    QPointer<ConnectivityMonitor> weak(this);
    QMetaObject::invokeMethod(
        m_homeContext,
        [weak, satisfied] {
            if (weak)
                weak->setNetworkAvailable(satisfied);
        },
        Qt::QueuedConnection);
}

void ConnectivityMonitor::setNetworkAvailable(bool value)
{
    change(m_networkAvailable, value, &ConnectivityMonitor::networkAvailableChanged);
}

void ConnectivityMonitor::setSimulatedOffline(bool value)
{
    change(m_simulatedOffline, value, &ConnectivityMonitor::simulatedOfflineChanged);
}

void ConnectivityMonitor::change(bool& field, bool value, void (ConnectivityMonitor::*changed)())
{
    if (field == value)
        return;
    // Taken before the field changes, to compare with the combined state afterwards. If offline is
    // already simulated and the network drops, networkAvailableChanged is emitted but
    // isOfflineChanged is not, as the result stays true.
    const bool wasOffline = isOffline();
    field = value;
    Q_EMIT(this->*changed)();
    if (wasOffline != isOffline())
        Q_EMIT isOfflineChanged();
}

} // namespace orvane
