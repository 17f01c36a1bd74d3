/*
 * Obtains, stores, renews and removes the OAuth credentials of the user. Reading a token goes
 * through restore, which returns the stored credentials or refreshes them when they are close to
 * expiry. Concurrent refreshes share one flight, so that a refresh token is not sent twice in
 * parallel. Sign-out raises a generation counter, which a running refresh compares before and
 * after it saves, so a late answer cannot bring the session back. Coroutines hold a QPointer to
 * the manager and test it after an await before they use its members.
 */
#include "OrvaneClient/Auth/AuthManager.h"

#include "OrvaneClient/Auth/AuthError.h"
#include "OrvaneClient/Auth/AuthWebSession.h"
#include "OrvaneClient/Auth/OAuthRequestForms.h"
#include "OrvaneClient/Auth/TokenEndpointRequest.h"
#include "OrvanePlatform/CancellationToken.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/ThreadContext.h"

#include <QMetaObject>
#include <QNetworkAccessManager>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <vector>

namespace orvane {

namespace {
const QString dash = QStringLiteral(" \u2014 ");

// The keychain and the network may answer after the manager is gone (the
// application quit while they were asked): the task then ends without
// touching it.
void throwIfGone(const QPointer<AuthManager>& self)
{
    if (!self)
        throw CancelledError();
}
} // namespace

// The shared state of one refresh: the caller that started it fills in the result, and callers
// that joined wait on it. There is no lock, so it must be used from one thread.
struct AuthManager::Flight {
    bool done = false;
    std::optional<OAuthCredentials> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    struct Awaiter {
        // Shared ownership keeps the result alive for a waiter after the manager has dropped the
        // flight.
        std::shared_ptr<Flight> flight;
        // A caller that awaits a finished flight goes straight to the result; it must not be
        // queued, since the waiters have already been scheduled.
        bool await_ready() const noexcept { return flight->done; }
        void await_suspend(std::coroutine_handle<> handle) { flight->waiters.push_back(handle); }
        OAuthCredentials await_resume() const
        {
            if (flight->error)
                std::rethrow_exception(flight->error);
            // Returns a copy, so the other waiters find the value intact. It is set whenever done
            // is true and error is null.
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

// Logs an outcome only when it differs from the last one. Restore runs for each token request, and
// the log would otherwise repeat the same line; resetting m_lastRestoreOutcome lets the next
// outcome through.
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

// Whole seconds, cut towards zero and negative after expiry: 1999 ms left gives 1, and 2500 ms
// past gives -2. Used for log text; restore decides on milliseconds.
qint64 AuthManager::secondsUntil(const QDateTime& time) const
{
    return (time.toMSecsSinceEpoch() - now().toMSecsSinceEpoch()) / 1000;
}

// How long before expiry a token is renewed. A token that lives 60 s gets at most 30 s; if the
// full lead were longer than the lifetime, a fresh token would count as due at once and be
// refreshed on every use. An unknown, zero or negative lifetime gets the full lead.
std::chrono::milliseconds AuthManager::refreshLeadFor(std::optional<std::chrono::milliseconds> lifetime)
{
    const std::chrono::milliseconds lead = refreshLeadTime;
    if (!lifetime || *lifetime <= std::chrono::milliseconds::zero())
        return lead;
    return std::min(lead, *lifetime / 2);
}

std::chrono::milliseconds AuthManager::refreshLead(const OAuthCredentials& credentials) const
{
    // The remembered lifetime counts only for the access token it was measured on. Credentials
    // from an earlier run of the application have no known lifetime and get the full lead.
    if (m_knownLifetime && m_knownLifetime->accessToken == credentials.accessToken)
        return refreshLeadFor(m_knownLifetime->lifetime);
    return refreshLeadFor(std::nullopt);
}

// Received at 12:00 and expiring at 12:10 gives 600000 ms, so the lead is at most 5 minutes. The
// time of receipt is needed because the credentials hold just the moment of expiry.
void AuthManager::rememberLifetime(const OAuthCredentials& credentials, const QDateTime& receivedAt)
{
    m_knownLifetime = KnownLifetime{credentials.accessToken, std::chrono::milliseconds(credentials.expiresAt.toMSecsSinceEpoch() -
                                                                                       receivedAt.toMSecsSinceEpoch())};
}

// Gives the stored credentials, refreshed ones, or nothing when the store is empty. Other failures
// are logged and rethrown, so a caller can tell a signed-out user from a keychain or network
// error.
QCoro::Task<std::optional<OAuthCredentials>> AuthManager::restore()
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
        // The comparison is strict: with a lead of 30 s, exactly 30000 ms left already refreshes.
        if (msLeft > refreshLead(stored).count())
            co_return stored;
        credentials = co_await refresh();
    } catch (const TokenStore::TokenError& error) {
        // "empty" is the normal answer when nobody is signed in.
        if (error.kind() != TokenStore::TokenError::Case::empty)
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // Also catches the case where the manager went away inside the try block; the lines below use
    // its members.
    throwIfGone(self);

    if (failure) {
        // Forgets the last outcome, so that the first successful restore after a failure is logged
        // again.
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

// Turns the empty result of restore into an exception, so the caller gets either a token or an
// error and need not handle an optional.
QCoro::Task<QString> AuthManager::validCredentials()
{
    const std::optional<OAuthCredentials> credentials = co_await restore();
    if (!credentials)
        throw TokenStore::TokenError::empty();
    co_return credentials->accessToken;
}

// The first caller runs refreshOnce and shares its outcome; callers that arrive meanwhile wait for
// the same outcome, failure included.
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
    // Must be set before the first await, or a second caller could start its own refresh.
    m_refreshFlight = flight;
    try {
        flight->value = co_await refreshOnce();
    } catch (...) {
        // The error is kept rather than let out here: leaving now would skip the lines that mark
        // the flight done and wake the waiters, and they would wait forever.
        flight->error = std::current_exception();
    }
    // Gone, refreshOnce has thrown: the joined callers still hear of it.
    if (self && self->m_refreshFlight == flight)
        self->m_refreshFlight.reset();
    flight->done = true;
    // Waiters are resumed from the event loop, not inside this loop, so their code does not run
    // before this refresh has finished its own bookkeeping.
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

// Loads the stored credentials, exchanges the refresh token and saves the answer. The
// configuration is tested first, so a missing client ID fails before the keychain or the network
// is asked.
QCoro::Task<OAuthCredentials> AuthManager::refreshOnce()
{
    const TokenStore store = m_tokenStoreProvider();
    const OAuthConfiguration oauth = m_configurationProvider().oauth;
    if (oauth.clientID.isEmpty())
        throw AuthError(AuthError::Case::misconfiguredEnvironment);

    const QPointer<AuthManager> self(this);
    const OAuthCredentials stored = co_await store.load();
    throwIfGone(self);
    // Without a refresh token these credentials cannot be renewed, so they are removed and the
    // next restore can report that nobody is signed in. A failed removal is ignored; the missing
    // token is the error that matters to the caller.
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
    // Taken right before the request, so a sign-out from here on shows as a changed number: if 4
    // is noted and 5 is found later, the answer is thrown away.
    const qint64 generation = m_signOutGeneration;
    const TokenResponse response = co_await tokenRequest(oauth.tokenEndpoint(), body, true);
    throwIfGone(self);
    const QDateTime receivedAt = now();
    const OAuthCredentials fresh = OAuthCredentials::refreshed(stored, response, receivedAt);
    const QString discarded = QStringLiteral("auth refresh: discarded") + dash + QStringLiteral("sign-out happened mid-refresh");
    // First of two checks. This one keeps the new credentials from being written at all when the
    // sign-out came during the request.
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
    // Recorded after the last generation check, because signOut clears the known lifetime and a
    // discarded refresh must not fill it again.
    rememberLifetime(fresh, receivedAt);
    log(QStringLiteral("auth refresh: ok (expires in %1s)").arg(secondsUntil(fresh.expiresAt)));
    co_return fresh;
}

QCoro::Task<TokenResponse> AuthManager::tokenRequest(QUrl url, QByteArray body, bool isRefresh)
{
    return TokenEndpointRequest::post(m_urlSession, std::move(url), std::move(body), isRefresh);
}

// Runs the browser sign-in, exchanges the callback for tokens and saves them. Nothing is stored
// until the exchange has succeeded, so a cancelled or failed attempt leaves earlier credentials in
// place.
QCoro::Task<OAuthCredentials> AuthManager::signIn()
{
    const OAuthConfiguration oauth = m_configurationProvider().oauth;
    const std::optional<QString> scheme = oauth.callbackScheme();
    // The callback scheme is needed to recognise the browser's return, so its absence is treated
    // like a missing client ID, before a browser is opened.
    if (oauth.clientID.isEmpty() || !scheme)
        throw AuthError(AuthError::Case::misconfiguredEnvironment);

    const QPointer<AuthManager> self(this);
    // Used in the handlers below, which can run after the manager is gone; the line is then
    // dropped and the original error still goes on.
    const auto note = [self](const QString& text) {
        if (self)
            self->log(text);
    };
    // The same PKCE value must serve both the authorization address and the later exchange, since
    // the verifier sent there has to match this attempt.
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
    // Lets the next restore log its outcome even if it equals the one seen before this sign-in.
    m_lastRestoreOutcome.reset();
    log(QStringLiteral("auth sign-in: credentials saved (expires in %1s)").arg(secondsUntil(credentials.expiresAt)));
    co_return credentials;
}

// Signs out locally first and then tries to end the session at the identity provider. Failures of
// that second part are logged and do not undo the first; a failed delete is reported at the very
// end.
QCoro::Task<void> AuthManager::signOut()
{
    // Done before the first await, so that a refresh waiting for its answer sees the change as
    // soon as it continues.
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
        // Loaded before the removal because endSessionURL takes the credentials. If loading fails,
        // the sign-out goes on without them.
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
        // Held back so that the end-session request is still made; the caller hears of it after
        // that.
        deleteFailure = std::current_exception();
    }

    // Gone, the stored credentials are deleted all the same; the end-session
    // page needs the manager's web session.
    const QString logoutScheme = oauth.logoutRedirectURI.scheme();
    // An empty scheme means that the browser's return could not be recognised, so the end-session
    // page is skipped.
    if (self && !logoutScheme.isEmpty()) {
        if (const std::optional<QUrl> url = endSessionURL(oauth, stored)) {
            const CancellationToken bound;
            // Bounds the wait for the browser: when the time is up the token is cancelled. The
            // alarm stays in scope until the attempt has ended.
            const std::unique_ptr<Clock::Alarm> limit =
                m_clock->arm(m_clock->now() + endSessionTimeLimit, [bound] { bound.cancel(); });
            try {
                co_await m_webSession->authenticate(*url, logoutScheme, bound);
                note(QStringLiteral("auth sign-out: idp end-session completed"));
            } catch (const CancelledError&) {
                note(QStringLiteral("auth sign-out: idp end-session failed") + dash +
                     QStringLiteral("no answer within %1 s").arg(endSessionTimeLimit.count()) +
                     QStringLiteral("; local sign-out stands"));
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
// Trades the authorization code for credentials. The arguments are taken by value because they
// must last across the token request.
QCoro::Task<OAuthCredentials> AuthManager::exchangeCallback(QUrl callback, PKCE pkce, OAuthConfiguration oauth)
{
    // Comes first, so a callback that is rejected here throws before any request is sent.
    const QString code = OAuthRequestForms::authorizationCode(callback, pkce);

    const QByteArray body = formURLEncoded({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                            {QStringLiteral("client_id"), oauth.clientID},
                                            {QStringLiteral("code"), code},
                                            {QStringLiteral("redirect_uri"), oauth.redirectURI.toString(QUrl::FullyEncoded)},
                                            {QStringLiteral("code_verifier"), pkce.verifier}});
    const QPointer<AuthManager> self(this);
    const TokenResponse response = co_await tokenRequest(oauth.tokenEndpoint(), body, false);
    throwIfGone(self);
    // Expiry is counted from the time the answer arrived, not from the start of the request.
    co_return OAuthCredentials::fromTokenResponse(response, now());
}

QUrl AuthManager::authorizationURL(const OAuthConfiguration& oauth, const PKCE& pkce)
{
    return OAuthRequestForms::authorizationURL(oauth, pkce);
}

std::optional<QUrl> AuthManager::endSessionURL(const OAuthConfiguration& oauth,
                                               const std::optional<OAuthCredentials>& credentials)
{
    return OAuthRequestForms::endSessionURL(oauth, credentials);
}

QByteArray AuthManager::formURLEncoded(const QList<FormField>& fields)
{
    return OAuthRequestForms::formURLEncoded(fields);
}

} // namespace orvane
