/*
 * Runs a pair of NodePeer scripts for session tests and hands out a Configuration that points at
 * them. Construction brings up the identity provider, then the back-end with the provider's URL,
 * and then asks the back-end for its API address. After that, tests steer and observe the back-end
 * through its control paths, separately from the API address the client is given.
 */
#pragma once

#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Config/OAuthConfiguration.h"

#include "support/NodePeer.h"
#include "support/TestPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace orvane::test {

// The identity provider and the stateful back-end that checks every bearer
// token at it. The back-end's account controls say what the signed-in user,
// the organisations and each organisation's folders are.
class SessionPeers {
public:
    static inline const QString clientID = QStringLiteral("312345678901234567");
    static inline const QString orgID = QStringLiteral("298765432109876543");

    SessionPeers()
    {
        // The provider has to be started first, because its URL becomes a command-line argument of
        // the back-end.
        idp.start();
        server =
            std::make_unique<NodePeer>(QStringLiteral("server.mjs"), QStringList{QStringLiteral("--idp"), idp.url().toString()});
        server->start();
        // A reply without "url" raises no error here; api just ends up an empty QUrl.
        api = QUrl(server->controlGet(QStringLiteral("/__app")).object().value(QLatin1String("url")).toString());
    }

    // Declared before server, so it is destroyed after it and the provider outlives the back-end
    // that refers to it. It receives the same IDs that configuration() uses.
    NodePeer idp{QStringLiteral("idp.mjs"), {clientID, orgID}};
    std::unique_ptr<NodePeer> server;
    QUrl api;

    QUrl issuer() const { return idp.url().adjusted(QUrl::StripTrailingSlash); }

    Configuration configuration() const
    {
        // REST and socket traffic share one address. Fields not assigned here keep their defaults.
        Configuration configuration;
        configuration.apiBaseURL = api;
        configuration.socketURL = api;
        configuration.frontendURL = QUrl(QStringLiteral("http://127.0.0.1"));
        configuration.oauth.issuer = issuer();
        configuration.oauth.clientID = clientID;
        configuration.oauth.orgID = orgID;
        configuration.oauth.redirectURI = QUrl(QStringLiteral("orvane://oauth/callback"));
        configuration.oauth.logoutRedirectURI = QUrl(QStringLiteral("orvane://oauth/logout"));
        configuration.oauth.scopes = OAuthConfiguration::scopesFor(orgID);
        return configuration;
    }

    // { user, organisations, folders: { <org id>: [...] }, fail: { me, organisations } }
    void setAccount(const QJsonObject& account) const
    {
        // Const methods can still change the back-end's state, since constness stops at the
        // pointer.
        server->controlPost(QStringLiteral("/__account"), QJsonDocument(account));
    }
    // How often /api/users/me, /api/organisations and /api/folders were asked.
    QJsonObject asked() const
    {
        // A missing "asked" gives an empty object, so a count read from it with toInt() is 0.
        return server->controlGet(QStringLiteral("/__account")).object().value(QLatin1String("asked")).toObject();
    }
    void hold(const QString& path, const QString& org) const
    {
        server->controlPost(QStringLiteral("/__hold"),
                            QJsonDocument(QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("org"), org}}));
    }
    int held() const { return server->controlGet(QStringLiteral("/__held")).object().value(QLatin1String("held")).toInt(); }
    // The body is empty, so a release names no path or organisation, unlike hold().
    void release() const { server->controlPost(QStringLiteral("/__release"), QJsonDocument(QJsonObject{})); }
};

} // namespace orvane::test
