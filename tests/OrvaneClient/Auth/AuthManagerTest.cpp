/*
 * Checks the sign-in manager from the outside: the addresses and form bodies it builds, the
 * credentials it stores, the log lines it writes and the errors its callers get. Most tests script
 * an answer on the peer, start a manager call, and then look at the peer's record, the keychain
 * and the log. Tests of overlapping calls rely on QCoro tasks running from the moment they are
 * called up to their first wait, so that a second call can be made while the first is held up by a
 * delayed answer. Sign-in and sign-out also wait for a browser page, which the test must end by
 * delivering a callback, cancelling the web session or advancing the clock. The last test covers
 * the mapping from session phase to surface and the rule for which errors count as authentication
 * failures.
 */
#include "AuthFixture.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Auth/AuthError.h"
#include "OrvaneClient/Auth/AuthGate.h"
#include "OrvanePlatform/CancelledError.h"

#include "support/ProviderBrowser.h"
#include "support/StoppedProcess.h"

#include <QCoreApplication>
#include <QUrlQuery>

#include <array>
#include <functional>
#include <type_traits>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

// Runs the task to its end and returns the AuthError it threw. Another exception type passes
// through, and a task that succeeds raises a runtime_error, so the test fails in both cases
// instead of going on without an error to check.
template <typename T>
AuthError authErrorOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const AuthError& error) {
        return error;
    }
    throw std::runtime_error("no AuthError");
}

const QString dash = QStringLiteral(" \u2014 ");

// What a task ended with: its answer's access token, or that it was cancelled.
template <typename T>
QCoro::Task<QString> outcomeOf(QCoro::Task<T> task)
{
    // The task is a by-value parameter, so it lives in this coroutine's frame for as long as it is
    // awaited, even after the caller's statement has ended.
    try {
        const T answer = co_await std::move(task);
        // validCredentials answers with the token text itself, the other calls with a struct that
        // holds it; both come down to one string that the cases can compare.
        if constexpr (std::is_same_v<T, QString>)
            co_return answer;
        else
            co_return answer.accessToken;
    } catch (const CancelledError&) {
        // Only a cancellation becomes text. Other errors leave through the returned task and
        // surface in runTask.
        co_return u"cancelled"_s;
    }
}

} // namespace

TEST_F(AuthFixture, TokenRequestIsOnePlainFormPost)
{
    scriptToken(200, QJsonObject{{u"access_token"_s, u"at"_s}, {u"expires_in"_s, 60}});
    const QByteArray body = AuthManager::formURLEncoded(
        {{u"grant_type"_s, QStringLiteral("refresh_token")}, {u"refresh_token"_s, QStringLiteral("r t")}});
    // The last argument marks the request as a refresh or a code exchange, which decides the kind
    // of error a failure is reported as.
    const TokenResponse response = runTask(manager->tokenRequest(configuration.oauth.tokenEndpoint(), body, true));
    EXPECT_EQ(response.accessToken, QStringLiteral("at"));
    EXPECT_EQ(response.expiresIn, 60);
    const QJsonArray requests = tokenRequests();
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject request = requests[0].toObject();
    const QJsonObject headers = request[u"headers"_s].toObject();
    EXPECT_EQ(request[u"method"_s].toString(), QStringLiteral("POST"));
    EXPECT_EQ(headers[u"content-type"_s].toString(), QStringLiteral("application/x-www-form-urlencoded"));
    EXPECT_EQ(headers[u"accept"_s].toString(), QStringLiteral("application/json"));
    EXPECT_FALSE(headers.contains(u"authorization"_s));
    // The space in "r t" goes out as %20, not as the plus sign that form encoders often write.
    EXPECT_EQ(request[u"body"_s].toString(), QStringLiteral("grant_type=refresh_token&refresh_token=r%20t"));
}

