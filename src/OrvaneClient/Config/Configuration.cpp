/*
 * Assembles the addresses and OAuth settings for one environment from the brand's endpoints and
 * the identifiers in the generated header. forEnvironment gives the built-in values.
 * fromLaunchArguments reads the overrides once and returns a function that calls forEnvironment
 * and lays them over the result, for the local environment alone.
 */
#include "OrvaneClient/Config/Configuration.h"

#include "OrvaneClient/Config/OrvaneBrand.h"

#include "OrvaneInfo.h"

#include <QHostAddress>

#include <optional>

namespace orvane {

namespace {
struct Identifiers {
    const char* clientID;
    const char* orgID;
};

Identifiers identifiersOf(OrvaneEnvironment environment)
{
    switch (environment) {
    case OrvaneEnvironment::local:
        return {info::local::oauthClientId, info::local::oauthOrgId};
    case OrvaneEnvironment::staging:
        return {info::staging::oauthClientId, info::staging::oauthOrgId};
    case OrvaneEnvironment::production:
        break;
    }
    return {info::production::oauthClientId, info::production::oauthOrgId};
}

// The address after `option`, when it names a loopback host over http(s).
std::optional<QUrl> loopbackOption(const QStringList& arguments, const QString& option)
{
    // Only the first occurrence of the option counts, and an option standing last has no value to
    // read.
    const qsizetype at = arguments.indexOf(option);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    const QUrl url(arguments.at(at + 1), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https")))
        return std::nullopt;
    const QString host = url.host();
    const bool loopback =
        host == QStringLiteral("localhost") || host.endsWith(QStringLiteral(".localhost")) || QHostAddress(host).isLoopback();
    if (!loopback)
        return std::nullopt;
    return url;
}
} // namespace

Configuration Configuration::forEnvironment(OrvaneEnvironment environment)
{
    const OrvaneBrand::Endpoints& endpoints = OrvaneBrand::Endpoints::of(environment);
    const Identifiers ids = identifiersOf(environment);
    Configuration configuration;
    configuration.apiBaseURL = endpoints.apiBaseURL;
    configuration.socketURL = endpoints.socketURL;
    configuration.frontendURL = endpoints.frontendURL;
    configuration.oauth.issuer = endpoints.authIssuer;
    configuration.oauth.clientID = QString::fromUtf8(ids.clientID);
    configuration.oauth.orgID = QString::fromUtf8(ids.orgID);
    configuration.oauth.redirectURI = QUrl(QStringLiteral("orvane://oauth/callback"));
    configuration.oauth.logoutRedirectURI = QUrl(QStringLiteral("orvane://oauth/logout"));
    // The scopes are derived from orgID, so it must be filled in first.
    configuration.oauth.scopes = OAuthConfiguration::scopesFor(configuration.oauth.orgID);
    return configuration;
}

std::function<Configuration(OrvaneEnvironment)> Configuration::fromLaunchArguments(const QStringList& arguments)
{
    const std::optional<QUrl> api = loopbackOption(arguments, QStringLiteral("--local-api"));
    const std::optional<QUrl> issuer = loopbackOption(arguments, QStringLiteral("--local-issuer"));
    const std::optional<QUrl> updateFeed = loopbackOption(arguments, QStringLiteral("--local-update-feed"));
    // Captured by value, so the returned function does not depend on the argument list staying
    // alive.
    return [api, issuer, updateFeed](OrvaneEnvironment environment) {
        Configuration configuration = forEnvironment(environment);
        // Staging and production keep their built-in addresses even when the options are given.
        if (environment != OrvaneEnvironment::local)
            return configuration;
        if (api) {
            configuration.apiBaseURL = *api;
            configuration.socketURL = *api;
        }
        if (issuer)
            configuration.oauth.issuer = *issuer;
        if (updateFeed)
            configuration.updateFeedURL = *updateFeed;
        return configuration;
    };
}

} // namespace orvane
