#include "OrvaneClient/Auth/UrlHandOff.h"

#include "OrvaneClient/Config/OrvaneBrand.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <algorithm>

namespace orvane {

namespace {
// A URL longer than this is not a callback or a deep link of ours.
constexpr qint64 maxLineBytes = 64 * 1024;
const QByteArray confirmation = QByteArrayLiteral("ok\n");
int remainingMs(const QDeadlineTimer& deadline)
{
    return int(std::max<qint64>(deadline.remainingTime(), 0));
}
} // namespace

UrlHandOff::UrlHandOff(QObject* parent) : QObject(parent) {}

UrlHandOff::~UrlHandOff() = default;

QString UrlHandOff::serverName()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(OrvaneBrand::bundleIdentifier() + QStringLiteral(".urls"));
}

bool UrlHandOff::listen()
{
    if (m_server && m_server->isListening())
        return true;
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName();
    // Listening with access options replaces an existing socket file, so a
    // live receiver must be asked first; a file nobody answers on is the
    // leftover of a crashed instance.
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(1000))
            return false;
    }
    QLocalServer::removeServer(name);
    if (!m_server->listen(name))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &UrlHandOff::accept);
    return true;
}

bool UrlHandOff::isListening() const
{
    return m_server && m_server->isListening();
}

void UrlHandOff::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        readFrom(socket);
    }
}

void UrlHandOff::readFrom(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxLineBytes)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(maxLineBytes).trimmed();
    // A sender that gave up waiting (this instance was busy or stopped) has
    // told its user the line was not taken: acting on it now would surprise
    // them, and a sign-in's code has expired by then anyway.
    if (socket->state() != QLocalSocket::ConnectedState)
        return;
    socket->write(confirmation);
    if (!socket->flush() || socket->state() != QLocalSocket::ConnectedState)
        return;
    socket->disconnectFromServer();
    if (line.isEmpty()) {
        Q_EMIT activationRequested();
        return;
    }
    const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty())
        Q_EMIT received(url);
}

UrlHandOff::Delivery UrlHandOff::deliver(const QUrl& url, int timeoutMs)
{
    const QByteArray encoded = url.toEncoded();
    // An empty line asks for the application itself.
    if (encoded.isEmpty())
        return Delivery::notConfirmed;
    return deliverLine(encoded, timeoutMs);
}

UrlHandOff::Delivery UrlHandOff::deliverActivation(int timeoutMs)
{
    return deliverLine(QByteArray(), timeoutMs);
}

bool UrlHandOff::send(const QUrl& url, int timeoutMs)
{
    return deliver(url, timeoutMs) == Delivery::taken;
}

bool UrlHandOff::sendActivation(int timeoutMs)
{
    return deliverActivation(timeoutMs) == Delivery::taken;
}

UrlHandOff::Delivery UrlHandOff::deliverLine(const QByteArray& line, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(remainingMs(deadline)))
        return Delivery::nobodyReceives;
    // One connection for as long as the receiver takes: a receiver whose
    // event loop is busy (or stopped) still has its connections queued by
    // the kernel, and each one more would bring the line once more when it wakes.
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(remainingMs(deadline)))
        return Delivery::notConfirmed;
    QByteArray answer;
    while (!answer.endsWith('\n')) {
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(remainingMs(deadline)))
            return Delivery::notConfirmed;
        answer += socket.readAll();
    }
    return answer == confirmation ? Delivery::taken : Delivery::notConfirmed;
}

QString UrlHandOff::loggable(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

} // namespace orvane
