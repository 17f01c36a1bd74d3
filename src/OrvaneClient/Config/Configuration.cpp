#include "OrvaneClient/Config/Configuration.h"

#include "OrvaneClient/Config/OrvaneBrand.h"

#include "OrvaneInfo.h"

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
    configuration.oauth.scopes = OAuthConfiguration::scopesFor(configuration.oauth.orgID);
    return configuration;
}

} // namespace orvane
