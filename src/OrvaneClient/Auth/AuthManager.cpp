#include "OrvaneClient/Auth/AuthManager.h"

#include "OrvaneClient/Auth/AuthError.h"
#include "OrvaneClient/Auth/AuthWebSession.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/ThreadContext.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <vector>

namespace orvane {

namespace {
const QString dash = QStringLiteral(" \u2014 ");

// The URL query characters that may stand unencoded in a value; "&", "=" and
// "+" are left out because they carry meaning in a query or a form.
QString percentEncoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!$'()*,/:;?@")));
}

QString queryOf(const QList<QPair<QString, QString>>& items)
{
    QStringList pieces;
    for (const auto& [name, value] : items)
        pieces << percentEncoded(name) + QLatin1Char('=') + percentEncoded(value);
    return pieces.join(QLatin1Char('&'));
}

std::optional<QString> firstValue(const QList<QPair<QString, QString>>& items, const QString& name)
{
    for (const auto& [key, value] : items) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

std::optional<QString> textMember(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// The keychain and the network may answer after the manager is gone (the
// application quit while they were asked): the task then ends without
// touching it.
void throwIfGone(const QPointer<AuthManager>& self)
{
    if (!self)
        throw CancelledError();
}
} // namespace

struct AuthManager::Flight {
    bool done = false;
    std::optional<OAuthCredentials> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    struct Awaiter {
        std::shared_ptr<Flight> flight;
        bool await_ready() const noexcept { return flight->done; }
        void await_suspend(std::coroutine_handle<> handle) { flight->waiters.push_back(handle); }
        OAuthCredentials await_resume() const
        {
            if (flight->error)
                std::rethrow_exception(flight->error);
            return *flight->value;
        }
    };
};

AuthManager::AuthManager(ConfigurationProvider configurationProvider, TokenStoreProvider tokenStoreProvider,
                         QNetworkAccessManager& urlSession, AuthWebSession& webSession, Logger logger, Clock& clock,
                         QObject* parent)
    : QObject(parent),
      m_configurationProvider(std::move(configurationProvider)),
      m_tokenStoreProvider(std::move(tokenStoreProvider)),
      m_urlSession(&urlSession),
      m_webSession(&webSession),
      m_logger(std::move(logger)),
      m_clock(&clock)
{
}

AuthManager::~AuthManager() = default;

void AuthManager::log(const QString& text) const
{
    if (m_logger)
        m_logger(text);
}

void AuthManager::logRestoreOutcome(const QString& outcome, const QString& text)
{
    if (m_lastRestoreOutcome == outcome)
        return;
    m_lastRestoreOutcome = outcome;
    log(text);
}

QDateTime AuthManager::now() const
{
    return SystemClock::toDateTime(m_clock->now());
}

qint64 AuthManager::secondsUntil(const QDateTime& time) const
{
    return (time.toMSecsSinceEpoch() - now().toMSecsSinceEpoch()) / 1000;
}

std::chrono::milliseconds AuthManager::refreshLeadFor(std::optional<std::chrono::milliseconds> lifetime)
{
    const std::chrono::milliseconds lead = refreshLeadTime;
    if (!lifetime || *lifetime <= std::chrono::milliseconds::zero())
        return lead;
    return std::min(lead, *lifetime / 2);
}

std::chrono::milliseconds AuthManager::refreshLead(const OAuthCredentials& credentials) const
{
    if (m_knownLifetime && m_knownLifetime->accessToken == credentials.accessToken)
        return refreshLeadFor(m_knownLifetime->lifetime);
    return refreshLeadFor(std::nullopt);
}

void AuthManager::rememberLifetime(const OAuthCredentials& credentials, const QDateTime& receivedAt)
{
    m_knownLifetime = KnownLifetime{credentials.accessToken, std::chrono::milliseconds(credentials.expiresAt.toMSecsSinceEpoch() -
                                                                                       receivedAt.toMSecsSinceEpoch())};
}

QCoro::Task<std::optional<OAuthCredentials>> AuthManager::restore(std::optional<QString> refusedAccessToken)
{
    const QPointer<AuthManager> self(this);
    std::optional<OAuthCredentials> credentials;
    std::exception_ptr failure;
    try {
        const TokenStore store = m_tokenStoreProvider();
        const OAuthCredentials stored = co_await store.load();
        throwIfGone(self);
        logRestoreOutcome(
            QStringLiteral("found"),
            QStringLiteral("auth restore: stored credentials found (expires in %1s)").arg(secondsUntil(stored.expiresAt)));
        const qint64 msLeft = stored.expiresAt.toMSecsSinceEpoch() - now().toMSecsSinceEpoch();
        const bool refused = refusedAccessToken && *refusedAccessToken == stored.accessToken;
        if (!refused && msLeft > refreshLead(stored).count())
            co_return stored;
        if (refused)
            log(QStringLiteral("auth refresh: the service refused the access token (expires in %1s)").arg(msLeft / 1000));
        credentials = co_await refresh();
    } catch (const TokenStore::TokenError& error) {
        // "empty" is the normal answer when nobody is signed in.
        if (error.kind() != TokenStore::TokenError::Case::empty)
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    throwIfGone(self);

    if (failure) {
        m_lastRestoreOutcome.reset();
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            log(QStringLiteral("auth restore: failed") + dash + describeError(error));
        } catch (...) {
            log(QStringLiteral("auth restore: failed") + dash + QStringLiteral("unknown error"));
        }
        std::rethrow_exception(failure);
    }
    if (!credentials) {
        logRestoreOutcome(QStringLiteral("none"), QStringLiteral("auth restore: no stored credentials"));
        co_return std::nullopt;
    }
    co_return credentials;
}

QCoro::Task<QString> AuthManager::validCredentials(std::optional<QString> refusedAccessToken)
{
    const std::optional<OAuthCredentials> credentials = co_await restore(std::move(refusedAccessToken));
    if (!credentials)
        throw TokenStore::TokenError::empty();
    co_return credentials->accessToken;
}

QCoro::Task<OAuthCredentials> AuthManager::refresh()
{
    if (m_refreshFlight) {
        // A named awaiter: g++ 12 destroys a temporary awaiter of
        // "co_return co_await" twice.
        Flight::Awaiter awaiter{m_refreshFlight};
        OAuthCredentials shared = co_await awaiter;
        co_return shared;
    }
    const QPointer<AuthManager> self(this);
    const auto flight = std::make_shared<Flight>();
    m_refreshFlight = flight;
    try {
        flight->value = co_await refreshOnce();
    } catch (...) {
        flight->error = std::current_exception();
    }
    // Gone, refreshOnce has thrown: the joined callers still hear of it.
    if (self && self->m_refreshFlight == flight)
        self->m_refreshFlight.reset();
    flight->done = true;
    for (const std::coroutine_handle<> waiter : flight->waiters)
        QMetaObject::invokeMethod(
            threadContext(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    flight->waiters.clear();
    if (flight->error)
        std::rethrow_exception(flight->error);
    // A copy: returning the shared value itself would move it away from the
    // callers that joined this refresh.
    const OAuthCredentials result = *flight->value;
    co_return result;
}

QCoro::Task<OAuthCredentials> AuthManager::refreshOnce()
{
    const TokenStore store = m_tokenStoreProvider();
    const OAuthConfiguration oauth = m_configurationProvider().oauth;
    if (oauth.clientID.isEmpty())
        throw AuthError(AuthError::Case::misconfiguredEnvironment);

    const QPointer<AuthManager> self(this);
    const OAuthCredentials stored = co_await store.load();
    throwIfGone(self);
    if (!stored.refreshToken || stored.refreshToken->isEmpty()) {
        try {
            co_await store.remove();
        } catch (...) {
        }
        throwIfGone(self);
        log(QStringLiteral("auth refresh: no refresh token") + dash + QStringLiteral("stored credentials deleted"));
        throw AuthError(AuthError::Case::missingRefreshToken);
    }

    const QByteArray body = formURLEncoded({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                            {QStringLiteral("client_id"), oauth.clientID},
                                            {QStringLiteral("refresh_token"), stored.refreshToken}});
    const qint64 generation = m_signOutGeneration;
    const TokenResponse response = co_await tokenRequest(oauth.tokenEndpoint(), body, true);
    throwIfGone(self);
    const QDateTime receivedAt = now();
    const OAuthCredentials fresh = OAuthCredentials::refreshed(stored, response, receivedAt);
    const QString discarded = QStringLiteral("auth refresh: discarded") + dash + QStringLiteral("sign-out happened mid-refresh");
    if (m_signOutGeneration != generation) {
        log(discarded);
        throw CancelledError();
    }
    co_await store.save(fresh);
    throwIfGone(self);
    if (m_signOutGeneration != generation) {
        // The sign-out ran while the keychain was writing: whichever of the
        // two landed last, the user must end signed out.
        try {
            co_await store.remove();
        } catch (...) {
        }
        throwIfGone(self);
        log(discarded);
        throw CancelledError();
    }
    rememberLifetime(fresh, receivedAt);
    log(QStringLiteral("auth refresh: ok (expires in %1s)").arg(secondsUntil(fresh.expiresAt)));
    co_return fresh;
}

QCoro::Task<TokenResponse> AuthManager::tokenRequest(QUrl url, QByteArray body, bool isRefresh)
{
    const AuthError::Case failureCase = isRefresh ? AuthError::Case::refreshFailed : AuthError::Case::tokenExchangeFailed;
    const auto refusal = [failureCase](const QString& text) { return AuthError(failureCase, text); };
    // Only a refusal may cost the user the sign-in; everything else is kept
    // apart so that a lost network never reads as rejected credentials.
    const auto unavailable = [failureCase](const QString& text) { return AuthError::providerUnavailable(failureCase, text); };
    if (!m_urlSession)
        throw unavailable(QStringLiteral("no network session"));

    QNetworkRequest request(url);
    request.setTransferTimeout(60'000);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(m_urlSession->post(request, body));
    co_await reply.get();

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid())
        throw unavailable(reply->errorString());
    const int status = statusAttribute.toInt();
    const QByteArray bytes = reply->readAll();
    const std::optional<TokenResponse> decoded = TokenResponse::fromJson(bytes);
    const bool success = status >= 200 && status <= 299;
    if (success && decoded && !decoded->accessToken.isEmpty())
        co_return *decoded;
    // The body of a token answer may hold tokens: it never goes into an error
    // text. An answer that does not decode is described by its shape.
    if (success && !decoded)
        throw unavailable(QStringLiteral("unreadable token response: ") + TokenResponse::shapeOf(bytes));

    std::optional<QString> description = decoded ? decoded->errorDescription : std::nullopt;
    std::optional<QString> error = decoded ? decoded->error : std::nullopt;
    if (!decoded) {
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        if (document.isObject()) {
            description = textMember(document.object(), "error_description");
            error = textMember(document.object(), "error");
        }
    }
    // A refusal is an OAuth error answer (a 4xx status with an "error"
    // member) or a plain 401 or 403; a gateway page or a server failure
    // (5xx) is the provider being unavailable, whatever its body says.
    const bool refused = status == 401 || status == 403 || (status >= 400 && status <= 499 && error);
    const auto failure = [&](const QString& text) { return refused ? refusal(text) : unavailable(text); };
    if (description)
        throw failure(*description);
    if (error)
        throw failure(*error);
    throw failure(QStringLiteral("HTTP %1").arg(status));
}

QCoro::Task<OAuthCredentials> AuthManager::signIn()
{
    const OAuthConfiguration oauth = m_configurationProvider().oauth;
    const std::optional<QString> scheme = oauth.callbackScheme();
    if (oauth.clientID.isEmpty() || !scheme)
        throw AuthError(AuthError::Case::misconfiguredEnvironment);

    const QPointer<AuthManager> self(this);
    const auto note = [self](const QString& text) {
        if (self)
            self->log(text);
    };
    const PKCE pkce = PKCE::generate();
    const QUrl url = authorizationURL(oauth, pkce);
    QUrl callback;
    try {
        callback = co_await m_webSession->authenticate(url, *scheme);
    } catch (const AuthError& error) {
        if (error.kind() == AuthError::Case::userCancelled)
            note(QStringLiteral("auth sign-in: browser session cancelled"));
        else
            note(QStringLiteral("auth sign-in: browser session failed") + dash + error.description());
        throw;
    } catch (const std::exception& error) {
        note(QStringLiteral("auth sign-in: browser session failed") + dash + describeError(error));
        throw;
    }

    throwIfGone(self);
    const OAuthCredentials credentials = co_await exchangeCallback(callback, pkce, oauth);
    throwIfGone(self);
    rememberLifetime(credentials, now());
    const TokenStore store = m_tokenStoreProvider();
    co_await store.save(credentials);
    throwIfGone(self);
    m_lastRestoreOutcome.reset();
    log(QStringLiteral("auth sign-in: credentials saved (expires in %1s)").arg(secondsUntil(credentials.expiresAt)));
    co_return credentials;
}

QCoro::Task<void> AuthManager::signOut()
{
    ++m_signOutGeneration;
    m_lastRestoreOutcome.reset();
    m_knownLifetime.reset();
    // A refresh still under way will discard its answer; later callers must
    // not join it.
    m_refreshFlight.reset();

    const QPointer<AuthManager> self(this);
    const auto note = [self](const QString& text) {
        if (self)
            self->log(text);
    };
    const TokenStore store = m_tokenStoreProvider();
    const OAuthConfiguration oauth = m_configurationProvider().oauth;
    std::optional<OAuthCredentials> stored;
    try {
        stored = co_await store.load();
    } catch (...) {
    }

    std::exception_ptr deleteFailure;
    try {
        co_await store.remove();
        note(QStringLiteral("auth sign-out: stored credentials deleted"));
    } catch (const std::exception& error) {
        note(QStringLiteral("auth sign-out: credential delete FAILED") + dash + describeError(error) +
             QStringLiteral("; signed-out marker keeps the session out"));
        deleteFailure = std::current_exception();
    }

    // Gone, the stored credentials are deleted all the same; the end-session
    // page needs the manager's web session.
    const QString logoutScheme = oauth.logoutRedirectURI.scheme();
    if (self && !logoutScheme.isEmpty()) {
        if (const std::optional<QUrl> url = endSessionURL(oauth, stored)) {
            try {
                co_await m_webSession->authenticate(*url, logoutScheme);
                note(QStringLiteral("auth sign-out: idp end-session completed"));
            } catch (const AuthError& error) {
                if (error.kind() == AuthError::Case::userCancelled)
                    note(QStringLiteral("auth sign-out: idp end-session cancelled") + dash +
                         QStringLiteral("local sign-out stands"));
                else
                    note(QStringLiteral("auth sign-out: idp end-session failed") + dash + error.description() +
                         QStringLiteral("; local sign-out stands"));
            } catch (const std::exception& error) {
                note(QStringLiteral("auth sign-out: idp end-session failed") + dash + describeError(error) +
                     QStringLiteral("; local sign-out stands"));
            }
        }
    }
    if (deleteFailure)
        std::rethrow_exception(deleteFailure);
}

QCoro::Task<OAuthCredentials> AuthManager::exchangeCallback(QUrl callback, PKCE pkce, OAuthConfiguration oauth)
{
    QList<QPair<QString, QString>> items;
    if (callback.isValid() && callback.hasQuery())
        items = QUrlQuery(callback).queryItems(QUrl::FullyDecoded);
    if (items.isEmpty())
        throw AuthError(AuthError::Case::missingAuthorizationCode);

    // A callback without a state, or with an empty one, cannot be tied to
    // this attempt: refused like a wrong one.
    const std::optional<QString> state = firstValue(items, QStringLiteral("state"));
    if (!state || state->isEmpty() || *state != pkce.state)
        throw AuthError(AuthError::Case::stateMismatch);

    if (const auto error = firstValue(items, QStringLiteral("error")); error && !error->isEmpty()) {
        const auto description = firstValue(items, QStringLiteral("error_description"));
        throw AuthError::tokenExchangeFailed(description && !description->isEmpty() ? *description : *error);
    }

    const std::optional<QString> code = firstValue(items, QStringLiteral("code"));
    if (!code || code->isEmpty())
        throw AuthError(AuthError::Case::missingAuthorizationCode);

    const QByteArray body = formURLEncoded({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                            {QStringLiteral("client_id"), oauth.clientID},
                                            {QStringLiteral("code"), *code},
                                            {QStringLiteral("redirect_uri"), oauth.redirectURI.toString(QUrl::FullyEncoded)},
                                            {QStringLiteral("code_verifier"), pkce.verifier}});
    const QPointer<AuthManager> self(this);
    const TokenResponse response = co_await tokenRequest(oauth.tokenEndpoint(), body, false);
    throwIfGone(self);
    co_return OAuthCredentials::fromTokenResponse(response, now());
}

QUrl AuthManager::authorizationURL(const OAuthConfiguration& oauth, const PKCE& pkce)
{
    if (oauth.clientID.isEmpty())
        throw AuthError(AuthError::Case::misconfiguredEnvironment);
    QUrl url = oauth.authorizationEndpoint();
    url.setQuery(queryOf({{QStringLiteral("response_type"), QStringLiteral("code")},
                          {QStringLiteral("client_id"), oauth.clientID},
                          {QStringLiteral("redirect_uri"), oauth.redirectURI.toString(QUrl::FullyEncoded)},
                          {QStringLiteral("scope"), oauth.scopeString()},
                          {QStringLiteral("state"), pkce.state},
                          {QStringLiteral("code_challenge"), pkce.challenge},
                          {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}}),
                 QUrl::StrictMode);
    if (!url.isValid())
        throw AuthError(AuthError::Case::invalidCallback);
    return url;
}

std::optional<QUrl> AuthManager::endSessionURL(const OAuthConfiguration& oauth,
                                               const std::optional<OAuthCredentials>& credentials)
{
    if (oauth.issuer.scheme().isEmpty())
        return std::nullopt;
    QList<QPair<QString, QString>> items{
        {QStringLiteral("post_logout_redirect_uri"), oauth.logoutRedirectURI.toString(QUrl::FullyEncoded)}};
    if (credentials && credentials->idToken && !credentials->idToken->isEmpty())
        items.append({QStringLiteral("id_token_hint"), *credentials->idToken});
    QUrl url = oauth.endSessionEndpoint();
    url.setQuery(queryOf(items), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QByteArray AuthManager::formURLEncoded(const QList<FormField>& fields)
{
    QStringList pieces;
    for (const auto& [name, value] : fields) {
        if (!value)
            continue;
        pieces << percentEncoded(name) + QLatin1Char('=') + percentEncoded(*value);
    }
    return pieces.join(QLatin1Char('&')).toUtf8();
}

} // namespace orvane
