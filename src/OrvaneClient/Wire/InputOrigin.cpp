/*
 * Maps the two client kinds to their wire words and back, and makes an error of any word it does
 * not know.
 */
#include "OrvaneClient/Wire/InputOrigin.h"

#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

std::optional<InputOrigin> InputOrigins::fromRawValue(const QString& text)
{
    if (text == QLatin1String("mac_app"))
        return InputOrigin::macApp;
    if (text == QLatin1String("ios_app"))
        return InputOrigin::iosApp;
    // Leaves the choice to the caller; fromJson() below throws.
    return std::nullopt;
}

QString InputOrigins::rawValue(InputOrigin origin)
{
    // Everything but macApp is written as "ios_app", so a third origin needs a branch here.
    return origin == InputOrigin::macApp ? QStringLiteral("mac_app") : QStringLiteral("ios_app");
}

InputOrigin InputOrigins::fromJson(const QJsonValue& value, const QString& path)
{
    const QString text = WireObject::readString(value, path);
    if (const auto origin = fromRawValue(text))
        return *origin;
    // The message ends with the text exactly as received.
    throw WireDecodingError(WireDecodingError::Kind::dataCorrupted, path,
                            QStringLiteral("Cannot initialize InputOrigin from invalid String value ") + text);
}

} // namespace orvane
