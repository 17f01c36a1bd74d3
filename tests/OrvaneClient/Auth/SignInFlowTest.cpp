/*
 * Runs sign-in, refresh and sign-out against an identity provider in a Node process, with the
 * session's keyring and the built application. The manager has the web session open a page; a
 * scripted browser follows it to the orvane: redirect, and a second application process passes
 * that URL through UrlHandOff back to this one, where the pending sign-in goes on. The tests then
 * compare what the provider recorded, what secret-tool finds in the keyring and what the manager
 * logged. They need node, secret-tool and a running Secret Service.
 */
#include "OrvaneClient/Auth/AuthError.h"
#include "OrvaneClient/Auth/AuthManager.h"
#include "OrvaneClient/Auth/DefaultAuthWebSession.h"
#include "OrvaneClient/Auth/TokenStore.h"
#include "OrvaneClient/Auth/UrlHandOff.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Keychain/Keychain.h"
#include "OrvanePlatform/ManualClock.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/UserDefaults.h"

#include "support/NodePeer.h"
#include "support/RunTask.h"
#include "support/TestPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

const QString clientID = QStringLiteral("312345678901234567");
const QString orgID = QStringLiteral("298765432109876543");

// The user's browser: follows the page, logs in as the test user, consents,
// and stops at the redirect to the application.
std::optional<QUrl> browse(const QUrl& url)
{
    // waitForFinished() does not run this thread's event loop, so this suits a caller with nothing
    // to receive meanwhile. A sign-in under way uses followInBrowser() instead.
    QProcess browser;
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    browser.start(QStringLiteral("node"), {peersDir() + QStringLiteral("/browser.mjs"), url.toString(QUrl::FullyEncoded)});
    if (!browser.waitForFinished(30000) || browser.exitCode() != 0)
        return std::nullopt;
    const QString line = QString::fromUtf8(browser.readAllStandardOutput()).trimmed();
    if (!line.startsWith(QStringLiteral("callback ")))
        return std::nullopt;
    return QUrl(line.mid(9), QUrl::StrictMode);
}

// What the desktop does with an "orvane:" URL: start the application with it.
int startApplicationWith(const QUrl& url, const QString& runtimeFolder)
{
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(ORVANE_APP_BINARY), {url.toString(QUrl::FullyEncoded)});
    // The event loop keeps turning: the receiver is in this process.
    if (!waitUntil([&] { return app.state() == QProcess::NotRunning; }, std::chrono::seconds(20)))
        return -1;
    // -1 means still running after 20 s and -2 a crash. Neither can be mistaken for an exit code
    // of the application, which on Linux lies between 0 and 255.
    return app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -2;
}

struct SecretToolResult {
    int exitCode = -1;
    QByteArray secret;
};

// Asks a separate program, so the result does not rest on the Keychain class that wrote the item.
// The item is found by its server and user attributes.
SecretToolResult secretToolLookup(const QString& service, const QString& account)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), service, QStringLiteral("user"), account});
    tool.waitForFinished(10000);
    return {tool.exitCode(), tool.readAllStandardOutput()};
}

// googletest builds a new fixture for each test, so provider, folders and lists start fresh.
// Members are destroyed in reverse order, and that order matters: the manager goes before the
// webSession it refers to, and webSession before handOff. The keyring is shared with the rest of
// the desktop session, so SetUp() and TearDown() clear the entry by hand.
struct SignInFlow : ::testing::Test {
    QTemporaryDir runtime;
    QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    NodePeer idp{QStringLiteral("idp.mjs"), {clientID, orgID}};
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    // Gives the manager its time, so a test crosses an expiry with advance() instead of waiting.
    // The provider is another process and does not see these jumps.
    ManualClock clock{SystemClock::wall().now()};
    QNetworkAccessManager session;
    std::unique_ptr<UrlHandOff> handOff;
    QList<QUrl> opened;
    // Gets the application's exit code for each finished hand-off, -2 if it crashed, or -10 if the
    // browser brought back no callback.
    QList<int> handOffExitCodes;
    // When false, a page is recorded in opened but not followed, and the test has to send the
    // callback itself.
    bool followPages = true;
    std::unique_ptr<DefaultAuthWebSession> webSession;
    QStringList logLines;
    Configuration configuration;
    std::unique_ptr<AuthManager> manager;

