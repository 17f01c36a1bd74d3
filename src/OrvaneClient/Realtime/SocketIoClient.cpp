#include "OrvaneClient/Realtime/SocketIoClient.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>
#include <chrono>

namespace orvane {

namespace {
using namespace std::chrono_literals;

// Backoff of the client's own reconnection: 1 s doubling up to 5 s, each
// delay spread by ±50 % so many clients do not return in step.
constexpr auto reconnectBase = 1000ms;
constexpr auto reconnectMax = 5000ms;
constexpr double reconnectSpread = 0.5;
// Incoming frames handled per turn of the event loop.
constexpr int inboxBatch = 32;

// Long enough for a backlog of audio on a slow uplink, short enough that a
// vanished server does not keep the connection around.
constexpr std::chrono::milliseconds closeGracePeriod{10'000};

QString trimmedForLog(const QString& text)
{
    constexpr qsizetype limit = 200;
    return text.size() <= limit ? text : text.left(limit) + QStringLiteral("… (%1 chars)").arg(text.size());
}
} // namespace

SocketIoClient::SocketIoClient(QUrl url, Options options, Clock& clock, QObject* parent)
    : QObject(parent),
      m_url(std::move(url)),
      m_options(std::move(options)),
      m_clock(clock)
{
}

SocketIoClient::~SocketIoClient()
{
    *m_alive = false;
    m_pingAlarm.reset();
    m_reconnectAlarm.reset();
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
    QUrl engine = url;
    const QString scheme = url.scheme().toLower();
    engine.setScheme(scheme == QLatin1String("https") || scheme == QLatin1String("wss") ? QStringLiteral("wss")
                                                                                        : QStringLiteral("ws"));
    engine.setPath(QStringLiteral("/socket.io/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("EIO"), QStringLiteral("4"));
    query.addQueryItem(QStringLiteral("transport"), QStringLiteral("websocket"));
    engine.setQuery(query);
    engine.setFragment(QString());
    return engine;
}

void SocketIoClient::on(const QString& event, Handler handler)
{
    m_handlers[event].push_back(std::move(handler));
}

void SocketIoClient::connectWithPayload(const QJsonObject& payload)
{
    m_payload = payload;
    m_wantNamespace = true;
    if (m_status == Status::connected) {
        log(QStringLiteral("socket.io: connect ignored, already connected"));
        return;
    }
    // A new request supersedes a pending reconnection wait.
    m_reconnectAlarm.reset();
    m_reconnecting = false;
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
        dispatchClientEvent(QStringLiteral("error"),
                            QJsonArray{QStringLiteral("Tried emitting %1 when not connected").arg(event)});
        return;
    }
    auto [packet, attachments] = SocketIoPacket::event(event, item, binaryFields);
    sendText(packet.encode());
    for (const QByteArray& bytes : attachments) {
        if (m_options.log)
            log(QStringLiteral("socket.io: send <%1 B binary>").arg(bytes.size()));
        m_socket->sendBinaryMessage(bytes);
    }
}

void SocketIoClient::leaveNamespace()
{
    m_wantNamespace = false;
    m_reconnectAlarm.reset();
    m_reconnecting = false;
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
    m_reconnectAlarm.reset();
    m_reconnecting = false;
    m_wantNamespace = false;
    if (m_socket && m_engineOpen)
        sendEngine('1');
    dropSocket(Farewell::flush);
    if (m_status == Status::connected || m_status == Status::connecting) {
        setStatus(Status::disconnected);
        dispatchClientEvent(QStringLiteral("disconnect"), QJsonArray{QStringLiteral("io client disconnect")});
    }
}

void SocketIoClient::openEngine()
{
    dropSocket();
    QString origin;
    QNetworkRequest request(engineUrl(m_url));
    for (const auto& [name, value] : m_options.extraHeaders) {
        // QWebSocket writes its own Origin line; a raw header would duplicate it.
        if (name.compare("origin", Qt::CaseInsensitive) == 0)
            origin = QString::fromUtf8(value);
        else
            request.setRawHeader(name, value);
    }
    auto* socket = new QWebSocket(origin, QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    m_engineOpen = false;
    m_pendingBinary.reset();
    m_pendingAttachments.clear();

    // Frames are queued and handled a batch per turn of the event loop, so a
    // consumer of what the handlers publish runs between batches instead of
    // after the whole backlog of one socket read.
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
        enqueue({Inbound::Kind::text, socket, text, {}});
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray& bytes) {
        enqueue({Inbound::Kind::binary, socket, {}, bytes});
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError) {
                enqueue({Inbound::Kind::error, socket, socket->errorString(), {}});
            });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        const bool failed = socket->error() != QAbstractSocket::UnknownSocketError && !socket->errorString().isEmpty();
        enqueue({Inbound::Kind::closed, socket, failed ? socket->errorString() : QStringLiteral("connection failed"), {}});
    });
    log(QStringLiteral("socket.io: opening %1").arg(engineUrl(m_url).toString()));
    socket->open(request);
}

