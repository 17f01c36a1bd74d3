#pragma once

#include "support/NodePeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <utility>

namespace orvane::test {

// The stateful back-end peer (REST and socket.io on one port), with the
// controls the recording commands' tests use.
class BackendPeer {
public:
    BackendPeer() : m_server(QStringLiteral("server.mjs"))
    {
        m_server.start();
        api = QUrl(m_server.controlGet(QStringLiteral("/__app")).object().value(QLatin1String("url")).toString());
    }

    QUrl api;

    // The next `times` requests of that method to a path matching the
    // regular expression get the status, before any route sees them.
    void fail(const QString& method, const QString& pathPattern, int status, int times = 1) const
    {
        post(QStringLiteral("/__refuse"), QJsonObject{{QStringLiteral("method"), method},
                                                      {QStringLiteral("path"), pathPattern},
                                                      {QStringLiteral("status"), status},
                                                      {QStringLiteral("times"), times}});
    }
    void silence(bool on) const { post(QStringLiteral("/__silence"), QJsonObject{{QStringLiteral("on"), on}}); }
    // While on, requests wait unanswered; once off they are answered in order.
    void freeze(bool on) const { post(QStringLiteral("/__freeze"), QJsonObject{{QStringLiteral("on"), on}}); }
    // While on, every connection to the back-end is cut and new ones are
    // dropped, as a lost network does.
    void outage(bool on) const { post(QStringLiteral("/__outage"), QJsonObject{{QStringLiteral("on"), on}}); }
    // The REST requests waiting for the freeze to end.
    qsizetype frozenRequests() const
    {
        return m_server.controlGet(QStringLiteral("/__frozen")).object().value(QLatin1String("requests")).toArray().size();
    }
    void ackDelay(int milliseconds) const
    {
        post(QStringLiteral("/__config"), QJsonObject{{QStringLiteral("ackDelayMs"), milliseconds}});
    }
    void routines(const QJsonArray& routines) const
    {
        post(QStringLiteral("/__routines"), QJsonObject{{QStringLiteral("routines"), routines}});
    }
    void account(const QJsonObject& account) const { post(QStringLiteral("/__account"), account); }
    QStringList sessionIDs() const
    {
        QStringList ids;
        for (const QJsonValue& s : m_server.controlGet(QStringLiteral("/__sessions")).array())
            ids << s.toObject().value(QLatin1String("id")).toString();
        return ids;
    }
    // The input's status on the server; empty when it has no such input.
    QString inputStatus(const QString& inputID) const
    {
        for (const QJsonValue& i : m_server.controlGet(QStringLiteral("/__inputs")).array())
            if (i.toObject().value(QLatin1String("id")).toString() == inputID)
                return i.toObject().value(QLatin1String("status")).toString();
        return QString();
    }
    // The chunk numbers the server holds of the recording.
    QList<qint64> chunks(const QString& inputID) const
    {
        QList<qint64> out;
        for (const QJsonValue& c : recording(inputID).value(QLatin1String("chunks")).toArray())
            out << c.toObject().value(QLatin1String("chunk")).toInteger();
        return out;
    }
    // The chunks the server holds of the recording, by segment number.
    QMap<qint64, QList<qint64>> chunksBySegment(const QString& inputID) const
    {
        QMap<qint64, QList<qint64>> out;
        for (const QJsonValue& c : recording(inputID).value(QLatin1String("chunks")).toArray())
            out[c.toObject().value(QLatin1String("segment")).toInteger()]
                << c.toObject().value(QLatin1String("chunk")).toInteger();
        return out;
    }
    // The server's account of the recording's chunks: those held, the
    // copies and the refused segments, and its current segment.
    QJsonObject recording(const QString& inputID) const
    {
        return m_server.controlGet(QStringLiteral("/__chunks"))
            .object()
            .value(QLatin1String("recordings"))
            .toObject()
            .value(inputID)
            .toObject();
    }
    // An input of the session as a client of that origin left it.
    QString plantInput(const QString& sessionID, const QString& status, const QString& origin) const
    {
        return m_server
            .controlPost(QStringLiteral("/__inputs"), QJsonDocument(QJsonObject{{QStringLiteral("session_id"), sessionID},
                                                                                {QStringLiteral("status"), status},
                                                                                {QStringLiteral("origin"), origin}}))
            .object()
            .value(QLatin1String("id"))
            .toString();
    }

    NodePeer& server() { return m_server; }

private:
    void post(const QString& path, const QJsonObject& body) const { m_server.controlPost(path, QJsonDocument(body)); }

    NodePeer m_server;
};

} // namespace orvane::test
