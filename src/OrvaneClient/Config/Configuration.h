#pragma once

#include "OrvaneClient/Config/OAuthConfiguration.h"
#include "OrvaneClient/Config/OrvaneEnvironment.h"

#include <QUrl>

namespace orvane {

// What the rest of the system needs to reach one environment.
struct Configuration {
    QUrl apiBaseURL;
    QUrl socketURL;
    QUrl frontendURL;
    OAuthConfiguration oauth;

    friend bool operator==(const Configuration&, const Configuration&) = default;

    static Configuration forEnvironment(OrvaneEnvironment environment);
};

} // namespace orvane
