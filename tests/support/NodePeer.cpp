/*
 * Runs a script under node as a child process and talks to it over HTTP on the loopback address.
 * start() blocks until the script prints its port on standard output. url() builds addresses from
 * that port, and the control calls send requests there and block until the JSON answer is in.
 * stop() ends the process and sets the port back to 0, so control calls belong between the two.
 */
#include "support/NodePeer.h"

#include "support/TestPaths.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

namespace orvane::test {

NodePeer::NodePeer(QString script, QStringList arguments) : m_script(std::move(script)), m_arguments(std::move(arguments)) {}

NodePeer::~NodePeer()
{
    stop();
}

void NodePeer::start()
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setWorkingDirectory(peersDir());
    QObject::connect(m_process.get(), &QProcess::readyReadStandardError, [p = m_process.get()] {
        const QByteArray text = p->readAllStandardError();
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    });
    m_process->start(QStringLiteral("node"), QStringList{peersDir() + QLatin1Char('/') + m_script} + m_arguments);
    if (!m_process->waitForStarted(10000))
        throw std::runtime_error("cannot start node for peer " + m_script.toStdString());

    QByteArray buffer;
    // One deadline covers the whole wait, so other output before the port line does not extend it.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // Lines already buffered are taken first, since waitForReadyRead waits for new data only.
        if (!m_process->canReadLine() && !m_process->waitForReadyRead(int(deadline.remainingTime())))
            break;
        while (m_process->canReadLine()) {
            const QByteArray line = m_process->readLine().trimmed();
            // For "listening 40123" the prefix is 10 characters long, so mid(10) leaves "40123".
            if (line.startsWith("listening ")) {
                m_port = quint16(line.mid(10).toUInt());
                // Later stdout lines are diagnostics; keep the pipe drained.
                QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, [p = m_process.get()] {
                    const QByteArray text = p->readAllStandardOutput();
                    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
                });
                return;
            }
        }
        if (m_process->state() != QProcess::Running)
            break;
    }
    const QByteArray err = m_process->readAllStandardError();
    // A failed start leaves no process behind and the port at 0.
    stop();
    throw std::runtime_error("peer " + m_script.toStdString() + " did not report its port: " + err.toStdString());
}

void NodePeer::stop()
{
    // Makes a second call harmless, such as the destructor's after an explicit stop().
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        // A script that ignores the polite request is killed after 5 s, so stopping takes about 7
        // s at worst.
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    m_process.reset();
    m_port = 0;
}

QUrl NodePeer::url(const QString& path) const
{
    QUrl u;
    u.setScheme(QStringLiteral("http"));
    u.setHost(QStringLiteral("127.0.0.1"));
    u.setPort(m_port);
    u.setPath(path);
    return u;
}

namespace {
QJsonDocument waitForJson(QNetworkReply* reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    // After the 10 s timer the reply is still running and reports no error yet, so isFinished() is
    // what reveals a time-out.
    if (!reply->isFinished() || reply->error() != QNetworkReply::NoError) {
        const std::string why = reply->errorString().toStdString();
        reply->deleteLater();
        throw std::runtime_error("peer control request failed: " + why);
    }
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return QJsonDocument::fromJson(body);
}
} // namespace

QJsonDocument NodePeer::controlGet(const QString& path) const
{
    // The manager owns the reply and goes at return, which works because waitForJson has read the
    // whole body by then.
    QNetworkAccessManager nam;
    return waitForJson(nam.get(QNetworkRequest(url(path))));
}

QJsonDocument NodePeer::controlPost(const QString& path, const QJsonDocument& body) const
{
    return controlPost(path, body.toJson(QJsonDocument::Compact));
}

QJsonDocument NodePeer::controlPost(const QString& path, const QByteArray& json) const
{
    QNetworkAccessManager nam;
    QNetworkRequest request(url(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return waitForJson(nam.post(request, json));
}

} // namespace orvane::test