void SocketIoClient::enqueue(Inbound item)
{
    if (item.socket != m_socket)
        return;
    m_inbox.push_back(std::move(item));
    if (m_inboxScheduled)
        return;
    m_inboxScheduled = true;
    QMetaObject::invokeMethod(this, &SocketIoClient::processInbox, Qt::QueuedConnection);
}

void SocketIoClient::processInbox()
{
    m_inboxScheduled = false;
    const std::shared_ptr<bool> alive = m_alive;
    for (int handled = 0; handled < inboxBatch && !m_inbox.empty(); ++handled) {
        Inbound item = std::move(m_inbox.front());
        m_inbox.pop_front();
        // Frames of a transport that has since been dropped are stale.
        if (!item.socket || item.socket != m_socket)
            continue;
        switch (item.kind) {
        case Inbound::Kind::text:
            handleText(item.text);
            break;
        case Inbound::Kind::binary:
            handleBinary(item.bytes);
            break;
        case Inbound::Kind::error:
            handleTransportError(item.text);
            break;
        case Inbound::Kind::closed:
            // A connection that never opened failed; QWebSocket may report
            // the close before the error itself.
            if (!m_engineOpen && m_status != Status::connected)
                handleTransportError(item.text);
            else
                transportLost(QStringLiteral("transport close"));
            break;
        }
        if (!*alive)
            return;
    }
    if (!m_inbox.empty() && !m_inboxScheduled) {
        m_inboxScheduled = true;
        QMetaObject::invokeMethod(this, &SocketIoClient::processInbox, Qt::QueuedConnection);
    }
}