    void SetUp() override
    {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Set before the hand-off is created, so that the listener and the processes started later
        // see the same folder.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        idp.start();
        handOff = std::make_unique<UrlHandOff>();
        // A fatal failure in SetUp() makes googletest skip the test body, so no test waits for a
        // callback that cannot arrive.
        ASSERT_TRUE(handOff->listen());
        webSession = std::make_unique<DefaultAuthWebSession>(*handOff, [this](const QUrl& url) {
            opened << url;
            if (!followPages)
                return true;
            // Like the desktop: the browser runs on its own, and its redirect
            // starts the application a second time. Both run while this
            // process keeps its event loop turning to receive the hand-off.
            followInBrowser(url);
            return true;
        });
        configuration = Configuration::forEnvironment(OrvaneEnvironment::local);
        configuration.oauth.issuer = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(idp.port()));
        configuration.oauth.clientID = clientID;
        configuration.oauth.orgID = orgID;
        configuration.oauth.scopes = OAuthConfiguration::scopesFor(orgID);
        manager = std::make_unique<AuthManager>([this] { return configuration; },
                                                [this] { return TokenStore(OrvaneEnvironment::local, defaults); }, session,
                                                *webSession, [this](const QString& line) { logLines << line; }, clock);
        // The keyring outlives the process, so credentials left by an interrupted run go first.
        // This is the local environment's own entry: running these tests deletes whatever is
        // stored there.
        runTask(Keychain(OrvaneBrand::bundleIdentifier()).remove(TokenStore::accountFor(OrvaneEnvironment::local)));
    }

    void TearDown() override
    {
        runTask(Keychain(OrvaneBrand::bundleIdentifier()).remove(TokenStore::accountFor(OrvaneEnvironment::local)));
        qputenv("XDG_RUNTIME_DIR", previousRuntime);
    }

    // Returns at once and goes on in two steps through the finished signals: the browser's
    // callback URL starts the application, then the application's exit adds its code. webSession
    // is parent of both processes and context of both connections, so neither step runs after it
    // is gone.
    void followInBrowser(const QUrl& url)
    {
        auto* browser = new QProcess(webSession.get());
        browser->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(browser, &QProcess::finished, webSession.get(), [this, browser] {
            browser->deleteLater();
            const QString line = QString::fromUtf8(browser->readAllStandardOutput()).trimmed();
            if (!line.startsWith(QStringLiteral("callback "))) {
                handOffExitCodes << -10;
                return;
            }
            auto* app = new QProcess(webSession.get());
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
            app->setProcessEnvironment(environment);
            app->setProcessChannelMode(QProcess::ForwardedChannels);
            QObject::connect(app, &QProcess::finished, webSession.get(), [this, app] {
                app->deleteLater();
                handOffExitCodes << (app->exitStatus() == QProcess::NormalExit ? app->exitCode() : -2);
            });
            app->start(QStringLiteral(ORVANE_APP_BINARY), {QUrl(line.mid(9), QUrl::StrictMode).toString(QUrl::FullyEncoded)});
        });
        browser->start(QStringLiteral("node"), {peersDir() + QStringLiteral("/browser.mjs"), url.toString(QUrl::FullyEncoded)});
    }

    QJsonArray tokenRequests() { return idp.controlGet(QStringLiteral("/__token-requests")).array(); }

    std::optional<OAuthCredentials> keyringCredentials()
    {
        const SecretToolResult found =
            secretToolLookup(OrvaneBrand::bundleIdentifier(), TokenStore::accountFor(OrvaneEnvironment::local));
        if (found.exitCode != 0)
            return std::nullopt;
        // Binary secrets are kept base64-encoded by the keychain library.
        QByteArray data = found.secret.trimmed();
        // The base64 alphabet has no '{', so that first byte tells plain JSON from an encoded
        // item.
        if (!data.startsWith('{'))
            data = QByteArray::fromBase64(data);
        return OAuthCredentials::fromJson(data);
    }
};

} // namespace

