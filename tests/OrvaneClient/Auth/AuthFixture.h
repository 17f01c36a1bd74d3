/*
 * Gives a test a whole sign-in setup of its own: a peer process answers the token endpoint as
 * scripted, and the clock, browser, log and configuration are members that the test reads or
 * changes. SetUp has to start the peer before it builds the issuer address, because the port comes
 * from the running peer, and it makes the manager last. A test then scripts answers, calls the
 * manager and reads back through tokenRequests what reached the peer. The manager gets its
 * configuration, store, browser and log through lambdas over these members, so a test can change
 * them without making a new manager.
 */
#pragma once

#include "OrvaneClient/Auth/AuthManager.h"
#include "OrvaneClient/Auth/DefaultAuthWebSession.h"
#include "OrvaneClient/Auth/TokenStore.h"
#include "OrvaneClient/Auth/UrlHandOff.h"
#include "OrvaneClient/Keychain/Keychain.h"
#include "OrvanePlatform/ManualClock.h"
#include "OrvanePlatform/UserDefaults.h"

#include "support/NodePeer.h"
#include "support/RunTask.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace orvane::test {

// A sign-in manager against the scripted back-end peer standing in for the
// token endpoint, with its own keychain service and preference file.
struct AuthFixture : ::testing::Test {
    NodePeer peer{QStringLiteral("backend.mjs")};
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    // The random part gives each fixture its own keychain service, so tests running side by side
    // cannot read or delete each other's item.
    const QString service = QStringLiteral("no.orvane.tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString account = QStringLiteral("oauth_credentials.local");
    // A fixed start lets tests compare expiry times exactly, as in now().addSecs(120), with no
    // tolerance for time that passes during the run.
    ManualClock clock{std::chrono::milliseconds(QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch())};
    QNetworkAccessManager session;
    UrlHandOff handOff;
    QList<QUrl> opened;
    // The lambda below records the address before it returns this, so a refused opening still adds
    // an entry to opened.
    bool browserOpens = true;
    DefaultAuthWebSession webSession{handOff, [this](const QUrl& url) {
                                         opened << url;
                                         return browserOpens;
                                     }};
    QStringList logLines;
    Configuration configuration;
    // Declared after everything it is given: members are destroyed in reverse order, so the
    // manager goes before the session, web session and clock.
    std::unique_ptr<AuthManager> manager;

    void SetUp() override
    {
        peer.start();
        configuration.oauth.issuer = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(peer.port()));
        configuration.oauth.clientID = QStringLiteral("312345678901234567");
        configuration.oauth.orgID = QStringLiteral("298765432109876543");
        configuration.oauth.redirectURI = QUrl(QStringLiteral("orvane://oauth/callback"));
        configuration.oauth.logoutRedirectURI = QUrl(QStringLiteral("orvane://oauth/logout"));
        configuration.oauth.scopes = OAuthConfiguration::scopesFor(configuration.oauth.orgID);
        makeManager();
    }

    // May be called again in the middle of a test. The new manager starts without what the old one
    // held in memory, while the keychain item and preference file stay as they are.
    void makeManager()
    {
        manager = std::make_unique<AuthManager>([this] { return configuration; }, [this] { return store(); }, session, webSession,
                                                [this](const QString& line) { logLines << line; }, clock);
    }

    // The keychain item lies outside the temporary folder, so it has to be removed by hand.
    void TearDown() override { runTask(Keychain(service).remove(account)); }

    // Each call builds a store over the same service, account and preferences, so a test sees what
    // the manager has saved.
    TokenStore store() { return TokenStore(service, account, defaults); }

    QDateTime now() const
    {
        return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now()).count(),
                                              Qt::UTC);
    }

    // With delayMs the answer is held back, which gives a test time to act while the request is
    // under way.
    void scriptToken(int status, const QJsonObject& body, int times = 1, int delayMs = 0)
    {
        peer.controlPost(QStringLiteral("/__script"), QJsonDocument(QJsonObject{{u"method"_s, u"POST"_s},
                                                                                {u"path"_s, u"/oauth/v2/token"_s},
                                                                                {u"status"_s, status},
                                                                                {u"body"_s, body},
                                                                                {u"times"_s, times},
                                                                                {u"delayMs"_s, delayMs}}));
    }

    // Takes text rather than an object, for bodies that scriptToken cannot express: an HTML page,
    // broken JSON or nothing at all.
    void scriptRawToken(int status, const QString& rawBody)
    {
        peer.controlPost(QStringLiteral("/__script"), QJsonDocument(QJsonObject{{u"method"_s, u"POST"_s},
                                                                                {u"path"_s, u"/oauth/v2/token"_s},
                                                                                {u"status"_s, status},
                                                                                {u"rawBody"_s, rawBody},
                                                                                {u"times"_s, 1}}));
    }

    // Keeps the order of the peer's record, which grows until a test posts to /__reset; counts
    // after that start again from zero.
    QJsonArray tokenRequests()
    {
        QJsonArray result;
        for (const QJsonValue& request : peer.controlGet(QStringLiteral("/__requests")).array()) {
            if (request.toObject()[u"path"_s].toString() == QLatin1String("/oauth/v2/token"))
                result.append(request);
        }
        return result;
    }

    // Saves credentials whose expiry is relative to the manual clock; a negative number gives a
    // token that has already expired. The returned copy is for comparing with a later load.
    OAuthCredentials storedCredentials(qint64 expiresInSeconds, std::optional<QString> refreshToken = QStringLiteral("rt-1"))
    {
        OAuthCredentials credentials{u"at-1"_s,   std::move(refreshToken),         u"id-1"_s,
                                     u"Bearer"_s, now().addSecs(expiresInSeconds), u"subject-1"_s};
        runTask(store().save(credentials));
        return credentials;
    }
};

} // namespace orvane::test
