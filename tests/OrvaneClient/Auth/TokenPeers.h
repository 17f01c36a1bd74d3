#pragma once

#include "OrvaneClient/Auth/AuthManager.h"
#include "OrvaneClient/Auth/DefaultAuthWebSession.h"
#include "OrvaneClient/Auth/TokenStore.h"
#include "OrvaneClient/Auth/UrlHandOff.h"
#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Keychain/Keychain.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/UserDefaults.h"

#include "support/NodePeer.h"
#include "support/ProviderBrowser.h"
#include "support/RunTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUuid>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace orvane::test {

// The identity provider (tests/peers/idp.mjs) and the stateful back-end that
// checks every bearer token at it (tests/peers/server.mjs --idp), with a
// sign-in manager on the wall clock that keeps its credentials in a keychain
// item of its own.
struct TokenPeers {
    static inline const QString clientID = QStringLiteral("312345678901234567");
    static inline const QString orgID = QStringLiteral("298765432109876543");

    NodePeer idp;
    std::unique_ptr<NodePeer> backend;
    QUrl api;
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    const QString service = QStringLiteral("no.orvane.tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString account = QStringLiteral("oauth_credentials.local");
    QNetworkAccessManager session;
    UrlHandOff handOff;
    DefaultAuthWebSession webSession{handOff, [](const QUrl&) { return false; }};
    // The sign-in manager's log.
    QStringList authLines;
    Configuration configuration;
    std::unique_ptr<AuthManager> manager;

    // idpOptions: the provider's options before its client and organisation.
    explicit TokenPeers(QStringList idpOptions = {}) : idp(QStringLiteral("idp.mjs"), idpOptions << clientID << orgID) {}
    ~TokenPeers() { runTask(Keychain(service).remove(account)); }

    void start()
    {
        idp.start();
        backend = std::make_unique<NodePeer>(QStringLiteral("server.mjs"), QStringList{QStringLiteral("--idp"), idp.url().toString()});
        backend->start();
        api = QUrl(backend->controlGet(QStringLiteral("/__app")).object().value(QStringLiteral("url")).toString());
        configuration = Configuration::forEnvironment(OrvaneEnvironment::local);
        configuration.apiBaseURL = api;
        configuration.socketURL = api;
        configuration.frontendURL = QUrl(QStringLiteral("https://app.orvane.example"));
        configuration.oauth.issuer = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(idp.port()));
        configuration.oauth.clientID = clientID;
        configuration.oauth.orgID = orgID;
        configuration.oauth.redirectURI = QUrl(QStringLiteral("orvane://oauth/callback"));
        configuration.oauth.scopes = OAuthConfiguration::scopesFor(orgID);
        manager = std::make_unique<AuthManager>([this] { return configuration; }, [this] { return store(); }, session, webSession,
                                                [this](const QString& line) { authLines << line; }, SystemClock::wall());
    }

    TokenStore store() { return TokenStore(service, account, defaults); }

    // Signed in at the provider, as an earlier run of the application left
    // it: the credentials in the keychain, their life unknown to the manager.
    OAuthCredentials signIn()
    {
        const PKCE pkce = PKCE::generate();
        const std::optional<QUrl> callback = providerCallback(AuthManager::authorizationURL(configuration.oauth, pkce));
        if (!callback)
            throw std::runtime_error("the browser did not come back");
        const OAuthCredentials credentials = runTask(manager->exchangeCallback(*callback, pkce, configuration.oauth));
        runTask(store().save(credentials));
        return credentials;
    }

    // The provider's record of its token requests that refreshed (or tried to).
    QJsonArray refreshRequests() const
    {
        QJsonArray refreshes;
        for (const QJsonValue& request : idp.controlGet(QStringLiteral("/__token-requests")).array()) {
            if (request.toObject().value(QStringLiteral("grant_type")).toString() == QLatin1String("refresh_token"))
                refreshes.append(request);
        }
        return refreshes;
    }

    int refreshes() const { return int(refreshRequests().size()); }

    // The bearer tokens the back-end received on a path, in order.
    QStringList bearersOn(const QString& path) const
    {
        QStringList tokens;
        for (const QJsonValue& request : backend->controlGet(QStringLiteral("/__bearers")).array()) {
            if (request.toObject().value(QStringLiteral("path")).toString() == path)
                tokens << request.toObject().value(QStringLiteral("token")).toString();
        }
        return tokens;
    }

    // The back-end's answer to GET /api/users/me with this token.
    int meStatus(const QString& token)
    {
        QNetworkRequest request(api.resolved(QUrl(QStringLiteral("/api/users/me"))));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        std::unique_ptr<QNetworkReply> reply(session.get(request));
        waitUntil([&] { return reply->isFinished(); }, std::chrono::seconds(10));
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    QString authLog() const { return authLines.join(QLatin1Char('\n')); }
};

} // namespace orvane::test
