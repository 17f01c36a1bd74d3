#pragma once

#include "OrvaneClient/Auth/OAuthCredentials.h"
#include "OrvaneClient/Auth/PKCE.h"
#include "OrvaneClient/Auth/TokenResponse.h"
#include "OrvaneClient/Auth/TokenStore.h"
#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Network/RequestTimeout.h"
#include "OrvanePlatform/Clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace orvane {

class AuthWebSession;

// The single owner of the user's sign-in: restores the stored credentials,
// hands out a valid access token (refreshing within the refresh lead of
// expiry, or when the service refused it), signs in through the identity
// provider's page and signs out. Lives on the main thread; its operations
// interleave only where they wait (keychain, token endpoint, browser), and
// those places are guarded below.
//
// The refresh lead is 300 s, but never more than half the life of the token
// it is for: a lead as long as the life would refresh the token at every
// call (tokens of 300 s or less were refreshed before every request). The
// life is known for the tokens this manager received (signed in or
// refreshed); a token restored from an earlier run has the 300 s lead, so a
// short one is refreshed once at the first call and its successor is known.
class AuthManager : public QObject {
    Q_OBJECT

public:
    using ConfigurationProvider = std::function<Configuration()>;
    using TokenStoreProvider = std::function<TokenStore()>;
    using Logger = std::function<void(const QString&)>;
    using FormField = QPair<QString, std::optional<QString>>;

    static constexpr std::chrono::seconds refreshLeadTime{300};
    // The lead for a token of this life (300 s when it is not known).
    static std::chrono::milliseconds refreshLeadFor(std::optional<std::chrono::milliseconds> lifetime);

    // clock: the wall clock (time since the Unix epoch).
    AuthManager(ConfigurationProvider configurationProvider, TokenStoreProvider tokenStoreProvider,
                QNetworkAccessManager& urlSession, AuthWebSession& webSession, Logger logger, Clock& clock,
                QObject* parent = nullptr);
    ~AuthManager() override;

    // The longest the sign-out waits for the identity provider's end of the
    // session: a provider that took the page and stopped answering must not
    // hold the sign-out for ever.
    static constexpr std::chrono::seconds endSessionTimeLimit = backendRequestTimeout;

    // The stored (refreshed when needed) credentials, or nothing when nobody
    // is signed in.
    QCoro::Task<std::optional<OAuthCredentials>> restore();
    // The access token of valid credentials; TokenStore::TokenError empty
    // when nobody is signed in.
    QCoro::Task<QString> validCredentials();
    // The refresh lead of these credentials.
    std::chrono::milliseconds refreshLead(const OAuthCredentials& credentials) const;
    // Callers that need a refresh while one is under way share its answer,
    // so a rotated refresh token is never sent twice.
    QCoro::Task<OAuthCredentials> refresh();
    QCoro::Task<OAuthCredentials> signIn();
    // Throws only the token store's deletion error, after the end-session
    // page (given up after endSessionTimeLimit on the clock).
    QCoro::Task<void> signOut();

    QCoro::Task<TokenResponse> tokenRequest(QUrl url, QByteArray body, bool isRefresh);
    QCoro::Task<OAuthCredentials> exchangeCallback(QUrl callback, PKCE pkce, OAuthConfiguration oauth);

    static QUrl authorizationURL(const OAuthConfiguration& oauth, const PKCE& pkce);
    static std::optional<QUrl> endSessionURL(const OAuthConfiguration& oauth, const std::optional<OAuthCredentials>& credentials);
    static QByteArray formURLEncoded(const QList<FormField>& fields);

    qint64 signOutGeneration() const { return m_signOutGeneration; }
    const std::optional<QString>& lastRestoreOutcome() const { return m_lastRestoreOutcome; }

private:
    struct Flight;

    void logRestoreOutcome(const QString& outcome, const QString& text);
    void log(const QString& text) const;
    QDateTime now() const;
    qint64 secondsUntil(const QDateTime& time) const;
    QCoro::Task<OAuthCredentials> refreshOnce();
    void rememberLifetime(const OAuthCredentials& credentials, const QDateTime& receivedAt);

    ConfigurationProvider m_configurationProvider;
    TokenStoreProvider m_tokenStoreProvider;
    QPointer<QNetworkAccessManager> m_urlSession;
    AuthWebSession* m_webSession;
    Logger m_logger;
    Clock* m_clock;
    qint64 m_signOutGeneration = 0;
    std::optional<QString> m_lastRestoreOutcome;
    std::shared_ptr<Flight> m_refreshFlight;
    // The life of the last token received, from its receipt to its expiry.
    struct KnownLifetime {
        QString accessToken;
        std::chrono::milliseconds lifetime;
    };
    std::optional<KnownLifetime> m_knownLifetime;
};

} // namespace orvane
