#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace orvane {

// The texts of Socket.IO event data in the socket's log lines: plain values
// as they read, objects as {key=value, …} in key order.
struct SocketEventText {
    static QString describe(const QJsonArray& items);
    static QString describe(const QJsonObject& payload);
    static QString describe(const QJsonValue& value);
};

} // namespace orvane
