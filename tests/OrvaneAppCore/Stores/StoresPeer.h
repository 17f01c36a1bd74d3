#pragma once

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvanePlatform/ManualClock.h"

#include "support/NodePeer.h"
#include "support/RunTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <memory>

namespace orvane::test {

// The stateful back-end peer, which keeps each organisation's templates,
// routines, dictionary and shares, and a REST client signed in to it with
// organisation "org-a" active. Controls fail, hold and count requests.
class StoresPeer {
public:
    static inline const QString orgA = QStringLiteral("org-a");
    static inline const QString orgB = QStringLiteral("org-b");

    StoresPeer()
    {
        server.start();
        Configuration configuration;
        configuration.apiBaseURL =
            QUrl(server.controlGet(QStringLiteral("/__app")).object().value(QLatin1String("url")).toString());
        client = std::make_unique<DravikClient>(
            configuration, []() -> QCoro::Task<QString> { co_return QStringLiteral("token-stores"); }, nam, std::nullopt,
            std::nullopt, [] {}, offline, clock);
        client->setActiveOrganisationID(orgA);
    }

    // What the organisation holds: { userTemplates, library, routines,
    // entries, packs, shares, policy, targets, sharedWithMe }.
    void setLists(QJsonObject lists, const QString& org = orgA) const
    {
        lists.insert(QStringLiteral("org"), org);
        server.controlPost(QStringLiteral("/__lists"), QJsonDocument(lists));
    }
    // Every request to the list routes: { method, path, org, body }.
    QJsonArray requests() const
    {
        return server.controlGet(QStringLiteral("/__lists")).object().value(QLatin1String("requests")).toArray();
    }
    int count(const QString& method, const QString& path) const
    {
        int n = 0;
        for (const QJsonValue request : requests()) {
            const QJsonObject r = request.toObject();
            n += r.value(QLatin1String("method")).toString() == method && r.value(QLatin1String("path")).toString() == path;
        }
        return n;
    }
    // The next `times` such requests answer the status with the detail text,
    // which is what the user is then shown.
    void fail(const QString& method, const QString& path, int status = 500, int times = 1) const
    {
        server.controlPost(QStringLiteral("/__lists/fail"), QJsonDocument(QJsonObject{{QStringLiteral("method"), method},
                                                                                      {QStringLiteral("path"), path},
                                                                                      {QStringLiteral("status"), status},
                                                                                      {QStringLiteral("times"), times},
                                                                                      {QStringLiteral("detail"), failureText}}));
    }
    void hold(const QString& path, const QString& org = orgA) const
    {
        server.controlPost(QStringLiteral("/__hold"),
                           QJsonDocument(QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("org"), org}}));
    }
    // Waits until that many requests are held back.
    bool awaitHeld(int count) const
    {
        return waitUntil([this, count] {
            return server.controlGet(QStringLiteral("/__held")).object().value(QLatin1String("held")).toInt() >= count;
        });
    }
    void release() const { server.controlPost(QStringLiteral("/__release"), QJsonDocument(QJsonObject{})); }

    static inline const QString failureText = QStringLiteral("Tjenesten svarer ikke akkurat nå.");

    NodePeer server{QStringLiteral("server.mjs")};
    QNetworkAccessManager nam;
    OfflineSimulation offline;
    ManualClock clock;
    std::unique_ptr<DravikClient> client;
};

} // namespace orvane::test
