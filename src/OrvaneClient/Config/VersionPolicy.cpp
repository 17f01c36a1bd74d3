/*
 * Converts the version policy between JSON and its struct. Reading is all or nothing, and toJson
 * writes the same shape that fromJson accepts, so a cached policy can be read back. Versions are
 * carried as plain text and not checked here; VersionGate parses them when it compares.
 */
#include "OrvaneClient/Config/VersionPolicy.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace orvane {

namespace {
std::optional<VersionPolicy::PlatformPolicy> platformFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue minimum = object.value(QStringLiteral("minimum"));
    const QJsonValue latest = object.value(QStringLiteral("latest"));
    // Both values have to be JSON strings: the number 1.2 or a null rejects the platform.
    if (!minimum.isString() || !latest.isString())
        return std::nullopt;
    return VersionPolicy::PlatformPolicy{minimum.toString(), latest.toString()};
}

QJsonObject platformJson(const VersionPolicy::PlatformPolicy& policy)
{
    return QJsonObject{{QStringLiteral("minimum"), policy.minimum}, {QStringLiteral("latest"), policy.latest}};
}
} // namespace

QString rawValue(ClientPlatform platform)
{
    return platform == ClientPlatform::macos ? QStringLiteral("macos") : QStringLiteral("ios");
}

const VersionPolicy::PlatformPolicy& VersionPolicy::policy(ClientPlatform platform) const
{
    // Anything other than macos gets the ios entry, as in rawValue.
    return platform == ClientPlatform::macos ? macos : ios;
}

std::optional<VersionPolicy> VersionPolicy::fromJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const auto macos = platformFrom(root.value(QStringLiteral("macos")));
    const auto ios = platformFrom(root.value(QStringLiteral("ios")));
    // One incomplete platform rejects the whole document, even for a client that only needs the
    // other.
    if (!macos || !ios)
        return std::nullopt;
    return VersionPolicy{*macos, *ios};
}

QByteArray VersionPolicy::toJson() const
{
    const QJsonObject root{{QStringLiteral("macos"), platformJson(macos)}, {QStringLiteral("ios"), platformJson(ios)}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace orvane
