/*
 * Runs the root Socket.IO namespace over one WebSocket at a time. Frames pass from the inbox
 * through handleFrame to the Engine.IO layer in handleText, then to handleSocketPacket or
 * handleBinary, and events end at the registered handlers. m_wantNamespace holds what the caller
 * asked for, m_engineOpen whether the engine's open packet has arrived, and m_status what was last
 * reported; together they decide whether a lost transport leads to a reconnect or to a final
 * disconnect. Handlers can call back into the client during a dispatch, so code that goes on
 * afterwards has to look at this state again.
 */
#include "OrvaneClient/Realtime/SocketIoClient.h"

#include <QWebSocket>

#include <chrono>

namespace orvane {

SocketIoClient::SocketIoClient(QUrl url, Options options, Clock& clock, QObject* parent)
    : QObject(parent),
      m_url(std::move(url)),
      m_options(std::move(options)),
      m_heartbeat(clock),
      m_reconnection(clock),
      m_inbox(this, [this](const SocketIoInbox::Frame& frame) { return handleFrame(frame); })
{
}

SocketIoClient::~SocketIoClient()
{
    m_handlers.retire();
    m_heartbeat.stop();
    m_reconnection.disarm();
    dropSocket();
}

QString SocketIoClient::statusText(Status status)
{
    switch (status) {
    case Status::notConnected:
        return QStringLiteral("notConnected");
    case Status::disconnected:
        return QStringLiteral("disconnected");
    case Status::connecting:
        return QStringLiteral("connecting");
    case Status::connected:
        return QStringLiteral("connected");
    }
    return QStringLiteral("notConnected");
}

QUrl SocketIoClient::engineUrl(const QUrl& url)
{
    return EngineIoSocket::endpoint(url);
}

void SocketIoClient::on(const QString& event, Handler handler)
{
    m_handlers.on(event, std::move(handler));
}

// Depending on the state, this only stores the payload (already connected), asks for the namespace
// at once (engine open), leaves the request to handleEngineOpen (socket still opening) or opens a
// new engine (no socket).
void SocketIoClient::connectWithPayload(const QJsonObject& payload)
{
    m_auth.set(payload);
    m_wantNamespace = true;
    if (m_status == Status::connected) {
        log(QStringLiteral("socket.io: connect ignored, already connected"));
        return;
    }
    // A new request supersedes a pending reconnection wait.
    m_reconnection.cancel();
    // Handlers of the status change run inside this call, so the socket is looked at only
    // afterwards.
    setStatus(Status::connecting);
    if (m_socket && m_engineOpen)
        requestNamespace();
    else if (!m_socket)
        openEngine();
}

void SocketIoClient::emitEvent(const QString& event, const QJsonObject& item,
                               const QList<std::pair<QString, QByteArray>>& binaryFields)
{
    if (m_status != Status::connected || !m_socket || !m_engineOpen) {
        log(QStringLiteral("socket.io: dropped emit of %1 while %2").arg(event, statusText(m_status)));
        // The event is dropped, not queued for a later connection; the caller learns of it through
        // the error event.
        dispatchClientEvent(QStringLiteral("error"),
                            QJsonArray{QStringLiteral("Tried emitting %1 when not connected").arg(event)});
        return;
    }
    auto [packet, attachments] = SocketIoPacket::event(event, item, binaryFields);
    sendText(packet.encode());
    // The receiver assigns binary frames to the event whose text frame came just before, so
    // nothing else may be sent in between.
    for (const QByteArray& bytes : attachments) {
        if (m_options.log)
            log(QStringLiteral("socket.io: send <%1 B binary>").arg(bytes.size()));
        m_socket->sendBinaryMessage(bytes);
    }
}

// Leaves the namespace but keeps the transport, so a later connectWithPayload can reuse the open
// engine. If the join was still waiting for its auth payload, the cleared m_wantNamespace makes
// that answer fail its check in requestNamespace.
void SocketIoClient::leaveNamespace()
{
    m_wantNamespace = false;
    m_reconnection.cancel();
    const Status before = m_status;
    if (before == Status::connected && m_socket && m_engineOpen) {
        SocketIoPacket packet;
        packet.type = SocketIoPacket::Type::disconnect;
        sendText(packet.encode());
    }
    if (before == Status::connected || before == Status::connecting) {
        setStatus(Status::disconnected);
        dispatchClientEvent(QStringLiteral("disconnect"), QJsonArray{QStringLiteral("io client disconnect")});
    }
}

void SocketIoClient::closeTransport()
{
    m_reconnection.cancel();
    m_wantNamespace = false;
    if (m_socket && m_engineOpen)
        sendEngine('1');
    // The Engine.IO close packet was handed to the socket just above, hence the flush, which the
    // drops in openEngine and transportLost do not ask for.
    dropSocket(Farewell::flush);
    if (m_status == Status::connected || m_status == Status::connecting) {
        // m_socket is already null here, so a handler that connects again from inside these calls
        // opens a new engine.
        setStatus(Status::disconnected);
        dispatchClientEvent(QStringLiteral("disconnect"), QJsonArray{QStringLiteral("io client disconnect")});
    }
}

void SocketIoClient::openEngine()
{
    dropSocket();
    EngineIoSocket::Opening opening = EngineIoSocket::make(engineUrl(m_url), m_options.extraHeaders, this);
    QWebSocket* socket = opening.socket;
    m_socket = socket;
    m_engineOpen = false;
    m_pendingBinary.reset();
    // The inbox listens before open is called, so that an early failure is not missed.
    m_inbox.listen(socket);
    log(QStringLiteral("socket.io: opening %1").arg(engineUrl(m_url).toString()));
    socket->open(opening.request);
}

bool SocketIoClient::handleFrame(const SocketIoInbox::Frame& frame)
{
    // Frames of a transport that has since been dropped are stale.
    if (!frame.socket || frame.socket != m_socket)
        return true;
    // A handler may delete the client during the cases below. The lifeline is a shared flag taken
    // beforehand, so the return value can be read without touching a member.
    const std::shared_ptr<const bool> alive = m_handlers.lifeline();
    switch (frame.kind) {
    case SocketIoInbox::Frame::Kind::text:
        handleText(frame.text);
        break;
    case SocketIoInbox::Frame::Kind::binary:
        handleBinary(frame.bytes);
        break;
    case SocketIoInbox::Frame::Kind::error:
        handleTransportError(frame.text);
        break;
    case SocketIoInbox::Frame::Kind::closed:
        // A connection that never opened failed; QWebSocket may report
        // the close before the error itself.
        if (!m_engineOpen && m_status != Status::connected)
            handleTransportError(frame.text);
        else
            transportLost(QStringLiteral("transport close"));
        break;
    }
    return *alive;
}

// Clears everything tied to the current transport, but leaves m_status and m_wantNamespace to the
// callers, which report the change. m_socket is null before the release, so late frames of the old
// socket fail the comparison in handleFrame.
void SocketIoClient::dropSocket(Farewell farewell)
{
    m_heartbeat.stop();
    m_engineOpen = false;
    m_pendingBinary.reset();
    m_inbox.clear();
    QWebSocket* socket = m_socket;
    m_socket = nullptr;
    if (socket)
        EngineIoSocket::release(socket, this, farewell);
}

void SocketIoClient::handleText(const QString& text)
{
    if (text.isEmpty())
        return;
    if (m_options.log) {
        // The payload of a received packet is the server's; only our own
        // connect packet carries the token.
        log(EngineIoSocket::receiveTrace(text));
    }
    const QByteArray bytes = text.toUtf8();
    // The first character is the Engine.IO packet type and the rest its body. The text 42["x",{}]
    // is a message (4), and handleSocketPacket gets 2["x",{}], a Socket.IO event (2).
    switch (bytes[0]) {
    case '0':
        handleEngineOpen(bytes.mid(1));
        break;
    case '1':
        transportLost(QStringLiteral("transport close"));
        break;
    case '2': {
        // The server pings and the client answers, so each ping renews the deadline. Arming comes
        // before the handlers: one of them may close the transport, and the timeout must not be
        // started again after that.
        armPingTimeout();
        if (!dispatchClientEvent(QStringLiteral("ping"), {}))
            return;
        sendEngine('3');
        dispatchClientEvent(QStringLiteral("pong"), {});
        break;
    }
    case '4':
        handleSocketPacket(bytes.mid(1));
        break;
    default:
        // "3" (pong), "5" (upgrade) and "6" (noop) need nothing on WebSocket.
        break;
    }
}

void SocketIoClient::handleEngineOpen(const QByteArray& json)
{
    // The open packet carries the ping timings, so they have to be read before the timeout is
    // armed.
    m_heartbeat.configure(json);
    m_engineOpen = true;
    armPingTimeout();
    // The wish may have been withdrawn by leaveNamespace while the engine was opening; the engine
    // then stays open without a namespace.
    if (m_wantNamespace)
        requestNamespace();
}

void SocketIoClient::requestNamespace()
{
    // The auth answer may come long after the request. Comparing the socket of the request with
    // the current one keeps an old answer from sending a connect packet on a newer transport,
    // which makes its own request once it opens.
    QPointer<QWebSocket> socket = m_socket;
    m_auth.request(
        this,
        [this, socket] {
            return socket && socket == m_socket && m_engineOpen && m_wantNamespace && m_status == Status::connecting;
        },
        [this] { sendConnectPacket(); });
}

void SocketIoClient::handleBinary(const QByteArray& bytes)
{
    std::optional<SocketIoAttachmentAssembly::Complete> complete = m_pendingBinary.add(bytes);
    if (!complete)
        return;
    const SocketIoPacket& packet = complete->packet;
    if (packet.type == SocketIoPacket::Type::binaryEvent && packet.data && packet.data->isArray())
        deliverEvent(packet.data->toArray(), std::move(complete->attachments));
}

void SocketIoClient::handleSocketPacket(const QByteArray& text)
{
    const std::optional<SocketIoPacket> packet = SocketIoPacket::decode(text);
    if (!packet || packet->nsp != QLatin1String("/"))
        return;
    switch (packet->type) {
    case SocketIoPacket::Type::connect:
        // A reply that crosses with leaveNamespace must not turn the status back to connected.
        if (!m_wantNamespace)
            return;
        m_reconnection.succeeded();
        setStatus(Status::connected);
        dispatchClientEvent(QStringLiteral("connect"), QJsonArray{QStringLiteral("/")});
        break;
    case SocketIoPacket::Type::disconnect:
        // Cleared before the handlers run, so a true value after them means that one has asked to
        // join again.
        m_wantNamespace = false;
        if (m_status == Status::connected || m_status == Status::connecting) {
            setStatus(Status::disconnected);
            if (!dispatchClientEvent(QStringLiteral("disconnect"), QJsonArray{QStringLiteral("io server disconnect")}))
                return;
        }
        // The engine carried this one namespace only: it closes now rather
        // than keep its heartbeat going until the server closes it, unless a
        // handler has asked to join again.
        if (!m_wantNamespace && m_socket) {
            if (m_engineOpen)
                sendEngine('1');
            dropSocket(Farewell::flush);
        }
        break;
    case SocketIoPacket::Type::connectError: {
        if (m_status == Status::connected)
            return;
        EventData refusal;
        // A refusal without data still gives the handlers one item, a JSON null.
        refusal.items = QJsonArray{packet->data.value_or(QJsonValue())};
        refusal.handshakeRefusal = true;
        // Dispatched directly because dispatchClientEvent takes only items and could not pass on
        // the refusal flag. The status stays connecting and the transport open; leaving or closing
        // is up to the handlers.
        m_handlers.dispatch(QStringLiteral("error"), refusal);
        break;
    }
    case SocketIoPacket::Type::event:
        if (packet->data && packet->data->isArray())
            deliverEvent(packet->data->toArray(), {});
        break;
    case SocketIoPacket::Type::binaryEvent:
        // With no attachments announced, no binary frame would follow to complete the event, so it
        // is delivered at once.
        if (packet->attachments == 0) {
            if (packet->data && packet->data->isArray())
                deliverEvent(packet->data->toArray(), {});
        } else {
            m_pendingBinary.begin(*packet);
        }
        break;
    case SocketIoPacket::Type::ack:
    case SocketIoPacket::Type::binaryAck:
        // This client never asks for acknowledgements.
        break;
    }
}

// The first array element is the event's name and the others its items: ["x",{"a":1}] runs the
// handlers of x with one item. Events that arrive while the status is not connected are dropped,
// as are arrays that do not start with a string.
void SocketIoClient::deliverEvent(const QJsonArray& data, QList<QByteArray> attachments)
{
    if (m_status != Status::connected || data.isEmpty() || !data.first().isString())
        return;
    EventData event;
    event.items = data;
    event.items.removeFirst();
    event.attachments = std::move(attachments);
    m_handlers.dispatch(data.first().toString(), event);
}

void SocketIoClient::handleTransportError(const QString& message)
{
    if (m_status == Status::connected) {
        // A connected transport that fails is a lost connection, which the
        // disconnected signal reports; it is not a refusal.
        return;
    }
    log(QStringLiteral("socket.io: transport error: %1").arg(message));
    // Remembers which socket failed: a handler may close it or open another, and a new one must
    // not be declared lost for the old one's error.
    QPointer<QWebSocket> socket = m_socket;
    if (!dispatchClientEvent(QStringLiteral("error"), QJsonArray{message}))
        return;
    // The handlers may have closed the transport themselves.
    if (socket && socket == m_socket)
        transportLost(QStringLiteral("transport error"));
}

// Common path for a close, an error before the connection stood and a missed ping. With
// m_wantNamespace set and reconnects enabled it goes on to a new attempt; otherwise the loss ends
// in disconnected.
void SocketIoClient::transportLost(const QString& reason)
{
    const bool wasOpen = m_socket != nullptr;
    dropSocket();
    // Without a socket there is no transport to lose, so nothing is reported a second time.
    if (!wasOpen)
        return;
    log(QStringLiteral("socket.io: transport lost (%1)").arg(reason));
    if (!m_wantNamespace) {
        if (m_status == Status::connected || m_status == Status::connecting) {
            setStatus(Status::disconnected);
            dispatchClientEvent(QStringLiteral("disconnect"), QJsonArray{reason});
        }
        return;
    }
    if (m_options.reconnects) {
        // When begin returns false, the disconnect and reconnect events are skipped and just the
        // next attempt is scheduled.
        if (m_reconnection.begin()) {
            // Read before setStatus overwrites it: a disconnect is reported only for a connection
            // that had been up.
            const bool wasConnected = m_status == Status::connected;
            setStatus(Status::connecting);
            if (wasConnected && !dispatchClientEvent(QStringLiteral("disconnect"), QJsonArray{reason}))
                return;
            // A handler may have given up on the connection meanwhile.
            if (!m_reconnection.underWay())
                return;
            if (!dispatchClientEvent(QStringLiteral("reconnect"), QJsonArray{reason}))
                return;
        }
        // A handler may have given up on the connection meanwhile.
        if (m_reconnection.underWay() && m_wantNamespace && !m_socket)
            scheduleReconnect();
        return;
    }
    // Cleared before the handlers run, so that a connect request made by one of them is not undone
    // here.
    m_wantNamespace = false;
    setStatus(Status::disconnected);
    dispatchClientEvent(QStringLiteral("disconnect"), QJsonArray{reason});
}

void SocketIoClient::scheduleReconnect()
{
    const SocketIoReconnection::Attempt next = m_reconnection.next();
    const int attempt = next.number;
    log(QStringLiteral("socket.io: reconnect attempt %1 in %2 ms")
            .arg(QString::number(attempt),
                 QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(next.delay).count())));
    QPointer<SocketIoClient> self(this);
    m_reconnection.arm(next.delay, [self, attempt] {
        if (!self || !self->m_reconnection.underWay() || !self->m_wantNamespace)
            return;
        // Runs inside the alarm; take the alarm away only after it has rung.
        QMetaObject::invokeMethod(
            self,
            [self, attempt] {
                // Between the alarm and this queued call the client may have been destroyed, the
                // reconnection cancelled or a socket opened by connectWithPayload, so all of it is
                // checked again.
                if (!self || !self->m_reconnection.underWay() || !self->m_wantNamespace || self->m_socket)
                    return;
                self->m_reconnection.disarm();
                if (!self->dispatchClientEvent(QStringLiteral("reconnectAttempt"), QJsonArray{attempt}))
                    return;
                // The same checks once more, because a reconnectAttempt handler may have left or
                // connected by itself; openEngine would drop a socket opened that way.
                if (self->m_reconnection.underWay() && self->m_wantNamespace && !self->m_socket)
                    self->openEngine();
            },
            Qt::QueuedConnection);
    });
}

