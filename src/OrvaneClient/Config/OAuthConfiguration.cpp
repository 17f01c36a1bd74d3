/*
 * Derives the sign-in addresses and scope text from the stored settings. The three endpoints are
 * fixed paths appended to the issuer, computed afresh on each call, so a changed issuer takes
 * effect at once.
 */
#include "OrvaneClient/Config/OAuthConfiguration.h"

namespace orvane {

namespace {
QUrl appendingPath(QUrl base, const QString& path)
{
    // An issuer path of "/base" gives "/base/oauth/v2/token" and an empty one gives
    // "/oauth/v2/token". The base is a copy, so the issuer itself stays unchanged.
    QString joined = base.path();
    if (!joined.endsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    joined += path;
    base.setPath(joined);
    return base;
}
} // namespace

QUrl OAuthConfiguration::authorizationEndpoint() const
{
    return appendingPath(issuer, QStringLiteral("oauth/v2/authorize"));
}

QUrl OAuthConfiguration::tokenEndpoint() const
{
    return appendingPath(issuer, QStringLiteral("oauth/v2/token"));
}

QUrl OAuthConfiguration::endSessionEndpoint() const
{
    return appendingPath(issuer, QStringLiteral("oidc/v1/end_session"));
}

QString OAuthConfiguration::scopeString() const
{
    return scopes.join(QLatin1Char(' '));
}

std::optional<QString> OAuthConfiguration::callbackScheme() const
{
    if (redirectURI.scheme().isEmpty())
        return std::nullopt;
    return redirectURI.scheme();
}

QStringList OAuthConfiguration::scopesFor(const std::optional<QString>& orgID)
{
    QStringList scopes{QStringLiteral("openid"), QStringLiteral("profile"), QStringLiteral("email"),
                       QStringLiteral("offline_access"), QStringLiteral("urn:zitadel:iam:user:resourceowner")};
    // A missing id and an empty one both leave the five general scopes.
    if (orgID && !orgID->isEmpty())
        scopes << QStringLiteral("urn:zitadel:iam:org:id:") + *orgID;
    return scopes;
}

} // namespace orvane
