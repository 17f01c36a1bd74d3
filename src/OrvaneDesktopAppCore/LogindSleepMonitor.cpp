/*
 * Subscribes to logind's sleep signal on the given bus and passes it on as two Qt signals, one
 * before sleep and one after waking. A failed subscription is logged and leaves the object silent.
 */
#include "OrvaneDesktopAppCore/LogindSleepMonitor.h"

#include "OrvaneDesktopAppCore/DesktopLogging.h"

namespace orvane {

using namespace Qt::StringLiterals;

namespace {
// Connecting and disconnecting must name the same match, so both use these constants.
const QString logindService = u"org.freedesktop.login1"_s;
const QString logindPath = u"/org/freedesktop/login1"_s;
const QString logindManager = u"org.freedesktop.login1.Manager"_s;
const QString prepareForSleepSignal = u"PrepareForSleep"_s;
} // namespace

LogindSleepMonitor::LogindSleepMonitor(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
    // Matched by name, not by the service's unique owner: logind may start
    // (or restart) after the application.
    m_watching = m_bus.isConnected() && m_bus.connect(logindService, logindPath, logindManager, prepareForSleepSignal, this,
                                                      SLOT(prepareForSleep(bool)));
    if (!m_watching)
        qCWarning(lcDesktop).noquote() << "sleep and wake are not watched: no logind subscription on the system bus";
}

LogindSleepMonitor::~LogindSleepMonitor()
{
    if (m_watching)
        m_bus.disconnect(logindService, logindPath, logindManager, prepareForSleepSignal, this, SLOT(prepareForSleep(bool)));
}

// Reached by name through SLOT, so its name and bool parameter must agree with the strings given
// to connect and disconnect.
void LogindSleepMonitor::prepareForSleep(bool start)
{
    if (start)
        Q_EMIT willSleep();
    else
        Q_EMIT didWake();
}

} // namespace orvane
