/*
 * Builds the version texts from the constants of the generated header, with infoValue turning an
 * empty constant into a missing one. The From methods hold the formatting and take their values as
 * arguments, so they work without the header.
 */
#include "OrvaneClient/Config/AppVersion.h"

#include "OrvaneInfo.h"

namespace orvane {

namespace {
std::optional<QString> infoValue(const char* value)
{
    const QString text = QString::fromUtf8(value);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}
} // namespace

QString AppVersion::shortVersionFrom(const std::optional<QString>& value)
{
    return value.value_or(QStringLiteral("?"));
}

QString AppVersion::fullVersionFrom(const std::optional<QString>& shortVersion, const std::optional<QString>& buildNumber)
{
    // "2.1" and "40" give "2.1 (build 40)"; with both missing the text is "? (build ?)".
    return shortVersionFrom(shortVersion) + QStringLiteral(" (build ") + buildNumber.value_or(QStringLiteral("?")) +
           QLatin1Char(')');
}

QString AppVersion::shortVersion()
{
    return shortVersionFrom(infoValue(info::shortVersion));
}

QString AppVersion::buildNumber()
{
    return infoValue(info::buildNumber).value_or(QStringLiteral("?"));
}

QString AppVersion::prefixedShortVersion()
{
    return QLatin1Char('v') + shortVersion();
}

QString AppVersion::fullVersion()
{
    return fullVersionFrom(infoValue(info::shortVersion), infoValue(info::buildNumber));
}

} // namespace orvane