void SocketIoClient::dropSocket(Farewell farewell)
{
    m_pingAlarm.reset();
    m_engineOpen = false;
    m_pendingBinary.reset();
    m_pendingAttachments.clear();
    m_inbox.clear();
    QWebSocket* socket = m_socket;
    m_socket = nullptr;
    if (!socket)
        return;
    socket->disconnect(this);
    if (farewell == Farewell::flush && socket->state() == QAbstractSocket::ConnectedState) {
        // Outlives this client until the closing handshake has written
        // everything queued before it, or the grace period ends.
        socket->setParent(nullptr);
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(closeGracePeriod, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        socket->close();
        return;
    }
    // The socket may be inside one of its own signals right now.
    socket->abort();
    socket->deleteLater();
}

void SocketIoClient::handleText(const QString& text)
{
    if (text.isEmpty())
        return;
    if (m_options.log) {
        // The payload of a received packet is the server's; only our own
        // connect packet carries the token.
        log(QStringLiteral("socket.io: recv ") + trimmedForLog(text));
    }
    const QByteArray bytes = text.toUtf8();
    switch (bytes[0]) {
    case '0':
        handleEngineOpen(bytes.mid(1));
        break;
    case '1':
        transportLost(QStringLiteral("transport close"));
        break;
    case '2': {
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
    QJsonParseError error{};
    const QJsonObject open = QJsonDocument::fromJson(json, &error).object();
    m_pingInterval = std::chrono::milliseconds(open.value(QLatin1String("pingInterval")).toInteger(25000));
    m_pingTimeout = std::chrono::milliseconds(open.value(QLatin1String("pingTimeout")).toInteger(20000));
    m_engineOpen = true;
    armPingTimeout();
    if (m_wantNamespace)
        requestNamespace();
}

void SocketIoClient::requestNamespace()
{
    const quint64 request = ++m_payloadRequest;
    if (!m_payloadSource) {
        sendConnectPacket();
        return;
    }
    QPointer<SocketIoClient> self(this);
    QPointer<QWebSocket> socket = m_socket;
    // The source may answer at once, from inside this call.
    m_payloadSource([self, socket, request](std::optional<QJsonObject> payload) {
        if (!self || request != self->m_payloadRequest || !socket || socket != self->m_socket || !self->m_engineOpen ||
            !self->m_wantNamespace || self->m_status != Status::connecting)
            return;
        if (payload)
            self->m_payload = std::move(*payload);
        self->sendConnectPacket();
    });
}

void SocketIoClient::handleBinary(const QByteArray& bytes)
{
    if (!m_pendingBinary)
        return;
    m_pendingAttachments.append(bytes);
    if (m_pendingAttachments.size() < m_pendingBinary->attachments)
        return;
    const SocketIoPacket packet = *std::exchange(m_pendingBinary, std::nullopt);
    QList<QByteArray> attachments = std::exchange(m_pendingAttachments, {});
    if (packet.type == SocketIoPacket::Type::binaryEvent && packet.data && packet.data->isArray())
        deliverEvent(packet.data->toArray(), std::move(attachments));
}

void SocketIoClient::handleSocketPacket(const QByteArray& text)
{
    const std::optional<SocketIoPacket> packet = SocketIoPacket::decode(text);
    if (!packet || packet->nsp != QLatin1String("/"))
        return;
    switch (packet->type) {
    case SocketIoPacket::Type::connect:
        if (!m_wantNamespace)
            return;
        m_reconnecting = false;
        m_reconnectAttempt = 0;
        setStatus(Status::connected);
        dispatchClientEvent(QStringLiteral("connect"), QJsonArray{QStringLiteral("/")});
        break;
    case SocketIoPacket::Type::disconnect:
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
        refusal.items = QJsonArray{packet->data.value_or(QJsonValue())};
        refusal.handshakeRefusal = true;
        dispatch(QStringLiteral("error"), refusal);
        break;
    }
    case SocketIoPacket::Type::event:
        if (packet->data && packet->data->isArray())
            deliverEvent(packet->data->toArray(), {});
        break;
    case SocketIoPacket::Type::binaryEvent:
        if (packet->attachments == 0) {
            if (packet->data && packet->data->isArray())
                deliverEvent(packet->data->toArray(), {});
        } else {
            m_pendingBinary = *packet;
            m_pendingAttachments.clear();
        }
        break;
    case SocketIoPacket::Type::ack:
    case SocketIoPacket::Type::binaryAck:
        // This client never asks for acknowledgements.
        break;
    }
}

void SocketIoClient::deliverEvent(const QJsonArray& data, QList<QByteArray> attachments)
{
    if (m_status != Status::connected || data.isEmpty() || !data.first().isString())
        return;
    EventData event;
    event.items = data;
    event.items.removeFirst();
    event.attachments = std::move(attachments);
    dispatch(data.first().toString(), event);
}

void SocketIoClient::handleTransportError(const QString& message)
{
    if (m_status == Status::connected) {
        // A connected transport that fails is a lost connection, which the
        // disconnected signal reports; it is not a refusal.
        return;
    }
    log(QStringLiteral("socket.io: transport error: %1").arg(message));
    QPointer<QWebSocket> socket = m_socket;
    if (!dispatchClientEvent(QStringLiteral("error"), QJsonArray{message}))
        return;
    // The handlers may have closed the transport themselves.
    if (socket && socket == m_socket)
        transportLost(QStringLiteral("transport error"));
}

void SocketIoClient::transportLost(const QString& reason)
{
    const bool wasOpen = m_socket != nullptr;
    dropSocket();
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
        const bool first = !m_reconnecting;
        m_reconnecting = true;
        if (first) {
            const bool wasConnected = m_status == Status::connected;
            setStatus(Status::connecting);
            if (wasConnected && !dispatchClientEvent(QStringLiteral("disconnect"), QJsonArray{reason}))
                return;
            // A handler may have given up on the connection meanwhile.
            if (!m_reconnecting)
                return;
            if (!dispatchClientEvent(QStringLiteral("reconnect"), QJsonArray{reason}))
                return;
        }
        // A handler may have given up on the connection meanwhile.
        if (m_reconnecting && m_wantNamespace && !m_socket)
            scheduleReconnect();
        return;
    }
    m_wantNamespace = false;
    setStatus(Status::disconnected);
    dispatchClientEvent(QStringLiteral("disconnect"), QJsonArray{reason});
}

void SocketIoClient::scheduleReconnect()
{
    ++m_reconnectAttempt;
    const int shift = std::min(m_reconnectAttempt - 1, 8);
    auto delay = std::min<Clock::duration>(reconnectBase * (1 << shift), reconnectMax);
    const double spread = (QRandomGenerator::global()->generateDouble() * 2.0 - 1.0) * reconnectSpread;
    delay += std::chrono::duration_cast<Clock::duration>(delay * spread);
    const int attempt = m_reconnectAttempt;
    log(QStringLiteral("socket.io: reconnect attempt %1 in %2 ms")
            .arg(QString::number(attempt),
                 QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count())));
    QPointer<SocketIoClient> self(this);
    m_reconnectAlarm = m_clock.arm(m_clock.now() + delay, [self, attempt] {
        if (!self || !self->m_reconnecting || !self->m_wantNamespace)
            return;
        // Runs inside the alarm; take the alarm away only after it has rung.
        QMetaObject::invokeMethod(
            self,
            [self, attempt] {
                if (!self || !self->m_reconnecting || !self->m_wantNamespace || self->m_socket)
                    return;
                self->m_reconnectAlarm.reset();
                if (!self->dispatchClientEvent(QStringLiteral("reconnectAttempt"), QJsonArray{attempt}))
                    return;
                if (self->m_reconnecting && self->m_wantNamespace && !self->m_socket)
                    self->openEngine();
            },
            Qt::QueuedConnection);
    });
}

