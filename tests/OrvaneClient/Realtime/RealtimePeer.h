#pragma once

#include "support/NodePeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace orvane::test {

// The scripted socket.io 4 server (tests/peers/realtime.mjs) for one test.
class RealtimePeer {
public:
    explicit RealtimePeer(QStringList arguments = {}) : m_peer(QStringLiteral("realtime.mjs"), std::move(arguments))
    {
        m_peer.start();
    }

    QUrl url() const { return m_peer.url(); }

    // Every handshake the auth middleware saw, refused ones included.
    QJsonArray handshakes() const { return m_peer.controlGet(QStringLiteral("/__handshakes")).array(); }
    // Every event received except unrecorded chunks: {socket, name, args}.
    QJsonArray events() const { return m_peer.controlGet(QStringLiteral("/__events")).object().value(u"events"_s).toArray(); }
    int chunkCount() const { return m_peer.controlGet(QStringLiteral("/__events")).object().value(u"chunkCount"_s).toInt(); }
    QJsonArray eventsNamed(const QString& name) const
    {
        QJsonArray out;
        for (const auto& e : events())
            if (e.toObject().value(u"name"_s).toString() == name)
                out.append(e);
        return out;
    }

    void post(const QString& path, const QJsonObject& body = {}) const { m_peer.controlPost(path, QJsonDocument(body)); }
    // {mode: "refuse", message, data, times}
    void refuseHandshakes(const QJsonObject& rule) const { post(QStringLiteral("/__auth"), rule); }
    void setAckPolicy(const QJsonObject& policy) const { post(QStringLiteral("/__ack"), policy); }
    void emitToAll(const QString& event, const QJsonArray& args) const
    {
        post(QStringLiteral("/__emit"), QJsonObject{{u"event"_s, event}, {u"args"_s, args}});
    }
    void dropConnections() const { post(QStringLiteral("/__drop-connections")); }
    // Engine connections the server holds open.
    int engines() const { return m_peer.controlGet(QStringLiteral("/__engines")).object().value(u"count"_s).toInt(-1); }

private:
    NodePeer m_peer;
};

} // namespace orvane::test
