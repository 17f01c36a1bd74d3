// A token the back-end refuses, against the real peers: the identity
// provider with rotating refresh tokens (tests/peers/idp.mjs) and the
// back-end that checks every bearer token at it (tests/peers/server.mjs
// --idp). The client never retries: a refused request reaches its caller as
// the back-end's 401, and a refresh that fails for any reason fails the
// request as not signed in, with the stored credentials left as they were.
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
            [this](std::optional<QString>) { return manager->validCredentials(); }, session,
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

TEST_F(RefusedToken, IsReturnedOnceAsTheBackEndsAnswerWithoutASecondRequest)
{
    const OAuthCredentials first = signIn();
    ASSERT_FALSE(fetchFailure());

    // The back-end stops taking the token long before its hour is over.
    revokeAtTheBackEnd();
    const std::optional<APIError> failure = fetchFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), APIError::Kind::http);
    EXPECT_EQ(failure->status(), 401);
    // One request each, the second refused and not sent again; no refresh.
    EXPECT_EQ(bearersOn(me), (QStringList{first.accessToken, first.accessToken}));
    EXPECT_EQ(refreshes(), 0);
    EXPECT_TRUE(clientLines.filter(u"once more"_s).isEmpty()) << clientLines.join(u'\n').toStdString();
    // The user signs in again, and reads what the back-end said.
    EXPECT_TRUE(isAuthenticationFailure(*failure));
    EXPECT_EQ(ErrorPresentation::message(*failure), u"Not authenticated"_s);
    EXPECT_EQ(runTask(store().load()), first);
}

TEST_F(RefusedToken, ASocketThatDropsAsksForNoNewTokenAndOneRefusedAtTheHandshakeAsksAgain)
{
    signIn();
    // A live recording's socket: it reconnects by itself and asks for a
    // token before every attempt after the first.
    OrvaneSocket socket(configuration, false, true, std::nullopt, std::nullopt, offline);
    QStringList socketLines;
    socket.setLogger([&](const QString& line) { socketLines << line; });
    int asked = 0;
    socket.setTokenSource([this, &asked](std::optional<QString>) {
        ++asked;
        return manager->validCredentials();
    });
    socket.connect(runTask(manager->validCredentials()));
    ASSERT_TRUE(waitUntil([&] { return socket.isConnected(); }, 15s)) << socketLines.join(u'\n').toStdString();

    // The network goes and comes back: the token is still good, and kept.
    backend->controlPost(u"/__outage"_s, QJsonDocument(QJsonObject{{u"on"_s, true}}));
    ASSERT_TRUE(waitUntil([&] { return !socket.isConnected(); }));
    backend->controlPost(u"/__outage"_s, QJsonDocument(QJsonObject{{u"on"_s, false}}));
    ASSERT_TRUE(waitUntil([&] { return socket.isConnected(); }, 30s)) << socketLines.join(u'\n').toStdString();
    EXPECT_EQ(refreshes(), 0);

    // The back-end drops it and refuses its token: it asks the sign-in for
    // the token again rather than sending the refused one by itself.
    revokeAtTheBackEnd();
    ASSERT_TRUE(waitUntil([&] { return socketLines.filter(u"handshake refused"_s).size() > 0; }, 15s));
    const int askedAtRefusal = asked;
    EXPECT_TRUE(waitUntil([&] { return asked > askedAtRefusal; }, 30s)) << socketLines.join(u'\n').toStdString();
    // A token with its hour still ahead is not refreshed for it.
    EXPECT_EQ(refreshes(), 0);
}

namespace {

// A refresh whose answer never arrives: the provider did the work, the
// connection was cut before its answer left. Tokens of a few seconds, so
// that every request needs a refresh.
struct LostRefreshAnswer : RefusedToken, ::testing::WithParamInterface<int> {
    LostRefreshAnswer()
        : RefusedToken({u"--access-token-seconds"_s, u"4"_s, u"--refresh-reuse-seconds"_s, QString::number(GetParam())})
    {
    }
};

} // namespace

// The refresh token the provider spent is the only one the client has:
// sent again (by the HTTP layer, which repeats a request whose connection
// was cut, or by the next request), a provider with a reuse interval renews
// it once more, and one without refuses it. Each failed refresh fails its
// request as not signed in and leaves the stored credentials.
TEST_P(LostRefreshAnswer, FailsTheRequestAsNotSignedInAndKeepsTheCredentials)
{
    const bool providerForgives = GetParam() > 0;
    const OAuthCredentials first = signIn();
    idp.controlPost(u"/__lose"_s, QJsonDocument(QJsonObject{{u"count"_s, 1}}));

    std::optional<APIError> failure = fetchFailure();
    if (failure) {
        EXPECT_EQ(failure->kind(), APIError::Kind::notAuthenticated);
        EXPECT_TRUE(isAuthenticationFailure(*failure));
        EXPECT_EQ(ErrorPresentation::message(*failure), u"Du er ikke logget inn."_s);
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
        EXPECT_EQ(runTask(store().load()), first);
    }
}

INSTANTIATE_TEST_SUITE_P(ReuseInterval, LostRefreshAnswer, ::testing::Values(30, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param > 0 ? std::string("ProviderWithReuseInterval")
                                                   : std::string("ProviderWithoutReuseInterval");
                         });
