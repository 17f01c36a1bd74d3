// A token the back-end refuses, against the real peers: the identity
// provider with rotating refresh tokens (tests/peers/idp.mjs) and the
// back-end that checks every bearer token at it (tests/peers/server.mjs
// --idp). A refused token is renewed once and the request sent once more;
// a lost refresh answer costs no sign-in; only the provider's refusal of the
// refresh token ends it, and the user reads Norwegian.
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Auth/AuthGate.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Realtime/OrvaneSocket.h"

#include "OrvaneClient/Auth/TokenPeers.h"

#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <optional>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

using APIError = DravikClient::APIError;

const QString me = u"/api/users/me"_s;
const QString expiredMessage = u"Økten er utløpt. Logg inn på nytt."_s;

struct RefusedToken : ::testing::Test, TokenPeers {
    OfflineSimulation offline;
    QStringList clientLines;
    std::unique_ptr<DravikClient> client;

    explicit RefusedToken(QStringList idpOptions = {}) : TokenPeers(std::move(idpOptions)) {}

    void SetUp() override
    {
        start();
        client = std::make_unique<DravikClient>(
            configuration,
            [this](std::optional<QString> refused) { return manager->validCredentials(std::move(refused)); }, session,
            std::nullopt, std::nullopt, [] {}, offline, SystemClock::uptime());
        client->setLogger([this](const QString& line) { clientLines << line; });
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "client:\n"
                      << clientLines.join(u'\n').toStdString() << "\nsign-in:\n"
                      << authLog().toStdString() << std::endl;
    }

    // The failure of fetching the user, or nothing when it succeeded.
    std::optional<APIError> fetchFailure()
    {
        try {
            runTask(client->fetchCurrentUser());
        } catch (const APIError& error) {
            return error;
        }
        return std::nullopt;
    }

    void revokeAtTheBackEnd() { backend->controlPost(u"/__revoke-tokens"_s, QJsonDocument(QJsonObject{})); }
};

} // namespace

TEST_F(RefusedToken, IsRenewedOnceAndEveryRefusedRequestSentOnceMore)
{
    const OAuthCredentials first = signIn();
    ASSERT_FALSE(fetchFailure());

    // The back-end stops taking the token long before its hour is over.
    revokeAtTheBackEnd();
    std::array<std::optional<QCoro::Task<UserProfile>>, 3> requests;
    for (auto& request : requests)
        request.emplace(client->fetchCurrentUser());
    for (auto& request : requests)
        EXPECT_NO_THROW(runTask(std::move(*request)));

    // One refresh for the three refusals; each request went twice, the
    // second time with the renewed token, which stays in use.
    EXPECT_EQ(refreshes(), 1);
    const QString renewed = runTask(manager->validCredentials());
    EXPECT_NE(renewed, first.accessToken);
    ASSERT_FALSE(fetchFailure());
    const QStringList bearers = bearersOn(me);
    EXPECT_EQ(bearers.size(), 8);
    EXPECT_EQ(bearers.count(first.accessToken), 4);
    EXPECT_EQ(bearers.count(renewed), 4);
    EXPECT_EQ(bearers.last(), renewed);
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(clientLines.filter(u" token refused — sending once more with a renewed token"_s).size(), 3);
}

TEST_F(RefusedToken, RefusedAgainAfterItsRenewalTheRequestFailsOnceWithoutEndingTheSignIn)
{
    const OAuthCredentials first = signIn();
    backend->controlPost(u"/__refuse-tokens"_s, QJsonDocument(QJsonObject{{u"on"_s, true}}));

    const std::optional<APIError> failure = fetchFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), APIError::Kind::http);
    EXPECT_EQ(failure->status(), 401);
    // Sent twice, renewed once, and no more.
    EXPECT_EQ(bearersOn(me).size(), 2);
    EXPECT_EQ(refreshes(), 1);
    // The identity provider renewed the token: the user stays signed in and
    // reads the sentence, not the back-end's "Not authenticated".
    EXPECT_FALSE(isAuthenticationFailure(*failure));
    EXPECT_EQ(ErrorPresentation::message(*failure), expiredMessage);
    EXPECT_NE(runTask(store().load()).refreshToken, first.refreshToken);

    backend->controlPost(u"/__refuse-tokens"_s, QJsonDocument(QJsonObject{{u"on"_s, false}}));
    EXPECT_FALSE(fetchFailure());
}

