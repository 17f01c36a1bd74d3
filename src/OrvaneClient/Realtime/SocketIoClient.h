#pragma once

#include "OrvaneClient/Realtime/SocketIoPacket.h"
#include "OrvanePlatform/Clock.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

    struct EventData {
        QJsonArray items;
        // Binary attachments of a binary event, in placeholder order.
        QList<QByteArray> attachments;
        // "error" only: the server refused the namespace connect. The
        // client's own errors (a transport that could not be opened or was
        // closed, an emit while not connected) leave it false.
        bool handshakeRefusal = false;
    };

    using Handler = std::function<void(const EventData&)>;
    using LogSink = std::function<void(const QString&)>;
    // Answers the request for an auth payload once, now or later, with the
    // payload or with nothing (the last payload is then sent again).
    using PayloadAnswer = std::function<void(std::optional<QJsonObject>)>;
    using PayloadSource = std::function<void(PayloadAnswer)>;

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
    void setPayloadSource(PayloadSource source) { m_payloadSource = std::move(source); }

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
    struct Inbound {
        enum class Kind { text, binary, error, closed };
        Kind kind;
        QPointer<QWebSocket> socket;
        QString text;
        QByteArray bytes;
    };

    void enqueue(Inbound item);
    void processInbox();
    void openEngine();
    // A requested close lets the frames already written reach the server
    // (a "stop" is often the last emit before it); a lost or replaced
    // transport is cut at once.
    enum class Farewell { cut, flush };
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
    // Runs the handlers of a name in order; false when this client was
    // destroyed by one of them.
    bool dispatch(const QString& event, const EventData& data);
    bool dispatchClientEvent(const QString& event, const QJsonArray& items);
    void log(const QString& text) const;

    QUrl m_url;
    Options m_options;
    Clock& m_clock;
    LogSink m_logSink;
    PayloadSource m_payloadSource;
    QHash<QString, std::vector<Handler>> m_handlers;
    // Counts the payload requests, so that a late answer to an earlier one
    // (the transport closed or was replaced meanwhile) is dropped.
    quint64 m_payloadRequest = 0;

    QPointer<QWebSocket> m_socket;
    bool m_engineOpen = false;
    Status m_status = Status::notConnected;
    bool m_wantNamespace = false;
    QJsonObject m_payload;

    Clock::duration m_pingInterval{};
    Clock::duration m_pingTimeout{};
    std::unique_ptr<Clock::Alarm> m_pingAlarm;

    bool m_reconnecting = false;
    int m_reconnectAttempt = 0;
    std::unique_ptr<Clock::Alarm> m_reconnectAlarm;

    std::deque<Inbound> m_inbox;
    bool m_inboxScheduled = false;

    // A binary event waiting for its attachments.
    std::optional<SocketIoPacket> m_pendingBinary;
    QList<QByteArray> m_pendingAttachments;

    // Set by the destructor so a handler that destroys the client stops the
    // dispatch loop that called it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace orvane
