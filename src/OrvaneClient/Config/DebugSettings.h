/*
 * Keeps four boolean developer switches as Qt properties, so views can bind to them and be told of
 * changes. Each getter returns a cached member and does not go to the defaults store, so a value
 * written to the store directly does not show through the getter by itself. The setters are the
 * way in, and each property has its own change signal.
 */
#pragma once

#include <QObject>

namespace orvane {

class OfflineSimulation;
class UserDefaults;

// Four developer switches under "orvane.debug." keys; simulateOffline drives
// the process-wide offline simulation.
class DebugSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        bool verboseSocketLogging READ verboseSocketLogging WRITE setVerboseSocketLogging NOTIFY verboseSocketLoggingChanged)
    Q_PROPERTY(bool echoCancellationEnabled READ echoCancellationEnabled WRITE setEchoCancellationEnabled NOTIFY
                   echoCancellationEnabledChanged)
    Q_PROPERTY(bool simulateOffline READ simulateOffline WRITE setSimulateOffline NOTIFY simulateOfflineChanged)
    Q_PROPERTY(bool devControlEnabled READ devControlEnabled WRITE setDevControlEnabled NOTIFY devControlEnabledChanged)

public:
    // These names identify stored values, so renaming one leaves whatever was saved under the old
    // name unread.
    static constexpr auto verboseSocketLoggingKey = "orvane.debug.verboseSocketLogging";
    static constexpr auto echoCancellationEnabledKey = "orvane.debug.echoCancellationEnabled";
    static constexpr auto simulateOfflineKey = "orvane.debug.simulateOffline";
    static constexpr auto devControlEnabledKey = "orvane.debug.devControlEnabled";

    DebugSettings(UserDefaults& defaults, OfflineSimulation& offlineSimulation, QObject* parent = nullptr);

    bool verboseSocketLogging() const { return m_verboseSocketLogging; }
    bool echoCancellationEnabled() const { return m_echoCancellationEnabled; }
    bool simulateOffline() const { return m_simulateOffline; }
    bool devControlEnabled() const { return m_devControlEnabled; }

    void setVerboseSocketLogging(bool value);
    void setEchoCancellationEnabled(bool value);
    void setSimulateOffline(bool value);
    void setDevControlEnabled(bool value);

    // How many switches differ from their values when nothing is stored.
    int nonDefaultCount() const;

Q_SIGNALS:
    void verboseSocketLoggingChanged();
    void echoCancellationEnabledChanged();
    void simulateOfflineChanged();
    void devControlEnabledChanged();

private:
    // Takes the field by reference and the signal as a member pointer, so one body can serve all
    // four switches.
    bool assign(bool& field, bool value, const char* key, void (DebugSettings::*changed)());

    // Plain pointers to objects the constructor receives by reference; both have to outlive this
    // object.
    UserDefaults* m_defaults;
    OfflineSimulation* m_offlineSimulation;
    // Two switches start on and two off, so false does not mean untouched: with all four false,
    // two differ from these initial values.
    bool m_verboseSocketLogging = false;
    bool m_echoCancellationEnabled = true;
    bool m_simulateOffline = false;
    bool m_devControlEnabled = true;
};

} // namespace orvane