TEST_F(AuthFixture, TokenFailuresNameTheProvidersErrorOrTheErrorBodyButNeverASuccessBody)
{
    struct Case {
        const char* name;
        int status;
        const char* body;
        QString payload;
    };
    // The expected text depends on whether the body has an access_token key, even an empty one.
    // With the key, the description is used, then the error code, then the status, as in "HTTP
    // 200". Without it, an error status gives the raw body and a 200 gives only the body's shape:
    // "access_token=SECRET-AT" is 13 + 9 characters, hence "22 bytes".
    const std::array cases{
        // Without "access_token" the answer does not read: its body is the text.
        Case{"error answer without access token", 400, R"({"error":"invalid_grant","error_description":"Grant expired"})",
             uR"({"error":"invalid_grant","error_description":"Grant expired"})"_s},
        Case{"error answer with access token", 400,
             R"({"access_token":"x","error":"invalid_grant","error_description":"Grant expired"})", u"Grant expired"_s},
        Case{"error code only", 401, R"({"error":"invalid_client"})", uR"({"error":"invalid_client"})"_s},
        Case{"forbidden without a body", 403, "", u""_s},
        Case{"client error page", 400, "<html>bad</html>", u"<html>bad</html>"_s},
        Case{"gateway page", 502, "<html>upstream</html>", u"<html>upstream</html>"_s},
        Case{"server failure with an OAuth error and an access token", 500, R"({"access_token":"","error":"server_error"})",
             u"server_error"_s},
        Case{"empty access token", 200, R"({"access_token":""})", u"HTTP 200"_s},
        Case{"empty access token with error", 200, R"({"access_token":"","error":"server_error"})", u"server_error"_s},
        // A success body may hold tokens: only its shape is told.
        Case{"success that is not JSON", 200, "access_token=SECRET-AT", u"unreadable token response: not JSON (22 bytes)"_s},
        Case{"success without access token", 200, R"({"refresh_token":"SECRET-RT"})",
             u"unreadable token response: a JSON object with refresh_token: string"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same answer is tried both ways, because the flag may change the kind of error but
        // not its payload.
        for (const bool isRefresh : {true, false}) {
            // A raw script serves one request, so it has to be posted again for each pass.
            scriptRawToken(c.status, QString::fromUtf8(c.body));
            const AuthError error = authErrorOf(manager->tokenRequest(configuration.oauth.tokenEndpoint(), "x=1", isRefresh));
            EXPECT_EQ(error.kind(), isRefresh ? AuthError::Case::refreshFailed : AuthError::Case::tokenExchangeFailed);
            EXPECT_EQ(error.payload(), c.payload);
            EXPECT_TRUE(isAuthenticationFailure(error));
            // The success bodies carry SECRET as a marker; finding it here would mean that a token
            // had leaked into a text that can be shown or logged.
            EXPECT_FALSE(error.description().contains(QStringLiteral("SECRET")));
        }
    }
    EXPECT_EQ(AuthError::refreshFailed(u"x"_s).description(), QStringLiteral("Kunne ikke fornye innloggingen: x"));
    EXPECT_EQ(AuthError::tokenExchangeFailed(u"x"_s).description(), QStringLiteral("Kunne ikke fullføre pålogging: x"));

    // Every try dropped: the network stack sends a request once more when a
    // kept-alive connection closes under it.
    peer.controlPost(QStringLiteral("/__script"),
                     QJsonDocument(QJsonObject{
                         {u"method"_s, u"POST"_s}, {u"path"_s, u"/oauth/v2/token"_s}, {u"drop"_s, true}, {u"times"_s, 3}}));
    const AuthError dropped = authErrorOf(manager->tokenRequest(configuration.oauth.tokenEndpoint(), "x=1", true));
    EXPECT_EQ(dropped.kind(), AuthError::Case::refreshFailed);
    // The wording comes from the network stack, so the test asks only that there is some.
    EXPECT_FALSE(dropped.payload().isEmpty());
    EXPECT_TRUE(isAuthenticationFailure(dropped));
}

TEST_F(AuthFixture, ARefreshThatCannotReachTheProviderKeepsTheCredentialsAndCountsAsAnAuthenticationFailure)
{
    // 100 s is inside the 300 s lead, so validCredentials has to try a refresh and cannot simply
    // return the stored token.
    const OAuthCredentials stored = storedCredentials(100);
    // Stopped only now, because SetUp needed the running peer for its port; the configured address
    // stays but nothing answers there.
    peer.stop();
    const AuthError error = authErrorOf(manager->validCredentials());
    EXPECT_EQ(error.kind(), AuthError::Case::refreshFailed);
    EXPECT_TRUE(error.description().startsWith(u"Kunne ikke fornye innloggingen: "_s)) << error.description().toStdString();
    EXPECT_TRUE(isAuthenticationFailure(error));
    // Being offline must not sign the user out: the stored credentials, refresh token included,
    // are still there for a later try.
    EXPECT_EQ(runTask(store().load()), stored);
}

TEST(AuthManager, FormBodiesEncodeEveryReservedCharacter)
{
    struct Case {
        QList<AuthManager::FormField> fields;
        QByteArray expected;
    };
    // A field without a value is dropped, while an empty text stays as "keep=". The characters &,
    // = and + are escaped because they would otherwise split or change a field, and "æ" becomes
    // its two UTF-8 bytes, %C3%A6. The "safe" row lists punctuation that goes out as it is, which
    // is why redirect addresses stay readable in the bodies.
    const std::array cases{
        Case{{{u"a b"_s, QStringLiteral("c d")}}, "a%20b=c%20d"},
        Case{{{u"p+q"_s, QStringLiteral("1+1=2&3")}}, "p%2Bq=1%2B1%3D2%263"},
        Case{{{u"skip"_s, std::nullopt}, {u"keep"_s, QString()}}, "keep="},
        Case{{{u"safe"_s, QStringLiteral("!$'()*,-./:;?@_~")}}, "safe=!$'()*,-./:;?@_~"},
        Case{{{u"u"_s, QStringLiteral("æ%#")}}, "u=%C3%A6%25%23"},
        Case{{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(AuthManager::formURLEncoded(c.fields), c.expected);
    }
}

TEST(AuthManager, SignInAndEndSessionUrlsCarryExactlyTheirParameters)
{
    Configuration configuration = Configuration::forEnvironment(OrvaneEnvironment::production);
    const OAuthConfiguration& oauth = configuration.oauth;
    // The fields are state, verifier and challenge, in that order; the texts are easy to tell
    // apart in the address.
    const PKCE pkce{u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s, QString(64, QLatin1Char('v')), u"challenge_-43"_s};
    const QUrl url = AuthManager::authorizationURL(oauth, pkce);
    EXPECT_EQ(url.adjusted(QUrl::RemoveQuery), oauth.authorizationEndpoint());
    // Comparing the whole query fixes the order of the parameters and shows that nothing else is
    // sent. In particular the verifier, 64 times "v", stays out and only its challenge goes to the
    // browser.
    EXPECT_EQ(url.query(QUrl::FullyEncoded),
              QStringLiteral("response_type=code&client_id=") + oauth.clientID +
                  QStringLiteral("&redirect_uri=orvane://oauth/callback&scope=openid%20profile%20email%20offline_access%20"
                                 "urn:zitadel:iam:user:resourceowner%20urn:zitadel:iam:org:id:") +
                  *oauth.orgID +
                  QStringLiteral(
                      "&state=6F9619FF-8B86-D011-B42D-00C04FC964FF&code_challenge=challenge_-43&code_challenge_method=S256"));

    // A missing client ID is refused with an exception, before there is an address that could be
    // opened.
    OAuthConfiguration withoutClient = oauth;
    withoutClient.clientID.clear();
    EXPECT_THROW(AuthManager::authorizationURL(withoutClient, pkce), AuthError);

    const OAuthCredentials withIdToken{u"at"_s,     std::nullopt, u"id.token"_s, u"Bearer"_s, QDateTime::currentDateTimeUtc(),
                                       std::nullopt};
    EXPECT_EQ(AuthManager::endSessionURL(oauth, withIdToken)->toString(QUrl::FullyEncoded),
              oauth.endSessionEndpoint().toString() +
                  QStringLiteral("?post_logout_redirect_uri=orvane://oauth/logout&id_token_hint=id.token"));
    // An empty ID token counts as none: the hint is left out rather than sent as an empty
    // parameter.
    OAuthCredentials emptyIdToken = withIdToken;
    emptyIdToken.idToken = QString();
    const QString bare =
        oauth.endSessionEndpoint().toString() + QStringLiteral("?post_logout_redirect_uri=orvane://oauth/logout");
    EXPECT_EQ(AuthManager::endSessionURL(oauth, emptyIdToken)->toString(QUrl::FullyEncoded), bare);
    EXPECT_EQ(AuthManager::endSessionURL(oauth, std::nullopt)->toString(QUrl::FullyEncoded), bare);
    // Without a scheme, "auth.example" parses as a relative path, so no end-session address can be
    // built and the result is empty instead of an exception.
    OAuthConfiguration withoutIssuer = oauth;
    withoutIssuer.issuer = QUrl(QStringLiteral("auth.example"));
    EXPECT_EQ(AuthManager::endSessionURL(withoutIssuer, withIdToken), std::nullopt);
}

TEST_F(AuthFixture, CallbacksAreCheckedBeforeAnyCodeIsExchanged)
{
    const PKCE pkce = PKCE::generate();
    const QString state = pkce.state;
    struct Case {
        QString callback;
        AuthError::Case expected;
        QString payload;
    };
    // The rows also fix which check wins. A wrong state is refused although a code is present, and
    // a provider error is reported although a code is present. Only a callback with neither
    // problem is then refused for a missing or empty code. The lower-cased state shows that the
    // comparison is case-sensitive, and the last row that an empty description falls back to the
    // error code.
    const std::array cases{
        Case{u"orvane://oauth/callback"_s, AuthError::Case::missingAuthorizationCode, {}},
        Case{u"not a url at all"_s, AuthError::Case::missingAuthorizationCode, {}},
        Case{u"orvane://oauth/callback?state="_s + state, AuthError::Case::missingAuthorizationCode, {}},
        Case{u"orvane://oauth/callback?state="_s + state + u"&code="_s, AuthError::Case::missingAuthorizationCode, {}},
        Case{u"orvane://oauth/callback?state=WRONG&code=abc"_s, AuthError::Case::stateMismatch, {}},
        Case{u"orvane://oauth/callback?state="_s + state.toLower() + u"&code=abc"_s, AuthError::Case::stateMismatch, {}},
        // Without a state the callback goes on to its error.
        Case{u"orvane://oauth/callback?error=access_denied"_s, AuthError::Case::tokenExchangeFailed, u"access_denied"_s},
        Case{u"orvane://oauth/callback?state="_s + state + u"&error=access_denied&error_description=User%20said%20no"_s,
             AuthError::Case::tokenExchangeFailed, u"User said no"_s},
        Case{u"orvane://oauth/callback?state="_s + state + u"&error=access_denied&error_description=&code=abc"_s,
             AuthError::Case::tokenExchangeFailed, u"access_denied"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callback.toStdString());
        const AuthError error = authErrorOf(manager->exchangeCallback(QUrl(c.callback), pkce, configuration.oauth));
        EXPECT_EQ(error.kind(), c.expected);
        EXPECT_EQ(error.payload(), c.payload);
    }
    EXPECT_TRUE(tokenRequests().isEmpty()) << "no refused callback reaches the token endpoint";
    // A refused callback is not a sign-out, so it must not leave the marker that says the user
    // signed out.
    EXPECT_FALSE(store().isSignedOutMarkerSet());

    // A callback without a state, or with an empty one, passes the state
    // step: the exchange ties its code to this attempt's verifier.
    for (const QString& callback : {u"orvane://oauth/callback?code=abc"_s, u"orvane://oauth/callback?state=&code=abc"_s}) {
        SCOPED_TRACE(callback.toStdString());
        // Scripted inside the loop because each pass uses up one answer.
        scriptToken(200, QJsonObject{{u"access_token"_s, u"at-0"_s}, {u"expires_in"_s, 120}});
        const OAuthCredentials exchanged = runTask(manager->exchangeCallback(QUrl(callback), pkce, configuration.oauth));
        EXPECT_EQ(exchanged.accessToken, u"at-0"_s);
        // The closing & is part of the check: it shows that the code ends after "abc".
        EXPECT_TRUE(tokenRequests().last().toObject()[u"body"_s].toString().contains(u"code=abc&"_s));
    }
    // Clears the peer's record of the two exchanges above, so that index 0 below is the request
    // made next.
    peer.controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
    EXPECT_EQ(runTask(Keychain(service).read(account)).status, Keychain::Status::itemNotFound) << "and nothing is stored";

    scriptToken(
        200, QJsonObject{
                 {u"access_token"_s, u"at"_s}, {u"refresh_token"_s, u"rt"_s}, {u"id_token"_s, u"it"_s}, {u"expires_in"_s, 120}});
    // The host and path differ from the redirect address and "iss" is unknown, yet the callback is
    // accepted: only its query parameters are judged. The code is read as "c+d e" and encoded
    // again on its way out, so the body shows c%2Bd%20e once more and not a doubly escaped form.
    const OAuthCredentials credentials = runTask(manager->exchangeCallback(
        QUrl(u"orvane://elsewhere/path?code=c%2Bd%20e&state="_s + state + u"&iss=x"_s), pkce, configuration.oauth));
    // The scripted answer names no token type, so "Bearer" is filled in, and the expiry is the
    // manual clock's time plus 120 s.
    EXPECT_EQ(credentials, (OAuthCredentials{u"at"_s, u"rt"_s, u"it"_s, u"Bearer"_s, now().addSecs(120), std::nullopt}));
    EXPECT_EQ(
        tokenRequests()[0].toObject()[u"body"_s].toString(),
        QStringLiteral(
            "grant_type=authorization_code&client_id=312345678901234567&code=c%2Bd%20e&redirect_uri=orvane://oauth/callback&code_verifier=") +
            pkce.verifier);
}

TEST_F(AuthFixture, RefreshesWhenExpiryIsWithinFiveMinutes)
{
    struct Case {
        qint64 expiresIn;
        bool refreshes;
    };
    // The limit itself belongs to the refreshing side: 300 s left refreshes and 301 s does not. An
    // expired token, at -30, is refreshed in the same way.
    const std::array cases{Case{3600, false}, Case{301, false}, Case{300, true}, Case{1, true}, Case{-30, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expiresIn);
        // Requests are counted per case, so the record of the case before has to go first.
        peer.controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        // Writes at-1 back over the at-2 that a refreshing case has saved, so each case starts
        // from the same credentials.
        storedCredentials(c.expiresIn);
        scriptToken(200, QJsonObject{{u"access_token"_s, u"at-2"_s}, {u"expires_in"_s, 3600}});
        EXPECT_EQ(runTask(manager->validCredentials()), c.refreshes ? QStringLiteral("at-2") : QStringLiteral("at-1"));
        EXPECT_EQ(tokenRequests().size(), c.refreshes ? 1 : 0);
        if (c.refreshes) {
            const OAuthCredentials saved = runTask(store().load());
            // The answer holds only an access token and a lifetime. The refresh token, ID token
            // and subject are carried over from the old credentials; losing rt-1 here would make
            // the next refresh impossible.
            EXPECT_EQ(saved,
                      (OAuthCredentials{u"at-2"_s, u"rt-1"_s, u"id-1"_s, u"Bearer"_s, now().addSecs(3600), u"subject-1"_s}));
            EXPECT_EQ(QUrlQuery(tokenRequests()[0].toObject()[u"body"_s].toString()).toString(),
                      QStringLiteral("grant_type=refresh_token&client_id=312345678901234567&refresh_token=rt-1"));
        }
    }
}

// The lead is 300 s, but never more than half the token's life: with tokens
// of 300 s or less a 300 s lead refreshed the token before every request.
TEST(AuthManagerLead, FitsTheLifeOfTheToken)
{
    using std::chrono::milliseconds;
    EXPECT_EQ(AuthManager::refreshLeadFor(std::nullopt), milliseconds(300s));
    EXPECT_EQ(AuthManager::refreshLeadFor(milliseconds(3600s)), milliseconds(300s));
    // Half of 600 s is exactly 300 s, the longest life at which both rules give the same lead.
    EXPECT_EQ(AuthManager::refreshLeadFor(milliseconds(600s)), milliseconds(300s));
    // Half of 599 s is 299.5 s, so the halving has to keep milliseconds and not round to whole
    // seconds.
    EXPECT_EQ(AuthManager::refreshLeadFor(milliseconds(599s)), milliseconds(299'500));
    EXPECT_EQ(AuthManager::refreshLeadFor(milliseconds(300s)), milliseconds(150s));
    EXPECT_EQ(AuthManager::refreshLeadFor(milliseconds(90s)), milliseconds(45s));
    EXPECT_EQ(AuthManager::refreshLeadFor(milliseconds(20s)), milliseconds(10s));
    // A life of zero is treated like an unknown one; half of it would give a lead of zero, and a
    // refresh only at the moment of expiry.
    EXPECT_EQ(AuthManager::refreshLeadFor(milliseconds(0)), milliseconds(300s));
}

// With 90 s tokens every request used to refresh (62 token requests in
// five minutes). A token is refreshed once, half-way through its life; a
// token of unknown life (restored from an earlier run) once, at the first call.
TEST_F(AuthFixture, ShortTokensAreRefreshedOncePerToken)
{
    storedCredentials(90);
    // Scripts 19 answers although 7 are expected, so a manager that refreshes too often shows up
    // in the count and does not run out of answers first.
    for (int n = 2; n <= 20; ++n)
        scriptToken(200, QJsonObject{{u"access_token"_s, u"at-%1"_s.arg(n)}, {u"expires_in"_s, 90}});
    QStringList handedOut;
    // Five minutes of requests, three every five seconds.
    for (int second = 0; second < 300; second += 5) {
        // The clock stands still for these three calls, so a refresh caused by the first must also
        // serve the other two.
        for (int request = 0; request < 3; ++request) {
            const QString token = runTask(manager->validCredentials());
            // Only changes are recorded, so the list shows the order of the tokens; an old token
            // handed out again would appear as an extra entry.
            if (handedOut.isEmpty() || handedOut.last() != token)
                handedOut << token;
        }
        // Nine steps after a refresh the token has 90 - 45 = 45 s left, which equals its lead, and
        // equality refreshes.
        clock.advance(5s);
    }
    // Refreshed at 0 s (life unknown), then every 45 s: 45, 90, ..., 270.
    EXPECT_EQ(tokenRequests().size(), 7);
    EXPECT_EQ(handedOut, (QStringList{u"at-2"_s, u"at-3"_s, u"at-4"_s, u"at-5"_s, u"at-6"_s, u"at-7"_s, u"at-8"_s}));
    // The manager knows the life of the token it fetched last, so the lead is half of 90 s and not
    // the 300 s used for a token of unknown life.
    EXPECT_EQ(manager->refreshLead(runTask(store().load())), std::chrono::milliseconds(45s));
}

// A token with more than the lead left is never refreshed, however often
// it is asked for: the back-end's refusal of it reaches the caller.
TEST_F(AuthFixture, ATokenWithMoreThanTheLeadLeftIsNeverRefreshed)
{
    // With 3000 s left the 300 s lead is far off, so each call must return the stored token
    // without a request.
    storedCredentials(3000);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(runTask(manager->validCredentials()), u"at-1"_s);
    EXPECT_TRUE(tokenRequests().isEmpty());
}

TEST_F(AuthFixture, RestoreLogsOncePerChangeOfOutcome)
{
    // Two restores with the same result: the expected log below has one line for both.
    EXPECT_EQ(runTask(manager->restore()), std::nullopt);
    EXPECT_EQ(runTask(manager->restore()), std::nullopt);
    // With nothing stored the caller gets the store's TokenError and not an AuthError, and no new
    // line is logged.
    EXPECT_THROW(runTask(manager->validCredentials()), TokenStore::TokenError);
    const OAuthCredentials stored = storedCredentials(1000);
    EXPECT_EQ(runTask(manager->restore()), stored);
    // This call finds the same credentials as the restore above, so it adds no second "found"
    // line.
    EXPECT_EQ(runTask(manager->validCredentials()), QStringLiteral("at-1"));

    // Valid JSON that lacks required fields, written past the store. The log line names the
    // missing field and must not show the token.
    ASSERT_EQ(runTask(Keychain(service).write(account, "{\"accessToken\":\"SECRET\"}")), Keychain::Status::success);
    EXPECT_THROW(runTask(manager->restore()), TokenStore::TokenError);
    EXPECT_EQ(manager->lastRestoreOutcome(), std::nullopt);
    EXPECT_EQ(runTask(Keychain(service).read(account)).data, "{\"accessToken\":\"SECRET\"}") << "a restore never deletes";

    // The readable credentials come back unchanged, but the failure in between makes this a new
    // outcome, so the "found" line is logged again.
    runTask(store().save(stored));
    runTask(manager->restore());
    EXPECT_EQ(logLines, (QStringList{
                            u"auth restore: no stored credentials"_s,
                            u"auth restore: stored credentials found (expires in 1000s)"_s,
                            u"auth restore: failed"_s + dash + u"Could not decode credentials: \"tokenType\" is missing"_s,
                            u"auth restore: stored credentials found (expires in 1000s)"_s,
                        }));
}

TEST_F(AuthFixture, ARefreshWithoutRefreshTokenDeletesTheCredentials)
{
    // 10 s left calls for a refresh, and without a refresh token that refresh can never succeed;
    // this is the one failed refresh among these tests that deletes the item.
    storedCredentials(10, std::nullopt);
    const AuthError error = authErrorOf(manager->validCredentials());
    EXPECT_EQ(error.kind(), AuthError::Case::missingRefreshToken);
    EXPECT_EQ(error.description(), QStringLiteral("Mangler refresh-token. Logg inn på nytt."));
    EXPECT_TRUE(tokenRequests().isEmpty());
    EXPECT_EQ(runTask(Keychain(service).read(account)).status, Keychain::Status::itemNotFound);
    // One call writes three lines: it first finds the credentials, then the refresh deletes them,
    // and the failure is logged as the changed outcome.
    EXPECT_EQ(logLines, (QStringList{u"auth restore: stored credentials found (expires in 10s)"_s,
                                     u"auth refresh: no refresh token"_s + dash + u"stored credentials deleted"_s,
                                     u"auth restore: failed"_s + dash + u"Mangler refresh-token. Logg inn på nytt."_s}));
}

TEST_F(AuthFixture, AFailedRefreshKeepsTheStoredCredentials)
{
    const OAuthCredentials stored = storedCredentials(100);
    // The empty access_token matters: without that key the payload would be the raw body, not the
    // text "Grant expired" expected in the log.
    scriptToken(400, QJsonObject{{u"access_token"_s, u""_s}, {u"error"_s, u"invalid_grant"_s},
                                 {u"error_description"_s, u"Grant expired"_s}});
    const AuthError error = authErrorOf(manager->validCredentials());
    EXPECT_EQ(error.kind(), AuthError::Case::refreshFailed);
    EXPECT_TRUE(isAuthenticationFailure(error));
    // Even a refusal by the provider leaves the stored item alone; only a missing refresh token or
    // a sign-out removes it in these tests.
    EXPECT_EQ(runTask(store().load()), stored);
    EXPECT_EQ(logLines.last(), u"auth restore: failed"_s + dash + u"Kunne ikke fornye innloggingen: Grant expired"_s);

    // The manager asks for the configuration at the time of the call, so clearing the ID here
    // affects the manager that already exists.
    configuration.oauth.clientID.clear();
    EXPECT_EQ(authErrorOf(manager->refresh()).kind(), AuthError::Case::misconfiguredEnvironment);
}

TEST_F(AuthFixture, CallersNeedingARefreshAtOnceShareOneTokenRequest)
{
    storedCredentials(10);
    // The 200 ms delay keeps the first request open while the other callers arrive. The answer is
    // good for five requests, so callers that failed to share would succeed as well and be caught
    // by the count.
    scriptToken(200, QJsonObject{{u"access_token"_s, u"at-2"_s}, {u"refresh_token"_s, u"rt-2"_s}}, 5, 200);
    // Each call runs up to its first wait at once, so all three are under way before the first
    // runTask below.
    auto first = manager->validCredentials();
    auto second = manager->validCredentials();
    auto third = manager->refresh();
    EXPECT_EQ(runTask(std::move(first)), QStringLiteral("at-2"));
    EXPECT_EQ(runTask(std::move(second)), QStringLiteral("at-2"));
    EXPECT_EQ(runTask(std::move(third)).refreshToken, QStringLiteral("rt-2"));
    ASSERT_EQ(tokenRequests().size(), 1) << "the rotated refresh token rt-1 went out once";

    // The next refresh sends the new token.
    runTask(manager->refresh());
    ASSERT_EQ(tokenRequests().size(), 2);
    EXPECT_TRUE(tokenRequests()[1].toObject()[u"body"_s].toString().endsWith(QStringLiteral("refresh_token=rt-2")));
}

TEST_F(AuthFixture, ASignOutDuringTheTokenRequestDiscardsTheAnswer)
{
    storedCredentials(10);
    // The 300 ms delay leaves room for the sign-out to start before the answer arrives.
    scriptToken(200, QJsonObject{{u"access_token"_s, u"at-2"_s}}, 1, 300);
    auto restore = manager->validCredentials();
    // Waits until the peer has the request; signing out earlier would test a refresh that had not
    // yet been sent.
    ASSERT_TRUE(waitUntil([&] { return tokenRequests().size() == 1; }));
    auto signOut = manager->signOut();
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    // Sign-out also waits for the provider's page, so its task would not end without this.
    webSession.cancel();
    runTask(std::move(signOut));
    // The provider did answer with at-2, but the caller hears of a cancellation. Saving that
    // answer would bring back credentials the user has just signed out of.
    EXPECT_THROW(runTask(std::move(restore)), CancelledError);

    EXPECT_TRUE(logLines.contains(u"auth refresh: discarded"_s + dash + u"sign-out happened mid-refresh"_s));
    EXPECT_TRUE(store().isSignedOutMarkerSet());
    EXPECT_EQ(runTask(Keychain(service).read(account)).status, Keychain::Status::itemNotFound);
    EXPECT_EQ(runTask(manager->restore()), std::nullopt);
}

TEST_F(AuthFixture, AManagerDestroyedDuringTheTokenRequestIsNeverTouchedAgain)
{
    const PKCE pkce = PKCE::generate();
    struct Case {
        const char* name;
        // Takes the manager as an argument because each case gets a new one, made after this
        // table.
        std::function<QCoro::Task<QString>(AuthManager&)> start;
        // What the caller hears once the answer arrives.
        QString outcome;
    };
    // A bare token request still hands over its answer, whereas a refresh and a code exchange end
    // as cancelled once their manager is gone.
    const std::array cases{
        Case{"token request",
             [this](AuthManager& m) {
                 return outcomeOf(m.tokenRequest(configuration.oauth.tokenEndpoint(), QByteArrayLiteral("grant_type=x"), true));
             },
             u"at-2"_s},
        Case{"refresh", [](AuthManager& m) { return outcomeOf(m.validCredentials()); }, u"cancelled"_s},
        Case{"code exchange",
             [this, pkce](AuthManager& m) {
                 return outcomeOf(m.exchangeCallback(QUrl(u"orvane://oauth/callback?code=abc&state="_s + pkce.state), pkce,
                                                     configuration.oauth));
             },
             u"cancelled"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer.controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        // The case before destroyed its manager, so each case needs a new one.
        makeManager();
        const OAuthCredentials stored = storedCredentials(10);
        // The answer takes a second, long enough to destroy the manager while the request is still
        // open.
        scriptToken(200, QJsonObject{{u"access_token"_s, u"at-2"_s}, {u"refresh_token"_s, u"rt-2"_s}}, 1, 1000);
        QCoro::Task<QString> pending = c.start(*manager);
        ASSERT_TRUE(waitUntil([&] { return tokenRequests().size() == 1; }));
        // Taken after the request has gone out, since the refresh case has by then logged that it
        // found credentials. Only lines added after the manager's end would count as a fault.
        const QStringList before = logLines;
        manager.reset();

        EXPECT_EQ(runTask(std::move(pending), std::chrono::seconds(20)), c.outcome);
        EXPECT_EQ(logLines, before) << logLines.join(u'\n').toStdString();
        EXPECT_EQ(runTask(store().load()), stored) << "the answer that nobody waits for is not stored";
    }
}

TEST_F(AuthFixture, ASignOutWhileTheRefreshIsSavingStillEndsSignedOut)
{
    storedCredentials(10);
    scriptToken(200, QJsonObject{{u"access_token"_s, u"at-2"_s}, {u"refresh_token"_s, u"rt-2"_s}});
    // Filled by the slot below and awaited later in the test; the optional keeps the task alive in
    // between.
    std::optional<QCoro::Task<void>> signOut;
    // Queued from the answer's arrival: runs once the refresh has resumed and
    // handed its credentials to the keychain.
    QObject::connect(
        &session, &QNetworkAccessManager::finished, manager.get(), [&] { signOut.emplace(manager->signOut()); },
        Qt::QueuedConnection);
    // The save had already begun when the sign-out came in, yet the refresh must report a
    // cancellation and not hand out at-2.
    EXPECT_THROW(runTask(manager->refresh()), CancelledError);
    ASSERT_TRUE(signOut.has_value());
    // The sign-out gets as far as opening the page, which then has to be cancelled before its task
    // can end.
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    webSession.cancel();
    runTask(std::move(*signOut));

    EXPECT_TRUE(store().isSignedOutMarkerSet());
    // Whichever of the save and the delete came first, no credentials may be left in the end.
    EXPECT_EQ(runTask(Keychain(service).read(account)).status, Keychain::Status::itemNotFound);
    EXPECT_THROW(runTask(manager->validCredentials()), TokenStore::TokenError);
}

TEST_F(AuthFixture, SignOutEndsTheProviderSessionWhateverThePageDoes)
{
    struct Case {
        const char* name;
        bool stored;
        bool browserOpens;
        std::optional<QUrl> answer;
        QString lastLine;
    };
    // The cancelled case stores nothing, and the case before it has deleted its item, so this is
    // the sign-out without an ID token hint. The last case still expects an opened address,
    // because the fixture records it before refusing.
    const std::array cases{
        Case{"completed", true, true, QUrl(u"orvane://oauth/logout"_s), u"auth sign-out: idp end-session completed"_s},
        Case{"cancelled", false, true, std::nullopt,
             u"auth sign-out: idp end-session cancelled"_s + dash + u"local sign-out stands"_s},
        Case{"browser refused", true, false, std::nullopt,
             u"auth sign-out: idp end-session failed"_s + dash +
                 u"Ugyldig callback fra identitetsleverandøren; local sign-out stands"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logLines.clear();
        opened.clear();
        if (c.stored)
            storedCredentials(1000);
        browserOpens = c.browserOpens;
        // Read right before the call, since the number carries over from one case to the next.
        const qint64 generation = manager->signOutGeneration();
        auto signOut = manager->signOut();
        // Checked before any event is processed. A refresh under way can notice the sign-out by
        // this number, so it must change before the sign-out gives up control.
        EXPECT_EQ(manager->signOutGeneration(), generation + 1) << "raised before the first wait";
        ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
        const QUrlQuery query(opened[0]);
        EXPECT_EQ(opened[0].adjusted(QUrl::RemoveQuery), configuration.oauth.endSessionEndpoint());
        EXPECT_EQ(query.queryItemValue(u"post_logout_redirect_uri"_s), QStringLiteral("orvane://oauth/logout"));
        EXPECT_EQ(query.hasQueryItem(u"id_token_hint"_s), c.stored);
        if (c.answer)
            EXPECT_TRUE(webSession.deliver(*c.answer));
        else
            webSession.cancel();
        // The local sign-out is what counts: a cancelled page or a refused browser is logged but
        // not thrown to the caller.
        EXPECT_NO_THROW(runTask(std::move(signOut)));
        EXPECT_TRUE(store().isSignedOutMarkerSet());
        EXPECT_EQ(runTask(Keychain(service).read(account)).status, Keychain::Status::itemNotFound);
        // The line about deleted credentials is expected even in the case where none were stored.
        EXPECT_EQ(logLines, (QStringList{u"auth sign-out: stored credentials deleted"_s, c.lastLine}));
    }
}

// The provider took the end-session page and stopped answering (a stopped
// process): the sign-out waits for it as long as a request to the back-end
// would, then ends with the local sign-out standing.
TEST_F(AuthFixture, ASignOutWhoseProviderStopsAnsweringEndsAfterTheTimeLimit)
{
    storedCredentials(1000);
    // From here on the peer process is halted, so the test must not ask it for its recorded
    // requests.
    StoppedProcess provider(peer.processId());
    bool ended = false;
    // The lambda takes references as parameters instead of capturing. The closure is a temporary
    // that is gone after this statement while the coroutine still runs, so captures would dangle;
    // manager and ended outlive it.
    const auto signOut = [](AuthManager& manager, bool& ended) -> QCoro::Task<void> {
        co_await manager.signOut();
        ended = true;
    }(*manager, ended);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    const std::unique_ptr<QProcess> browser = openInProviderBrowser(opened[0]);
    EXPECT_EQ(runTask(Keychain(service).read(account)).status, Keychain::Status::itemNotFound) << "deleted before the page";

    // One second short of the limit, which the log line below gives as 60 s. The sign-out must
    // still be waiting.
    clock.advance(AuthManager::endSessionTimeLimit - 1s);
    // Gives queued events two rounds to run, so that a sign-out ending too early would have set
    // the flag before it is checked.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ended);
    EXPECT_TRUE(webSession.isWaiting());
    // Brings the clock exactly to the limit, which is enough to end the wait.
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_FALSE(webSession.isWaiting()) << "no wait is left behind for a later callback";
    EXPECT_EQ(logLines, (QStringList{u"auth sign-out: stored credentials deleted"_s,
                                     u"auth sign-out: idp end-session failed"_s + dash +
                                         u"no answer within 60 s; local sign-out stands"_s}));
    EXPECT_TRUE(store().isSignedOutMarkerSet());
    // Its page may still be waiting for the halted provider, so it is not expected to end by
    // itself. Waiting for the exit keeps the QProcess from being destroyed while its process runs.
    browser->kill();
    browser->waitForFinished(5000);
}

TEST_F(AuthFixture, SignInStopsBeforeTheBrowserOrAtItWithALogLine)
{
    // Both faulty settings, an empty client ID and then a redirect address without a scheme, must
    // be found before the browser opens, and neither writes a log line.
    configuration.oauth.clientID.clear();
    EXPECT_EQ(authErrorOf(manager->signIn()).kind(), AuthError::Case::misconfiguredEnvironment);
    configuration.oauth.clientID = QStringLiteral("312345678901234567");
    configuration.oauth.redirectURI = QUrl(QStringLiteral("oauth/callback"));
    EXPECT_EQ(authErrorOf(manager->signIn()).kind(), AuthError::Case::misconfiguredEnvironment);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(logLines.isEmpty());
    configuration.oauth.redirectURI = QUrl(QStringLiteral("orvane://oauth/callback"));

    browserOpens = false;
    EXPECT_EQ(authErrorOf(manager->signIn()).kind(), AuthError::Case::invalidCallback);
    browserOpens = true;
    auto cancelled = manager->signIn();
    // The refused opening above was recorded as well, so this attempt is the second address and
    // the next one the third.
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    webSession.cancel();
    EXPECT_EQ(authErrorOf(std::move(cancelled)).kind(), AuthError::Case::userCancelled);

    auto refusedByProvider = manager->signIn();
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 3; }));
    // The manager makes the state itself, so the test has to read it from the opened address to
    // build a callback that passes the state check.
    const QString state = QUrlQuery(opened[2]).queryItemValue(QStringLiteral("state"));
    EXPECT_TRUE(webSession.deliver(QUrl(u"orvane://oauth/callback?state="_s + state + u"&error=access_denied"_s)));
    const AuthError refused = authErrorOf(std::move(refusedByProvider));
    EXPECT_EQ(refused.kind(), AuthError::Case::tokenExchangeFailed);
    EXPECT_EQ(refused.payload(), QStringLiteral("access_denied"));

    // Two lines for five attempts. The two faulty settings stopped before the browser, and in the
    // last attempt the browser session did its part and returned a callback; the refusal in it
    // reaches the caller as an error.
    EXPECT_EQ(logLines,
              (QStringList{u"auth sign-in: browser session failed"_s + dash + u"Ugyldig callback fra identitetsleverandøren"_s,
                           u"auth sign-in: browser session cancelled"_s}));
    EXPECT_EQ(runTask(Keychain(service).read(account)).status, Keychain::Status::itemNotFound);
    EXPECT_TRUE(tokenRequests().isEmpty());
}

TEST(AuthGate, SurfacesAndAuthenticationFailures)
{
    struct Case {
        SessionPhase phase;
        AuthGate::Surface surface;
    };
    // The phases from ready to finishing share one surface, so starting or ending a recording does
    // not replace the content on screen.
    const std::array cases{
        Case{SessionPhase::signedOut(), AuthGate::Surface::signIn},
        Case{SessionPhase::signingIn(), AuthGate::Surface::signingIn},
        Case{SessionPhase::noAccess(QStringLiteral("x")), AuthGate::Surface::noAccess},
        Case{SessionPhase::orgPicking({}, {}), AuthGate::Surface::orgPicking},
        Case{SessionPhase::ready({}, {}), AuthGate::Surface::content},
        Case{SessionPhase::startingRecording(), AuthGate::Surface::content},
        Case{SessionPhase::recording(QStringLiteral("s"), QStringLiteral("i")), AuthGate::Surface::content},
        Case{SessionPhase::finishing(), AuthGate::Surface::content},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.phase.kind()));
        EXPECT_EQ(AuthGate::surface(c.phase), c.surface);
    }
    // Any sign-in error, a refresh that could not reach the provider included.
    EXPECT_TRUE(isAuthenticationFailure(AuthError::refreshFailed(QStringLiteral("Grant expired"))));
    EXPECT_TRUE(isAuthenticationFailure(AuthError::refreshFailed(QStringLiteral("Connection refused"))));
    EXPECT_TRUE(isAuthenticationFailure(AuthError(AuthError::Case::stateMismatch)));
    // Having no stored credentials is not a failed authentication, and neither is a cancelled
    // call.
    EXPECT_FALSE(isAuthenticationFailure(TokenStore::TokenError::empty()));
    EXPECT_FALSE(isAuthenticationFailure(CancelledError()));
    EXPECT_FALSE(isAuthenticationFailure(std::runtime_error("other")));

    using APIError = DravikClient::APIError;
    struct ApiCase {
        APIError error;
        bool failure;
    };
    // Of the API's errors only 401, 403 and notAuthenticated count. Being offline does not count
    // here, although a refresh that fails for the same reason does, because that one arrives as an
    // AuthError.
    const std::array apiCases{
        ApiCase{APIError::http(401, QStringLiteral("{\"detail\":\"Not authenticated\"}")), true},
        ApiCase{APIError::http(403, QStringLiteral("forbidden")), true},
        ApiCase{APIError::http(404, {}), false},
        ApiCase{APIError::http(426, {}), false},
        ApiCase{APIError::http(500, {}), false},
        ApiCase{APIError::notAuthenticated(), true},
        ApiCase{APIError::transport(APIError::NetworkFailure::notConnectedToInternet, QStringLiteral("offline")), false},
        ApiCase{APIError::decoding(QStringLiteral("x")), false},
        ApiCase{APIError::encoding(QStringLiteral("x")), false},
    };
    for (const ApiCase& c : apiCases) {
        SCOPED_TRACE(c.error.description().toStdString());
        EXPECT_EQ(isAuthenticationFailure(c.error), c.failure);
    }
}