void SocketIoClient::armPingTimeout()
{
    QPointer<SocketIoClient> self(this);
    QPointer<QWebSocket> socket = m_socket;
    m_pingAlarm = m_clock.arm(m_clock.now() + m_pingInterval + m_pingTimeout, [self, socket] {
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
    packet.data = m_payload;
    sendText(packet.encode(), true);
}

void SocketIoClient::sendText(const QByteArray& text, bool secret)
{
    if (!m_socket)
        return;
    if (m_options.log) {
        // The connect packet carries the auth payload and with it the token.
        log(secret ? QStringLiteral("socket.io: send 4") + QString::fromLatin1(text.left(1)) + QStringLiteral(" <auth withheld>")
                   : QStringLiteral("socket.io: send 4") + trimmedForLog(QString::fromUtf8(text)));
    }
    QByteArray frame;
    frame.reserve(text.size() + 1);
    frame.append('4').append(text);
    m_socket->sendTextMessage(QString::fromUtf8(frame));
}

void SocketIoClient::sendEngine(char type)
{
    if (m_socket)
        m_socket->sendTextMessage(QString(QLatin1Char(type)));
}

void SocketIoClient::setStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    dispatchClientEvent(QStringLiteral("statusChange"), QJsonArray{statusText(status)});
}

bool SocketIoClient::dispatch(const QString& event, const EventData& data)
{
    const auto found = m_handlers.constFind(event);
    if (found == m_handlers.constEnd())
        return true;
    // Handlers may register more handlers or destroy this client.
    const std::vector<Handler> handlers = *found;
    const std::shared_ptr<bool> alive = m_alive;
    for (const Handler& handler : handlers) {
        handler(data);
        if (!*alive)
            return false;
    }
    return true;
}

bool SocketIoClient::dispatchClientEvent(const QString& event, const QJsonArray& items)
{
    EventData data;
    data.items = items;
    return dispatch(event, data);
}

void SocketIoClient::log(const QString& text) const
{
    if (m_options.log && m_logSink)
        m_logSink(text);
}

} // namespace orvane