void SocketIoClient::armPingTimeout()
{
    QPointer<SocketIoClient> self(this);
    QPointer<QWebSocket> socket = m_socket;
    m_heartbeat.arm([self, socket] {
        // Queued so that the alarm's callback has returned before transportLost stops the
        // heartbeat. The socket comparison discards a timeout meant for a transport that has been
        // replaced meanwhile.
        QMetaObject::invokeMethod(
            self,
            [self, socket] {
                if (self && socket && socket == self->m_socket)
                    self->transportLost(QStringLiteral("ping timeout"));
            },
            Qt::QueuedConnection);
    });
}

void SocketIoClient::sendConnectPacket()
{
    SocketIoPacket packet;
    packet.type = SocketIoPacket::Type::connect;
    packet.data = m_auth.payload();
    // The flag marks the packet as secret for the trace, since the payload carries the token.
    sendText(packet.encode(), true);
}

void SocketIoClient::sendText(const QByteArray& text, bool secret)
{
    if (!m_socket)
        return;
    if (m_options.log)
        log(EngineIoSocket::sendTrace(text, secret));
    EngineIoSocket::sendPacket(*m_socket, text);
}

void SocketIoClient::sendEngine(char type)
{
    if (m_socket)
        m_socket->sendTextMessage(QString(QLatin1Char(type)));
}

// Stores the status before dispatching, so handlers read the new value, and reports nothing when
// it is unchanged. A handler may change the status again, so on return it can differ from the
// argument.
void SocketIoClient::setStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    dispatchClientEvent(QStringLiteral("statusChange"), QJsonArray{statusText(status)});
}

bool SocketIoClient::dispatchClientEvent(const QString& event, const QJsonArray& items)
{
    return m_handlers.dispatchItems(event, items);
}

void SocketIoClient::log(const QString& text) const
{
    if (m_options.log && m_logSink)
        m_logSink(text);
}

} // namespace orvane
