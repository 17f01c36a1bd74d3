#include "OrvaneClient/Auth/UrlHandOff.h"

#include "OrvaneClient/Config/OrvaneBrand.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace orvane {

namespace {
// A URL longer than this is not a callback or a deep link of ours.
constexpr qint64 maxLineBytes = 64 * 1024;
const QByteArray confirmation = QByteArrayLiteral("ok\n");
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
    socket->write(confirmation);
    socket->flush();
    socket->disconnectFromServer();
    if (line.isEmpty()) {
        Q_EMIT activationRequested();
        return;
    }
    const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty())
        Q_EMIT received(url);
}

bool UrlHandOff::send(const QUrl& url, int timeoutMs)
{
    const QByteArray encoded = url.toEncoded();
    // An empty line asks for the application itself.
    if (encoded.isEmpty())
        return false;
    return sendLine(encoded, timeoutMs);
}

bool UrlHandOff::sendActivation(int timeoutMs)
{
    return sendLine(QByteArray(), timeoutMs);
}

bool UrlHandOff::sendLine(const QByteArray& line, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    while (!answer.endsWith('\n')) {
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(timeoutMs))
            return false;
        answer += socket.readAll();
    }
    return answer == confirmation;
}

QString UrlHandOff::loggable(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

} // namespace orvane
