#pragma once

#include "OrvaneClient/Config/OAuthConfiguration.h"
#include "OrvaneClient/Config/OrvaneEnvironment.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace orvane {

// What the rest of the system needs to reach one environment.
struct Configuration {
    QUrl apiBaseURL;
    QUrl socketURL;
    QUrl frontendURL;
    OAuthConfiguration oauth;
    // The software-update feed; none: the one the build names.
    std::optional<QUrl> updateFeedURL;

    friend bool operator==(const Configuration&, const Configuration&) = default;

    static Configuration forEnvironment(OrvaneEnvironment environment);

    // forEnvironment, except that "--local-api <url>", "--local-issuer
    // <url>" and "--local-update-feed <url>" among the launch arguments
    // point the local environment at a back-end, an identity provider and
    // an update feed on this machine (the local back-end of scripts/run, on
    // ports chosen at its start). Only http and https addresses on a
    // loopback host count; any other is ignored.
    static std::function<Configuration(OrvaneEnvironment)> fromLaunchArguments(const QStringList& arguments);
};

} // namespace orvane
