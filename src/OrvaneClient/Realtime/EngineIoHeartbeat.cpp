/*
 * Turns the open packet's ping settings into one deadline that each arm call sets anew, counted
 * from now.
 */
#include "OrvaneClient/Realtime/EngineIoHeartbeat.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <chrono>

namespace orvane {

void EngineIoHeartbeat::configure(const QByteArray& openJson)
{
    QJsonParseError error{};
    // Unparsable JSON gives an empty object, so both defaults apply: 25000 + 20000 ms, 45 seconds.
    const QJsonObject open = QJsonDocument::fromJson(openJson, &error).object();
    m_interval = std::chrono::milliseconds(open.value(QLatin1String("pingInterval")).toInteger(25000));
    m_timeout = std::chrono::milliseconds(open.value(QLatin1String("pingTimeout")).toInteger(20000));
}

void EngineIoHeartbeat::arm(std::function<void()> expired)
{
    m_alarm = m_clock.arm(m_clock.now() + m_interval + m_timeout, std::move(expired));
}

} // namespace orvane
