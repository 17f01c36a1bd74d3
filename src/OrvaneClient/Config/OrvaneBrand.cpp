/*
 * Turns the constants of the generated header into endpoint sets and product names. Each
 * environment's set is a function-local static, built on the first call and then shared, so the
 * returned references stay valid until the program ends. The three product names pass through
 * fallback rules that are separate functions and depend only on their argument.
 */
#include "OrvaneClient/Config/OrvaneBrand.h"

#include "OrvaneInfo.h"

namespace orvane {

namespace {
QUrl origin(const char* host)
{
    // Only scheme and host are set, so the path is empty and code that appends to it has to supply
    // the leading slash.
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromUtf8(host));
    return url;
}

// Passes no socket URL, so in all three built sets the socket URL equals the API URL.
OrvaneBrand::Endpoints endpoints(const char* label, const char* baseDomain, const char* api, const char* frontend,
                                 const char* auth)
{
    return {QString::fromUtf8(label) + QStringLiteral(" \u00B7 ") + QString::fromUtf8(baseDomain), origin(api), std::nullopt,
            origin(frontend), origin(auth)};
}
} // namespace

// apiBaseURL is copied, not moved, because the next initialiser may still need the parameter as
// the socket fallback.
OrvaneBrand::Endpoints::Endpoints(QString displayName, QUrl apiBaseURL, std::optional<QUrl> socketURL, QUrl frontendURL,
                                  QUrl authIssuer)
    : displayName(std::move(displayName)),
      apiBaseURL(apiBaseURL),
      socketURL(socketURL.value_or(apiBaseURL)),
      frontendURL(std::move(frontendURL)),
      authIssuer(std::move(authIssuer))
{
}

const OrvaneBrand::Endpoints& OrvaneBrand::Endpoints::local()
{
    static const Endpoints set =
        endpoints("Local", info::local::baseDomain, info::local::apiHost, info::local::frontendHost, info::local::authHost);
    return set;
}

const OrvaneBrand::Endpoints& OrvaneBrand::Endpoints::staging()
{
    static const Endpoints set = endpoints("Staging", info::staging::baseDomain, info::staging::apiHost,
                                           info::staging::frontendHost, info::staging::authHost);
    return set;
}

const OrvaneBrand::Endpoints& OrvaneBrand::Endpoints::production()
{
    static const Endpoints set = endpoints("Production", info::production::baseDomain, info::production::apiHost,
                                           info::production::frontendHost, info::production::authHost);
    return set;
}

const OrvaneBrand::Endpoints& OrvaneBrand::Endpoints::of(OrvaneEnvironment environment)
{
    switch (environment) {
    case OrvaneEnvironment::local:
        return local();
    case OrvaneEnvironment::staging:
        return staging();
    case OrvaneEnvironment::production:
        // Production shares the return after the switch, which also catches a value outside the
        // three enumerators.
        break;
    }
    return production();
}

QString OrvaneBrand::bundleIdentifierFrom(const std::optional<QString>& infoValue)
{
    // An id starting with "com.apple.dt" counts as missing. The result is also the prefix of the
    // stored organisation keys, so changing this rule makes values saved under the old prefix
    // unreachable.
    if (!infoValue || infoValue->isEmpty() || infoValue->startsWith(QStringLiteral("com.apple.dt")))
        return QStringLiteral("no.orvane.Orvane");
    return *infoValue;
}

QString OrvaneBrand::displayNameFrom(const std::optional<QString>& infoValue)
{
    // Only a missing value falls back here; an empty name is returned as it is.
    return infoValue.value_or(QStringLiteral("Orvane"));
}

QString OrvaneBrand::urlSchemeFrom(const std::optional<QString>& infoValue)
{
    if (!infoValue || infoValue->isEmpty())
        return QStringLiteral("orvane");
    return *infoValue;
}

QString OrvaneBrand::bundleIdentifier()
{
    // The argument built here always holds a string, so it is the empty check that brings in the
    // fallback, not the missing-value check.
    return bundleIdentifierFrom(QString::fromUtf8(info::bundleId));
}

QString OrvaneBrand::displayName()
{
    return displayNameFrom(QString::fromUtf8(info::displayName));
}

QString OrvaneBrand::urlScheme()
{
    return urlSchemeFrom(QString::fromUtf8(info::urlScheme));
}

} // namespace orvane
