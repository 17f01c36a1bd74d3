// Short-lived access tokens against the real peers: the identity provider
// (tests/peers/idp.mjs) issuing 4 s tokens and the stateful back-end
// (tests/peers/server.mjs --idp) that takes a token only until it expires,
// as the real back-end does. The sign-in manager refreshes each token once,
// half-way through its life, however many requests ask; the back-end refuses
// a token once its life is over, over REST and at the socket's handshake;
// and a socket with a token source replaces a token the back-end refused.
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Auth/AuthManager.h"
#include "OrvaneClient/Auth/DefaultAuthWebSession.h"
#include "OrvaneClient/Auth/TokenStore.h"
#include "OrvaneClient/Auth/UrlHandOff.h"
#include "OrvaneClient/Keychain/Keychain.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Realtime/OrvaneSocket.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/UserDefaults.h"

#include "support/NodePeer.h"
#include "support/ProviderBrowser.h"
#include "support/RunTask.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

const QString clientID = QStringLiteral("312345678901234567");
const QString orgID = QStringLiteral("298765432109876543");
constexpr int tokenSeconds = 4;

struct ShortTokens : ::testing::Test {
    NodePeer idp{QStringLiteral("idp.mjs"), {u"--access-token-seconds"_s, QString::number(tokenSeconds), clientID, orgID}};
    std::unique_ptr<NodePeer> backend;
    QUrl api;
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    const QString service = QStringLiteral("no.orvane.tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString account = QStringLiteral("oauth_credentials.local");
    QNetworkAccessManager session;
    UrlHandOff handOff;
    DefaultAuthWebSession webSession{handOff, [](const QUrl&) { return false; }};
    QStringList logLines;
    Configuration configuration;
    std::unique_ptr<AuthManager> manager;
    OfflineSimulation offline;

    void SetUp() override
    {
        idp.start();
        backend = std::make_unique<NodePeer>(QStringLiteral("server.mjs"), QStringList{u"--idp"_s, idp.url().toString()});
        backend->start();
        api = QUrl(backend->controlGet(u"/__app"_s).object().value(u"url"_s).toString());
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
                                                [this](const QString& line) { logLines << line; }, SystemClock::wall());
    }

    void TearDown() override { runTask(Keychain(service).remove(account)); }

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

    int refreshes() const
    {
        int count = 0;
        for (const QJsonValue& request : idp.controlGet(u"/__token-requests"_s).array())
            count += request.toObject().value(u"grant_type"_s).toString() == u"refresh_token"_s ? 1 : 0;
        return count;
    }

    // The back-end's answer to GET /api/users/me with this token.
    int meStatus(const QString& token)
    {
        QNetworkRequest request(api.resolved(QUrl(u"/api/users/me"_s)));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        std::unique_ptr<QNetworkReply> reply(session.get(request));
        waitUntil([&] { return reply->isFinished(); }, 10s);
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
};

} // namespace

TEST_F(ShortTokens, EachTokenIsRefreshedOnceAndTheBackEndTakesItOnlyUntilItExpires)
{
    const OAuthCredentials first = signIn();
    ASSERT_EQ(meStatus(first.accessToken), 200);

    // Requests as a busy application makes them, ten a second for 12 s,
    // through the REST client and its token provider.
    DravikClient client(
        configuration, [this] { return manager->validCredentials(); }, session, std::nullopt, std::nullopt, [] {}, offline,
        SystemClock::uptime());
    QElapsedTimer elapsed;
    elapsed.start();
    int requests = 0;
    int failures = 0;
    while (elapsed.elapsed() < 12'000) {
        try {
            runTask(client.fetchCurrentUser());
        } catch (const std::exception& error) {
            ++failures;
            ADD_FAILURE() << "at " << elapsed.elapsed() << " ms: " << describeError(error).toStdString();
        }
        ++requests;
        QElapsedTimer pause;
        pause.start();
        waitUntil([&] { return pause.elapsed() >= 100; }, 1s);
    }
    EXPECT_GT(requests, 60);
    EXPECT_EQ(failures, 0);
    // Once at the first request (a token of unknown life gets the 300 s
    // lead), then once per token, half-way through its 4 s: about every 2 s.
    // With a 300 s lead every one of the requests refreshed.
    const int refreshed = refreshes();
    EXPECT_GE(refreshed, 2);
    EXPECT_LE(refreshed, 1 + 12 / (tokenSeconds / 2) + 1) << logLines.join(u'\n').toStdString();

    // The first token's life is long over: the back-end refuses it now,
    // although it took it before; the manager's current one it takes.
    EXPECT_EQ(meStatus(first.accessToken), 401);
    EXPECT_EQ(meStatus(runTask(manager->validCredentials())), 200);
    const QJsonObject checks = backend->controlGet(u"/__tokens"_s).object();
    EXPECT_GE(checks.value(u"expired"_s).toInt(), 1) << QJsonDocument(checks).toJson().toStdString();
}

TEST_F(ShortTokens, TheHandshakeRefusesAnExpiredTokenAndASocketWithATokenSourceReplacesIt)
{
    const OAuthCredentials first = signIn();
    QElapsedTimer elapsed;
    elapsed.start();
    waitUntil([&] { return elapsed.elapsed() > (tokenSeconds + 1) * 1000; }, 10s);

    // The expired token at the handshake: refused.
    OrvaneSocket plain(configuration, false, false, std::nullopt, std::nullopt, offline);
    plain.connect(first.accessToken);
    std::optional<OrvaneSocket::Event> refusal;
    ASSERT_TRUE(waitUntil([&] {
        while (auto event = plain.events().tryNext())
            if (event->as<OrvaneSocket::Event::ServerError>())
                refusal = *event;
        return refusal.has_value();
    }));
    EXPECT_EQ(refusal->as<OrvaneSocket::Event::ServerError>()->message, u"unauthorized"_s);
    EXPECT_FALSE(plain.isConnected());

    // A live recording's socket, given the same expired token: refused, its
    // retry asks the manager with the refused token and gets a refreshed
    // one, which the back-end takes. One refresh, whatever the retries.
    OrvaneSocket live(configuration, false, true, std::nullopt, std::nullopt, offline);
    live.setTokenSource([this](std::optional<QString> refused) { return manager->validCredentials(std::move(refused)); });
    const int before = refreshes();
    live.connect(first.accessToken);
    EXPECT_TRUE(waitUntil([&] { return live.isConnected(); }, 15s)) << logLines.join(u'\n').toStdString();
    EXPECT_EQ(refreshes(), before + 1);
}
