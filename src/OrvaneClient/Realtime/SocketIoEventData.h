#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>

namespace orvane {

// What a Socket.IO handler is given: the event's items after its name, and
// for a client event the items the client reports.
struct SocketIoEventData {
    QJsonArray items;
    // Binary attachments of a binary event, in placeholder order.
    QList<QByteArray> attachments;
    // "error" only: the server refused the namespace connect. The client's
    // own errors (a transport that could not be opened or was closed, an
    // emit while not connected) leave it false.
    bool handshakeRefusal = false;
};

} // namespace orvane
