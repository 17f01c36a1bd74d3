#pragma once

#include <QString>

#include <optional>

namespace orvane {

// The application's own version texts, from the generated information header.
struct AppVersion {
    static QString shortVersion();
    static QString buildNumber();
    static QString prefixedShortVersion();
    // "<version> (build <build>)", the client version the back-end sees.
    static QString fullVersion();

    // The rules on given values; a value CMake left empty counts as missing.
    static QString shortVersionFrom(const std::optional<QString>& value);
    static QString fullVersionFrom(const std::optional<QString>& shortVersion, const std::optional<QString>& buildNumber);
};

} // namespace orvane