TEST_F(RefusedToken, ASocketThatDropsAsksForNoNewTokenAndOneRefusedAtTheHandshakeForOne)
{
    signIn();
    // A live recording's socket: it reconnects by itself and asks for a
    // token before every attempt after the first.
    OrvaneSocket socket(configuration, false, true, std::nullopt, std::nullopt, offline);
    QStringList socketLines;
    socket.setLogger([&](const QString& line) { socketLines << line; });
    socket.setTokenSource([this](std::optional<QString> refused) { return manager->validCredentials(std::move(refused)); });
    socket.connect(runTask(manager->validCredentials()));
    ASSERT_TRUE(waitUntil([&] { return socket.isConnected(); }, 15s)) << socketLines.join(u'\n').toStdString();

    // The network goes and comes back: the token is still good, and kept.
    backend->controlPost(u"/__outage"_s, QJsonDocument(QJsonObject{{u"on"_s, true}}));
    ASSERT_TRUE(waitUntil([&] { return !socket.isConnected(); }));
    backend->controlPost(u"/__outage"_s, QJsonDocument(QJsonObject{{u"on"_s, false}}));
    ASSERT_TRUE(waitUntil([&] { return socket.isConnected(); }, 30s)) << socketLines.join(u'\n').toStdString();
    EXPECT_EQ(refreshes(), 0);

    // The back-end drops it and refuses its token: it asks for another.
    revokeAtTheBackEnd();
    ASSERT_TRUE(waitUntil([&] { return socketLines.filter(u"handshake refused"_s).size() > 0; }, 15s));
    ASSERT_TRUE(waitUntil([&] { return socket.isConnected(); }, 30s)) << socketLines.join(u'\n').toStdString();
    EXPECT_EQ(refreshes(), 1);
}

namespace {

// A refresh whose answer never arrives: the provider did the work, the
// connection was cut before its answer left.
struct LostRefreshAnswer : RefusedToken, ::testing::WithParamInterface<int> {
    LostRefreshAnswer() : RefusedToken({u"--refresh-reuse-seconds"_s, QString::number(GetParam())}) {}
};

} // namespace

// The refresh token the provider spent is the only one the client has:
// sent again (by the HTTP layer, which repeats a request whose connection
// was cut, or by the next request), a provider with a reuse interval renews
// it once more, and one without refuses it. Only that refusal ends the
// sign-in; a lost answer on its own is a network failure.
TEST_P(LostRefreshAnswer, KeepsTheSignInAndOnlyTheProvidersRefusalEndsIt)
{
    const bool providerForgives = GetParam() > 0;
    const OAuthCredentials first = signIn();
    ASSERT_FALSE(fetchFailure());
    idp.controlPost(u"/__lose"_s, QJsonDocument(QJsonObject{{u"count"_s, 1}}));
    revokeAtTheBackEnd();

    std::optional<APIError> failure = fetchFailure();
    if (failure && failure->kind() == APIError::Kind::transport) {
        // A network failure to the caller and to the user; nothing is deleted.
        EXPECT_FALSE(isAuthenticationFailure(*failure));
        EXPECT_EQ(ErrorPresentation::message(*failure), u"Nettverksfeil. Sjekk tilkoblingen og prøv igjen."_s);
        EXPECT_EQ(runTask(store().load()), first);
        failure = fetchFailure();
    }
    const QJsonArray refreshes = refreshRequests();
    ASSERT_GE(refreshes.size(), 2);
    for (const QJsonValue& request : refreshes)
        EXPECT_EQ(request.toObject().value(u"refresh_token"_s).toString(), *first.refreshToken);
    EXPECT_TRUE(refreshes.first().toObject().value(u"lost"_s).toBool());
    if (providerForgives) {
        EXPECT_FALSE(failure) << failure->description().toStdString();
        EXPECT_TRUE(refreshes.last().toObject().value(u"reused"_s).toBool());
        EXPECT_NE(runTask(store().load()).refreshToken, first.refreshToken);
    } else {
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), APIError::Kind::notAuthenticated);
        EXPECT_EQ(refreshes.last().toObject().value(u"error"_s).toString(), u"invalid_grant"_s);
        EXPECT_TRUE(isAuthenticationFailure(*failure));
        EXPECT_EQ(ErrorPresentation::message(*failure), u"Du er ikke logget inn."_s);
    }
}

INSTANTIATE_TEST_SUITE_P(ReuseInterval, LostRefreshAnswer, ::testing::Values(30, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param > 0 ? std::string("ProviderWithReuseInterval")
                                                   : std::string("ProviderWithoutReuseInterval");
                         });
