#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <utility>

class QObject;
class QWebSocket;

namespace orvane {

// The WebSocket under an Engine.IO session: how it is made, framed, traced
// and let go.
struct EngineIoSocket {
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    struct Opening {
        QWebSocket* socket;
        QNetworkRequest request;
    };

    // The Engine.IO endpoint for a server's http(s) or ws(s) URL.
    static QUrl endpoint(const QUrl& url);

    // A socket, not yet open, for the Engine.IO endpoint with the extra
    // handshake headers; "Origin" becomes the socket's origin.
    static Opening make(const QUrl& engineUrl, const Headers& extraHeaders, QObject* parent);

    // A requested close lets the frames already written reach the server
    // (a "stop" is often the last emit before it); a lost or replaced
    // transport is cut at once.
    enum class Farewell { cut, flush };
    // Detaches the socket from owner and closes it.
    static void release(QWebSocket* socket, QObject* owner, Farewell farewell);

    // A Socket.IO packet inside an Engine.IO message.
    static void sendPacket(QWebSocket& socket, const QByteArray& packet);

    // Trace lines. The connect packet carries the auth payload and with it
    // the token, so a secret packet shows only its type.
    static QString sendTrace(const QByteArray& packet, bool secret);
    static QString receiveTrace(const QString& text);
};

} // namespace orvane
