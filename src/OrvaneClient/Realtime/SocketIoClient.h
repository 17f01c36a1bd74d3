#pragma once

#include "OrvaneClient/Realtime/EngineIoHeartbeat.h"
#include "OrvaneClient/Realtime/EngineIoSocket.h"
#include "OrvaneClient/Realtime/SocketIoAttachmentAssembly.h"
#include "OrvaneClient/Realtime/SocketIoAuthPayload.h"
#include "OrvaneClient/Realtime/SocketIoEventData.h"
#include "OrvaneClient/Realtime/SocketIoHandlerTable.h"
#include "OrvaneClient/Realtime/SocketIoInbox.h"
#include "OrvaneClient/Realtime/SocketIoReconnection.h"
#include "OrvanePlatform/Clock.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

class QWebSocket;

namespace orvane {

// A Socket.IO 5 client over Engine.IO 4 for the default namespace, WebSocket
// transport only. It lives on the thread that made it (the main thread) and
// runs every handler there, in registration order. Incoming frames are
// handled in order, a small batch per turn of the event loop, so whoever
// consumes what the handlers publish gets to run between batches.
//
// Client events and server events share one handler table, so a handler for
// "error" sees both the client's own errors (a failed transport, a refused
// namespace connect, an emit while not connected) and the server's "error"
// events. Client events: "connect", "disconnect", "reconnect",
// "reconnectAttempt", "statusChange", "error", "ping", "pong".
//
// Server events are delivered only while connected; the refusal of the
// namespace connect (a connect-error packet) arrives as "error" with the
// server's object as its item while the status is still connecting, marked
// as a handshake refusal so it can be told from a transport that failed.
//
// A connected transport that is lost reports "disconnect" with the reason
// also when the client then reconnects by itself ("reconnect" follows), so
// that a listener learns of the loss at once, not at the next connect.
class SocketIoClient : public QObject {
    Q_OBJECT
public:
    enum class Status { notConnected, disconnected, connecting, connected };

    struct Options {
        // Client logging: transport traces go to the log sink. The auth
        // packet is never written, only that it was sent.
        bool log = false;
        // Re-open a lost transport and rejoin the namespace by itself.
        bool reconnects = true;
        // Sent with the WebSocket handshake; "Origin" becomes the origin.
        QList<std::pair<QByteArray, QByteArray>> extraHeaders;
    };

    using EventData = SocketIoEventData;
    using Handler = SocketIoHandlerTable::Handler;
    using LogSink = std::function<void(const QString&)>;
    using PayloadAnswer = SocketIoAuthPayload::Answer;
    using PayloadSource = SocketIoAuthPayload::Source;

    // url is the server's http(s) or ws(s) URL; the Engine.IO endpoint is its
    // "/socket.io/" path. The clock paces reconnection and the ping timeout.
    SocketIoClient(QUrl url, Options options, Clock& clock, QObject* parent = nullptr);
    ~SocketIoClient() override;

    void setLogSink(LogSink sink) { m_logSink = std::move(sink); }
    // Asked for the auth payload before every namespace connect: the first
    // one, each reconnection of the client's own and each later connect
    // request. The connect packet waits for the answer, which replaces the
    // payload of connectWithPayload; without a source that payload is sent
    // every time.
    void setPayloadSource(PayloadSource source) { m_auth.setSource(std::move(source)); }

    void on(const QString& event, Handler handler);

    // Opens the transport when needed and joins the namespace with the auth
    // payload; the outcome arrives as "connect" or "error".
    void connectWithPayload(const QJsonObject& payload);

    // Sends one event with one JSON object whose listed top-level keys carry
    // bytes as binary attachments. While not connected the event is dropped
    // and "error" is raised.
    void emitEvent(const QString& event, const QJsonObject& item, const QList<std::pair<QString, QByteArray>>& binaryFields = {});

    // Leaves the namespace; the transport stays open.
    void leaveNamespace();
    // Closes the transport and stops any reconnection.
    void closeTransport();

    Status status() const { return m_status; }
    QUrl url() const { return m_url; }
    static QString statusText(Status status);

    // The Engine.IO endpoint for a server URL.
    static QUrl engineUrl(const QUrl& url);

private:
    using Farewell = EngineIoSocket::Farewell;

    // False when a handler destroyed this client.
    bool handleFrame(const SocketIoInbox::Frame& frame);
    void openEngine();
    void dropSocket(Farewell farewell = Farewell::cut);
    void handleText(const QString& text);
    void handleBinary(const QByteArray& bytes);
    void handleEngineOpen(const QByteArray& json);
    void handleSocketPacket(const QByteArray& text);
    void deliverEvent(const QJsonArray& data, QList<QByteArray> attachments);
    void handleTransportError(const QString& message);
    void transportLost(const QString& reason);
    void scheduleReconnect();
    void armPingTimeout();
    // Asks the payload source (when there is one), then sends the connect packet.
    void requestNamespace();
    void sendConnectPacket();
    // A Socket.IO packet inside an Engine.IO message.
    void sendText(const QByteArray& text, bool secret = false);
    // A bare Engine.IO packet ("1" close, "3" pong).
    void sendEngine(char type);
    void setStatus(Status status);
    bool dispatchClientEvent(const QString& event, const QJsonArray& items);
    void log(const QString& text) const;

    QUrl m_url;
    Options m_options;
    LogSink m_logSink;
    SocketIoHandlerTable m_handlers;

    QPointer<QWebSocket> m_socket;
    bool m_engineOpen = false;
    Status m_status = Status::notConnected;
    bool m_wantNamespace = false;
    SocketIoAuthPayload m_auth;

    EngineIoHeartbeat m_heartbeat;
    SocketIoReconnection m_reconnection;
    SocketIoInbox m_inbox;
    SocketIoAttachmentAssembly m_pendingBinary;
};

} // namespace orvane
