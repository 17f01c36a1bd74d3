#pragma once

#include "OrvaneClient/Config/OAuthConfiguration.h"
#include "OrvaneClient/Config/OrvaneEnvironment.h"

#include <QStringList>
#include <QUrl>

#include <functional>

namespace orvane {

// What the rest of the system needs to reach one environment.
struct Configuration {
    QUrl apiBaseURL;
    QUrl socketURL;
    QUrl frontendURL;
    OAuthConfiguration oauth;

    friend bool operator==(const Configuration&, const Configuration&) = default;

    static Configuration forEnvironment(OrvaneEnvironment environment);

    // forEnvironment, except that "--local-api <url>" and "--local-issuer
    // <url>" among the launch arguments point the local environment at a
    // back-end and an identity provider on this machine (the local back-end
    // of scripts/run, on ports chosen at its start). Only http and https
    // addresses on a loopback host count; any other is ignored.
    static std::function<Configuration(OrvaneEnvironment)> fromLaunchArguments(const QStringList& arguments);
};

} // namespace orvane
