#include "OrvaneClient/Realtime/EngineIoSocket.h"

#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <chrono>

namespace orvane {

namespace {
// Long enough for a backlog of audio on a slow uplink, short enough that a
// vanished server does not keep the connection around.
constexpr std::chrono::milliseconds closeGracePeriod{10'000};

QString trimmedForLog(const QString& text)
{
    constexpr qsizetype limit = 200;
    return text.size() <= limit ? text : text.left(limit) + QStringLiteral("… (%1 chars)").arg(text.size());
}
} // namespace

QUrl EngineIoSocket::endpoint(const QUrl& url)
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

EngineIoSocket::Opening EngineIoSocket::make(const QUrl& engineUrl, const Headers& extraHeaders, QObject* parent)
{
    QString origin;
    QNetworkRequest request(engineUrl);
    for (const auto& [name, value] : extraHeaders) {
        // QWebSocket writes its own Origin line; a raw header would duplicate it.
        if (name.compare("origin", Qt::CaseInsensitive) == 0)
            origin = QString::fromUtf8(value);
        else
            request.setRawHeader(name, value);
    }
    return {new QWebSocket(origin, QWebSocketProtocol::VersionLatest, parent), request};
}

void EngineIoSocket::release(QWebSocket* socket, QObject* owner, Farewell farewell)
{
    socket->disconnect(owner);
    if (farewell == Farewell::flush && socket->state() == QAbstractSocket::ConnectedState) {
        // Outlives its owner until the closing handshake has written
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

void EngineIoSocket::sendPacket(QWebSocket& socket, const QByteArray& packet)
{
    QByteArray frame;
    frame.reserve(packet.size() + 1);
    frame.append('4').append(packet);
    socket.sendTextMessage(QString::fromUtf8(frame));
}

QString EngineIoSocket::sendTrace(const QByteArray& packet, bool secret)
{
    return secret ? QStringLiteral("socket.io: send 4") + QString::fromLatin1(packet.left(1)) + QStringLiteral(" <auth withheld>")
                  : QStringLiteral("socket.io: send 4") + trimmedForLog(QString::fromUtf8(packet));
}

QString EngineIoSocket::receiveTrace(const QString& text)
{
    return QStringLiteral("socket.io: recv ") + trimmedForLog(text);
}

} // namespace orvane
