#pragma once

#include "OrvaneClient/Config/OrvaneEnvironment.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace orvane {

// Product constants from the generated information header.
struct OrvaneBrand {
    // The endpoint set of one environment.
    struct Endpoints {
        QString displayName;
        QUrl apiBaseURL;
        QUrl socketURL;
        QUrl frontendURL;
        QUrl authIssuer;

        // Without a socket URL the API base URL serves the socket too.
        Endpoints(QString displayName, QUrl apiBaseURL, std::optional<QUrl> socketURL, QUrl frontendURL, QUrl authIssuer);

        friend bool operator==(const Endpoints&, const Endpoints&) = default;

        static const Endpoints& local();
        static const Endpoints& staging();
        static const Endpoints& production();
        static const Endpoints& of(OrvaneEnvironment environment);
    };

    // The rules applied to the information header's values; the arguments
    // let tests feed other values than the built ones.
    static QString bundleIdentifierFrom(const std::optional<QString>& infoValue);
    static QString displayNameFrom(const std::optional<QString>& infoValue);
    static QString urlSchemeFrom(const std::optional<QString>& infoValue);

    static QString bundleIdentifier();
    static QString displayName();
    static QString urlScheme();
};

} // namespace orvane
