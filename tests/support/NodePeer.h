#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace orvane::test {

// A node script under tests/peers/ on a free loopback port. The script prints
// "listening <port>" once it accepts connections; anything it writes to
// stderr is passed through so a failing peer explains itself in the test log.
class NodePeer {
public:
    explicit NodePeer(QString script, QStringList arguments = {});
    ~NodePeer();
    NodePeer(const NodePeer&) = delete;
    NodePeer& operator=(const NodePeer&) = delete;

    // Throws std::runtime_error when node or the script cannot start.
    void start();
    void stop();

    quint16 port() const { return m_port; }
    // The node process; 0 when it does not run.
    qint64 processId() const { return m_process ? m_process->processId() : 0; }
    QUrl url(const QString& path = QStringLiteral("/")) const;

    // Synchronous helpers for the scripted peers' control endpoints.
    QJsonDocument controlGet(const QString& path) const;
    QJsonDocument controlPost(const QString& path, const QJsonDocument& body) const;
    // The body as written, for a test whose keys must arrive in their order.
    QJsonDocument controlPost(const QString& path, const QByteArray& json) const;

private:
    QString m_script;
    QStringList m_arguments;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

} // namespace orvane::test
