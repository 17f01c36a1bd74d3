/*
 * Converts environments to and from their text form and keeps one organisation id per environment
 * in the user defaults. Reading, writing and removing all build the key through the same helper,
 * so they cannot drift apart.
 */
#include "OrvaneClient/Config/OrvaneEnvironment.h"

#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvanePlatform/UserDefaults.h"

namespace orvane {

namespace {
QString organisationKey(OrvaneEnvironment environment)
{
    // With the fallback bundle id, staging gives "no.orvane.Orvane.organisation.staging".
    return OrvaneBrand::bundleIdentifier() + QStringLiteral(".organisation.") + rawValue(environment);
}
} // namespace

QList<OrvaneEnvironment> allEnvironments()
{
    return {OrvaneEnvironment::local, OrvaneEnvironment::staging, OrvaneEnvironment::production};
}

QString rawValue(OrvaneEnvironment environment)
{
    switch (environment) {
    case OrvaneEnvironment::local:
        return QStringLiteral("local");
    case OrvaneEnvironment::staging:
        return QStringLiteral("staging");
    case OrvaneEnvironment::production:
        return QStringLiteral("production");
    }
    return {};
}

std::optional<OrvaneEnvironment> environmentFromRawValue(const QString& text)
{
    // Searches by comparing with rawValue, so a new environment has to be added both there and in
    // allEnvironments to be found.
    for (const OrvaneEnvironment environment : allEnvironments()) {
        if (rawValue(environment) == text)
            return environment;
    }
    return std::nullopt;
}

QString displayName(OrvaneEnvironment environment)
{
    return OrvaneBrand::Endpoints::of(environment).displayName;
}

std::optional<QString> storedOrganisationID(OrvaneEnvironment environment, const UserDefaults& defaults)
{
    return defaults.stringValue(organisationKey(environment));
}

void storeOrganisationID(OrvaneEnvironment environment, const std::optional<QString>& organisationID, UserDefaults& defaults)
{
    // An empty id is stored, not removed; OAuthConfiguration::scopesFor treats it like a missing
    // one.
    if (organisationID)
        defaults.setValue(organisationKey(environment), *organisationID);
    else
        defaults.remove(organisationKey(environment));
}

} // namespace orvane
