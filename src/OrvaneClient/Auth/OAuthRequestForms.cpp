/*
 * Builds the query strings and form bodies sent to the identity provider and takes the
 * authorization code out of its redirect. The builders pass names and values through
 * percentEncoded() before joining them, so a separator inside a value cannot split a field. The
 * PKCE value given to authorizationURL() must be the one later given to authorizationCode(),
 * because its state is compared there. Those two report failures as AuthError, while
 * endSessionURL() returns nothing when no usable address can be built.
 */
#include "OrvaneClient/Auth/OAuthRequestForms.h"

#include "OrvaneClient/Auth/AuthError.h"

#include <QStringList>
#include <QUrlQuery>

namespace orvane {

namespace {
// The URL query characters that may stand unencoded in a value; "&", "=" and
// "+" are left out because they carry meaning in a query or a form.
QString percentEncoded(const QString& text)
{
    // The text a b&c=d becomes a%20b%26c%3Dd; a space is not written as +.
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
    // When a name is repeated the first one counts: state=a&state=b gives a.
    for (const auto& [key, value] : items) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}
} // namespace

QString OAuthRequestForms::authorizationCode(const QUrl& callback, const PKCE& pkce)
{
    QList<QPair<QString, QString>> items;
    if (callback.isValid() && callback.hasQuery())
        items = QUrlQuery(callback).queryItems(QUrl::FullyDecoded);
    if (items.isEmpty())
        throw AuthError(AuthError::Case::missingAuthorizationCode);

    // Without a state the code is still tied to this attempt by the PKCE
    // verifier, which the provider checks at the exchange.
    const std::optional<QString> state = firstValue(items, QStringLiteral("state"));
    if (state && !state->isEmpty() && *state != pkce.state)
        throw AuthError(AuthError::Case::stateMismatch);

    // Checked after the state, so an error carrying another attempt's state is not reported as
    // this one's, and before the code, so a callback with both fails. With error=access_denied and
    // no description, the message is access_denied.
    if (const auto error = firstValue(items, QStringLiteral("error")); error && !error->isEmpty()) {
        const auto description = firstValue(items, QStringLiteral("error_description"));
        throw AuthError::tokenExchangeFailed(description && !description->isEmpty() ? *description : *error);
    }

    const std::optional<QString> code = firstValue(items, QStringLiteral("code"));
    if (!code || code->isEmpty())
        throw AuthError(AuthError::Case::missingAuthorizationCode);
    return *code;
}

QUrl OAuthRequestForms::authorizationURL(const OAuthConfiguration& oauth, const PKCE& pkce)
{
    if (oauth.clientID.isEmpty())
        throw AuthError(AuthError::Case::misconfiguredEnvironment);
    QUrl url = oauth.authorizationEndpoint();
    // Only the challenge goes into the address; the verifier stays with the caller. The query is
    // encoded already, so strict mode is used, and a malformed one makes the URL invalid instead
    // of being repaired.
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

std::optional<QUrl> OAuthRequestForms::endSessionURL(const OAuthConfiguration& oauth,
                                                     const std::optional<OAuthCredentials>& credentials)
{
    if (oauth.issuer.scheme().isEmpty())
        return std::nullopt;
    QList<QPair<QString, QString>> items{
        {QStringLiteral("post_logout_redirect_uri"), oauth.logoutRedirectURI.toString(QUrl::FullyEncoded)}};
    // The hint is optional: without an ID token the address still names where to return to.
    if (credentials && credentials->idToken && !credentials->idToken->isEmpty())
        items.append({QStringLiteral("id_token_hint"), *credentials->idToken});
    QUrl url = oauth.endSessionEndpoint();
    url.setQuery(queryOf(items), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QByteArray OAuthRequestForms::formURLEncoded(const QList<FormField>& fields)
{
    QStringList pieces;
    for (const auto& [name, value] : fields) {
        // An unset value drops the field, but an empty one is kept: a=1, b unset and c empty give
        // a=1&c=.
        if (!value)
            continue;
        pieces << percentEncoded(name) + QLatin1Char('=') + percentEncoded(*value);
    }
    return pieces.join(QLatin1Char('&')).toUtf8();
}

} // namespace orvane
