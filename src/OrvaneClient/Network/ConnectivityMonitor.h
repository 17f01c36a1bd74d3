#pragma once

#include <QObject>
#include <QPointer>

namespace orvane {

class OfflineSimulation;

// Whether the application is offline: the network path is unusable or
// offline mode is being simulated. The values live on the main thread and notify only on change.
class ConnectivityMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool networkAvailable READ networkAvailable NOTIFY networkAvailableChanged)
    Q_PROPERTY(bool simulatedOffline READ simulatedOffline NOTIFY simulatedOfflineChanged)
    Q_PROPERTY(bool isOffline READ isOffline NOTIFY isOfflineChanged)

public:
    // watchSystemPath follows QNetworkInformation's reachability; without a
    // backend the path counts as available.
    explicit ConnectivityMonitor(OfflineSimulation& offlineSimulation, bool watchSystemPath = true, QObject* parent = nullptr);
    ~ConnectivityMonitor() override;

    bool networkAvailable() const { return m_networkAvailable; }
    bool simulatedOffline() const { return m_simulatedOffline; }
    bool isOffline() const { return m_simulatedOffline || !m_networkAvailable; }

    // A path report from any thread; applied on the monitor's thread.
    void reportPath(bool satisfied);

Q_SIGNALS:
    void networkAvailableChanged();
    void simulatedOfflineChanged();
    void isOfflineChanged();

private:
    void setNetworkAvailable(bool value);
    void setSimulatedOffline(bool value);
    void change(bool& field, bool value, void (ConnectivityMonitor::*changed)());

    bool m_networkAvailable = true;
    bool m_simulatedOffline = false;
    OfflineSimulation* m_offlineSimulation;
    QObject* m_homeContext = nullptr;
};

} // namespace orvane
