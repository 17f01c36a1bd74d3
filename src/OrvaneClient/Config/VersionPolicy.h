#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace orvane {

enum class ClientPlatform { macos, ios };

QString rawValue(ClientPlatform platform);

// The oldest accepted and newest available version per client platform, as
// the back-end publishes it; also the cached form in the user defaults.
struct VersionPolicy {
    struct PlatformPolicy {
        QString minimum;
        QString latest;
        friend bool operator==(const PlatformPolicy&, const PlatformPolicy&) = default;
    };

    PlatformPolicy macos;
    PlatformPolicy ios;

    friend bool operator==(const VersionPolicy&, const VersionPolicy&) = default;

    const PlatformPolicy& policy(ClientPlatform platform) const;

    // All four keys are required; unknown keys are ignored.
    static std::optional<VersionPolicy> fromJson(const QByteArray& json);
    QByteArray toJson() const;
};

} // namespace orvane
