// Short-lived access tokens against the real peers: the identity provider
// (tests/peers/idp.mjs) issuing 4 s tokens and the stateful back-end
// (tests/peers/server.mjs --idp) that takes a token only until it expires,
// as the real back-end does. The sign-in manager refreshes each token once,
// half-way through its life, however many requests ask; the back-end refuses
// a token once its life is over, over REST and at the socket's handshake;
// and a socket with a token source replaces a token the back-end refused.
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Realtime/OrvaneSocket.h"

#include "OrvaneClient/Auth/TokenPeers.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

constexpr int tokenSeconds = 4;

struct ShortTokens : ::testing::Test, TokenPeers {
    OfflineSimulation offline;

    ShortTokens() : TokenPeers({u"--access-token-seconds"_s, QString::number(tokenSeconds)}) {}
    void SetUp() override { start(); }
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
    EXPECT_LE(refreshed, 1 + 12 / (tokenSeconds / 2) + 1) << authLines.join(u'\n').toStdString();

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
    // retry asks the manager again and gets a refreshed
    // one, which the back-end takes. One refresh, whatever the retries.
    OrvaneSocket live(configuration, false, true, std::nullopt, std::nullopt, offline);
    live.setTokenSource([this](std::optional<QString>) { return manager->validCredentials(); });
    const int before = refreshes();
    live.connect(first.accessToken);
    EXPECT_TRUE(waitUntil([&] { return live.isConnected(); }, 15s)) << authLines.join(u'\n').toStdString();
    EXPECT_EQ(refreshes(), before + 1);
}
