#pragma once

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvanePlatform/ManualClock.h"

#include "support/NodePeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <memory>

namespace orvane::test {

// The stateful back-end peer with a REST client that uses organisation "org-a"
// there. Controls plant sessions, fail or hold requests and show what the
// back-end holds and was asked.
class NotesPeer {
public:
    static inline const QString org = QStringLiteral("org-a");

    // A session the back-end holds, with its inputs and notes.
    struct Planted {
        QString session;
        QStringList inputs;
        QStringList notes;
    };

    NotesPeer()
    {
        server.start();
        Configuration configuration;
        configuration.apiBaseURL =
            QUrl(server.controlGet(QStringLiteral("/__app")).object().value(QLatin1String("url")).toString());
        client = std::make_unique<DravikClient>(
            configuration, []() -> QCoro::Task<QString> { co_return QStringLiteral("token-notes"); }, network, std::nullopt,
            std::nullopt, [] {}, offline, clock);
        client->setActiveOrganisationID(org);
    }

    // { title, fields, inputs: [{ status, transcript }], notes: [{ status }] }
    Planted plant(const QJsonObject& session) const
    {
        const QJsonObject made = server.controlPost(QStringLiteral("/__store/session"), QJsonDocument(session)).object();
        return {made.value(QLatin1String("id")).toString(), strings(made.value(QLatin1String("inputs"))),
                strings(made.value(QLatin1String("notes")))};
    }

    // { sessions, trash, inputs, notes, folders, requests }
    QJsonObject state() const { return server.controlGet(QStringLiteral("/__store")).object(); }

    // The item with this id in one of the state's lists.
    QJsonObject find(const QString& list, const QString& id) const
    {
        for (const QJsonValue item : state().value(list).toArray()) {
            if (item.toObject().value(QLatin1String("id")).toString() == id)
                return item.toObject();
        }
        return {};
    }

    // "METHOD /path" of every request since the peer started.
    QStringList requests() const
    {
        QStringList lines;
        for (const QJsonValue request : state().value(QLatin1String("requests")).toArray()) {
            const QJsonObject r = request.toObject();
            lines.append(r.value(QLatin1String("method")).toString() + QLatin1Char(' ') +
                         r.value(QLatin1String("path")).toString());
        }
        return lines;
    }

    // Of the requests whose path matches the pattern, the first `after` pass
    // and the next `times` answer the status.
    void fail(const QString& method, const QString& pathPattern, int status = 500, int times = 1, int after = 0) const
    {
        server.controlPost(QStringLiteral("/__fail"), QJsonDocument(QJsonObject{{QStringLiteral("method"), method},
                                                                                {QStringLiteral("path"), pathPattern},
                                                                                {QStringLiteral("status"), status},
                                                                                {QStringLiteral("times"), times},
                                                                                {QStringLiteral("after"), after}}));
    }

    void hold(const QString& path) const
    {
        server.controlPost(QStringLiteral("/__hold"),
                           QJsonDocument(QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("org"), org}}));
    }
    int held() const { return server.controlGet(QStringLiteral("/__held")).object().value(QLatin1String("held")).toInt(); }
    void release() const { server.controlPost(QStringLiteral("/__release"), QJsonDocument(QJsonObject{})); }

    NodePeer server{QStringLiteral("server.mjs")};
    QNetworkAccessManager network;
    OfflineSimulation offline;
    ManualClock clock;
    std::unique_ptr<DravikClient> client;

private:
    static QStringList strings(const QJsonValue& value)
    {
        QStringList list;
        for (const QJsonValue item : value.toArray())
            list.append(item.toString());
        return list;
    }
};

} // namespace orvane::test