TEST_F(SignInFlow, SignsInRefreshesAtFiveMinutesAndSignsOutAgainstARealProvider)
{
    const OAuthCredentials signedIn = runTask(manager->signIn(), 60s);
    // The callback arrives while the second process is still running, so signIn() may finish
    // before the exit code is known.
    ASSERT_TRUE(waitUntil([&] { return handOffExitCodes.size() == 1; }));
    EXPECT_EQ(handOffExitCodes, QList<int>{0}) << "the second process handed the callback over and exited";
    ASSERT_EQ(opened.size(), 1);
    const QUrlQuery sent(opened[0]);
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    EXPECT_FALSE(signedIn.accessToken.isEmpty());
    ASSERT_TRUE(signedIn.refreshToken.has_value());
    ASSERT_TRUE(signedIn.idToken.has_value());
    EXPECT_EQ(signedIn.tokenType, QStringLiteral("Bearer"));
    EXPECT_EQ(logLines.last(), QStringLiteral("auth sign-in: credentials saved (expires in 3600s)"));

    // The item in the Secret Service, as another program sees it.
    EXPECT_EQ(keyringCredentials(), signedIn);
    EXPECT_FALSE(TokenStore(OrvaneEnvironment::local, defaults).isSignedOutMarkerSet());

    // 3600 - 301 = 3299 s pass and 301 s are left, one more than the refresh lead. The token comes
    // back unchanged, and the single request on record is the sign-in's code exchange.
    clock.advance(3600s - 301s);
    EXPECT_EQ(runTask(manager->validCredentials()), signedIn.accessToken);
    ASSERT_EQ(tokenRequests().size(), 1) << "301 s before expiry: no refresh";

    // Exactly 300 s are left now, which already counts as due.
    clock.advance(1s);
    // Both calls are made before either result is awaited, and they must share one refresh. The
    // provider rotates refresh tokens, so a second request with the old one could be refused.
    auto first = manager->validCredentials();
    auto second = manager->validCredentials();
    const QString refreshed = runTask(std::move(first));
    EXPECT_EQ(runTask(std::move(second)), refreshed);
    EXPECT_NE(refreshed, signedIn.accessToken);
    const QJsonArray requests = tokenRequests();
    ASSERT_EQ(requests.size(), 2) << "one refresh for both callers";
    EXPECT_EQ(requests[1].toObject()[u"grant_type"_s].toString(), QStringLiteral("refresh_token"));
    EXPECT_EQ(requests[1].toObject()[u"refresh_token"_s].toString(), *signedIn.refreshToken);
    EXPECT_EQ(requests[1].toObject()[u"status"_s].toInt(), 200);
    // Read before signOut() deletes the item, because its ID token is compared with the logout
    // hint below.
    const auto stored = keyringCredentials();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->accessToken, refreshed);
    EXPECT_NE(stored->refreshToken, signedIn.refreshToken) << "the provider rotated the refresh token";

    runTask(manager->signOut(), 60s);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1].adjusted(QUrl::RemoveQuery), configuration.oauth.endSessionEndpoint());
    EXPECT_EQ(QUrlQuery(opened[1]).queryItemValue(QStringLiteral("id_token_hint")), *stored->idToken);
    ASSERT_TRUE(waitUntil([&] { return handOffExitCodes.size() == 2; }));
    EXPECT_EQ(handOffExitCodes, (QList<int>{0, 0}));
    // The order of the lines shows that the local credentials are deleted before the provider's
    // session is ended, so the deletion does not wait for the browser.
    EXPECT_EQ(logLines.mid(logLines.size() - 2),
              (QStringList{u"auth sign-out: stored credentials deleted"_s, u"auth sign-out: idp end-session completed"_s}));
    EXPECT_EQ(keyringCredentials(), std::nullopt);
    // keyringCredentials() is empty after any non-zero exit, so this pins the code to the 1 that
    // secret-tool gives when nothing matches.
    EXPECT_EQ(secretToolLookup(OrvaneBrand::bundleIdentifier(), TokenStore::accountFor(OrvaneEnvironment::local)).exitCode, 1);
    EXPECT_EQ(defaults.boolValue(OrvaneBrand::bundleIdentifier() + QStringLiteral(".signed_out.oauth_credentials.local")), true);
    EXPECT_EQ(runTask(manager->restore()), std::nullopt);
}

TEST_F(SignInFlow, AWrongVerifierIsRefusedByTheProviderAndStoresNothing)
{
    const PKCE pkce = PKCE::generate();
    const auto callback = browse(AuthManager::authorizationURL(configuration.oauth, pkce));
    ASSERT_TRUE(callback.has_value());
    PKCE wrong = PKCE::generate();
    // With the state copied, the callback still belongs to this attempt and the verifier is what
    // differs. Otherwise the client itself could reject the callback, which would say nothing
    // about the provider.
    wrong.state = pkce.state;
    try {
        runTask(manager->exchangeCallback(*callback, wrong, configuration.oauth));
        ADD_FAILURE() << "the provider accepted a wrong verifier";
    } catch (const AuthError& error) {
        EXPECT_EQ(error.kind(), AuthError::Case::tokenExchangeFailed);
        EXPECT_FALSE(error.payload().isEmpty());
    }
    // One request with status 400 shows that the code reached the provider and was refused there.
    const QJsonArray requests = tokenRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].toObject()[u"status"_s].toInt(), 400);
    EXPECT_EQ(keyringCredentials(), std::nullopt);

    // The verifier alone made the difference: the same code with the right one is accepted.
    EXPECT_FALSE(runTask(manager->exchangeCallback(*callback, pkce, configuration.oauth)).accessToken.isEmpty());
}

TEST_F(SignInFlow, TheProvidersRefusalInTheCallbackEndsTheSignIn)
{
    followPages = false;
    auto signIn = manager->signIn();
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    // The state is made inside signIn(), so the test reads it back from the opened page to forge a
    // matching callback.
    const QString state = QUrlQuery(opened[0]).queryItemValue(QStringLiteral("state"));
    const QUrl refusal(
        QStringLiteral("orvane://oauth/callback?error=access_denied&error_description=End-User%20aborted%20interaction&state=") +
        state);
    EXPECT_EQ(startApplicationWith(refusal, runtime.path()), 0);
    try {
        runTask(std::move(signIn));
        ADD_FAILURE() << "signed in despite the refusal";
    } catch (const AuthError& error) {
        EXPECT_EQ(error.kind(), AuthError::Case::tokenExchangeFailed);
        EXPECT_EQ(error.description(), QStringLiteral("Kunne ikke fullføre pålogging: End-User aborted interaction"));
    }
    // The refusal carries no code, so the sign-in must end before it asks for a token.
    EXPECT_TRUE(tokenRequests().isEmpty());
    EXPECT_EQ(keyringCredentials(), std::nullopt);
}
