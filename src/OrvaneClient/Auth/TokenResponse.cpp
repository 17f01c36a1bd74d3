/*
 * Parses the token endpoint's JSON into a TokenResponse, or describes its shape when the content
 * must stay out of a message. fromJson is all or nothing: it needs a string access_token, then
 * runs the optional fields through readText and readInteger, and one wrong type rejects the
 * answer. shapeOf parses the bytes again on its own, so it also works on input that fromJson
 * refused.
 */
#include "OrvaneClient/Auth/TokenResponse.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace orvane {

namespace {
// Absent and null read as nothing; another type fails the whole answer.
bool readText(const QJsonObject& object, const char* key, std::optional<QString>& into)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    into = value.toString();
    return true;
}

// Follows readText's convention: true means acceptable, not necessarily present, so into stays
// empty for a missing or null key. JSON has one number type, hence the whole-number check: 3600
// and 3600.0 pass, 3600.5 fails.
bool readInteger(const QJsonObject& object, const char* key, std::optional<qint64>& into)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // The limit lies just below the largest qint64, about 9.22e18, so the value fits when it is
    // converted.
    if (std::floor(number) != number || std::abs(number) > 9.2e18)
        return false;
    into = value.toInteger();
    return true;
}
} // namespace

std::optional<TokenResponse> TokenResponse::fromJson(const QByteArray& json)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue access = object.value(QStringLiteral("access_token"));
    // An empty string passes here; the caller decides whether an empty token is usable.
    if (!access.isString())
        return std::nullopt;
    TokenResponse response;
    response.accessToken = access.toString();
    // The chain stops at the first field of a wrong type. Fields read before it are already filled
    // in, but the local response is then dropped, so no half-read answer gets out.
    const bool ok = readText(object, "refresh_token", response.refreshToken) && readText(object, "id_token", response.idToken) &&
                    readText(object, "token_type", response.tokenType) && readInteger(object, "expires_in", response.expiresIn) &&
                    readText(object, "scope", response.scope) && readText(object, "error", response.error) &&
                    readText(object, "error_description", response.errorDescription);
    if (!ok)
        return std::nullopt;
    return response;
}

QString TokenResponse::shapeOf(const QByteArray& json)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // For example, the six bytes <html> give "not JSON (6 bytes)".
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("not JSON (%1 bytes)").arg(json.size());
    if (document.isArray())
        return QStringLiteral("a JSON array");
    if (!document.isObject())
        return QStringLiteral("a JSON value that is not an object");
    const QJsonObject object = document.object();
    QStringList keys;
    // Only key names and type names are collected, never a value. An object with a string
    // access_token and expires_in 3600 becomes "a JSON object with access_token: string,
    // expires_in: number".
    for (auto it = object.begin(); it != object.end(); ++it) {
        QLatin1String type("value");
        switch (it.value().type()) {
        case QJsonValue::Null:
            type = QLatin1String("null");
            break;
        case QJsonValue::Bool:
            type = QLatin1String("boolean");
            break;
        case QJsonValue::Double:
            type = QLatin1String("number");
            break;
        case QJsonValue::String:
            type = QLatin1String("string");
            break;
        case QJsonValue::Array:
            type = QLatin1String("array");
            break;
        case QJsonValue::Object:
            type = QLatin1String("object");
            break;
        case QJsonValue::Undefined:
            break;
        }
        keys << it.key() + QStringLiteral(": ") + type;
    }
    if (keys.isEmpty())
        return QStringLiteral("an empty JSON object");
    return QStringLiteral("a JSON object with ") + keys.join(QStringLiteral(", "));
}

} // namespace orvane
