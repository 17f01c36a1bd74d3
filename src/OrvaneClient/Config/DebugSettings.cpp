/*
 * Holds four debug switches that are read from the user defaults at construction and written back
 * on change. The setters share assign, which updates the field, notifies and stores, in that
 * order. The offline switch also drives the shared OfflineSimulation, which must outlive this
 * object, as must the defaults.
 */
#include "OrvaneClient/Config/DebugSettings.h"

#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvanePlatform/UserDefaults.h"

namespace orvane {

DebugSettings::DebugSettings(UserDefaults& defaults, OfflineSimulation& offlineSimulation, QObject* parent)
    : QObject(parent),
      m_defaults(&defaults),
      m_offlineSimulation(&offlineSimulation)
{
    m_verboseSocketLogging = m_defaults->boolValue(QLatin1String(verboseSocketLoggingKey)).value_or(false);
    m_echoCancellationEnabled = m_defaults->boolValue(QLatin1String(echoCancellationEnabledKey)).value_or(true);
    m_simulateOffline = m_defaults->boolValue(QLatin1String(simulateOfflineKey)).value_or(false);
    m_devControlEnabled = m_defaults->boolValue(QLatin1String(devControlEnabledKey)).value_or(true);
    // setSimulateOffline acts only on a change, so a stored true has to be passed on here to take
    // effect after a restart.
    m_offlineSimulation->setOffline(m_simulateOffline);
}

bool DebugSettings::assign(bool& field, bool value, const char* key, void (DebugSettings::*changed)())
{
    // An unchanged value is neither announced nor written; the false result lets a caller skip its
    // own follow-up.
    if (field == value)
        return false;
    field = value;
    Q_EMIT(this->*changed)();
    m_defaults->setValue(QLatin1String(key), value);
    return true;
}

void DebugSettings::setVerboseSocketLogging(bool value)
{
    assign(m_verboseSocketLogging, value, verboseSocketLoggingKey, &DebugSettings::verboseSocketLoggingChanged);
}

void DebugSettings::setEchoCancellationEnabled(bool value)
{
    assign(m_echoCancellationEnabled, value, echoCancellationEnabledKey, &DebugSettings::echoCancellationEnabledChanged);
}

void DebugSettings::setSimulateOffline(bool value)
{
    if (assign(m_simulateOffline, value, simulateOfflineKey, &DebugSettings::simulateOfflineChanged))
        m_offlineSimulation->setOffline(value);
}

void DebugSettings::setDevControlEnabled(bool value)
{
    assign(m_devControlEnabled, value, devControlEnabledKey, &DebugSettings::devControlEnabledChanged);
}

int DebugSettings::nonDefaultCount() const
{
    // Echo cancellation and dev control default to true, so they count when off. These defaults
    // must match the constructor's: echo cancellation off and offline on, with the rest untouched,
    // give 2.
    return int(m_verboseSocketLogging) + int(!m_echoCancellationEnabled) + int(m_simulateOffline) + int(!m_devControlEnabled);
}

} // namespace orvane
