/*
 * Builds credentials from token endpoint answers and converts them to and from their stored JSON.
 * Both builders turn the answer's relative lifetime into an absolute UTC expiry, counted from the
 * caller's now. toJson() and fromJson() share the key names and the pair referenceSeconds() and
 * fromReferenceSeconds(); these must change together, or items already stored stop decoding
 * correctly. Decoding is all or nothing: the first bad field throws DecodingError and no partial
 * credentials are returned.
 */
#include "OrvaneClient/Auth/OAuthCredentials.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace orvane {

namespace {
// 2001-01-01T00:00:00Z in Unix seconds.
constexpr qint64 referenceDateUnixSeconds = 978307200;

// Absent and null both read as no value, but another type throws, so a damaged item is not taken
// for one without the field.
std::optional<QString> optionalText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw OAuthCredentials::DecodingError(QStringLiteral("\"%1\" is not a string").arg(key));
    return value.toString();
}

QString requiredText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        throw OAuthCredentials::DecodingError(QStringLiteral("\"%1\" is missing").arg(key));
    if (!value.isString())
        throw OAuthCredentials::DecodingError(QStringLiteral("\"%1\" is not a string").arg(key));
    return value.toString();
}
} // namespace

double OAuthCredentials::referenceSeconds(const QDateTime& time)
{
    // 2001-01-01T00:01:00Z is 978307260000 ms since the Unix epoch, which gives 978307260 -
    // 978307200 = 60.
    return double(time.toMSecsSinceEpoch()) / 1000.0 - double(referenceDateUnixSeconds);
}

QDateTime OAuthCredentials::fromReferenceSeconds(double seconds)
{
    const double unixMs = (seconds + double(referenceDateUnixSeconds)) * 1000.0;
    // Rounded rather than truncated, since a fraction such as .001 is inexact in a double and
    // could otherwise come back one millisecond early.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(unixMs)), Qt::UTC);
}

OAuthCredentials OAuthCredentials::fromTokenResponse(const TokenResponse& response, const QDateTime& now)
{
    OAuthCredentials credentials;
    credentials.accessToken = response.accessToken;
    credentials.refreshToken = response.refreshToken;
    credentials.idToken = response.idToken;
    credentials.tokenType = response.tokenType.value_or(QStringLiteral("Bearer"));
    // With now at 12:00:00 and a lifetime of 300 this is 12:05:00, stored in UTC. The subject
    // stays unset here.
    credentials.expiresAt = now.addSecs(response.expiresIn.value_or(3600)).toUTC();
    return credentials;
}

OAuthCredentials OAuthCredentials::refreshed(const OAuthCredentials& stored, const TokenResponse& response, const QDateTime& now)
{
    OAuthCredentials credentials;
    credentials.accessToken = response.accessToken;
    // A provider that does not rotate the refresh token may leave it out; dropping the stored one
    // would then make this refresh the last.
    credentials.refreshToken = response.refreshToken ? response.refreshToken : stored.refreshToken;
    credentials.idToken = response.idToken ? response.idToken : stored.idToken;
    credentials.tokenType = response.tokenType.value_or(stored.tokenType);
    // The stored expiry is not carried over, because it belongs to the old access token.
    credentials.expiresAt = now.addSecs(response.expiresIn.value_or(3600)).toUTC();
    credentials.subject = stored.subject;
    return credentials;
}

QByteArray OAuthCredentials::toJson() const
{
    QJsonObject object{{QStringLiteral("accessToken"), accessToken},
                       {QStringLiteral("tokenType"), tokenType},
                       {QStringLiteral("expiresAt"), referenceSeconds(expiresAt)}};
    // Unset fields are left out, which fromJson() reads back as unset.
    if (refreshToken)
        object.insert(QStringLiteral("refreshToken"), *refreshToken);
    if (idToken)
        object.insert(QStringLiteral("idToken"), *idToken);
    if (subject)
        object.insert(QStringLiteral("subject"), *subject);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

OAuthCredentials OAuthCredentials::fromJson(const QByteArray& json)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw DecodingError(QStringLiteral("not valid JSON (") + parseError.errorString() + QLatin1Char(')'));
    // Text such as [] parses without error, so the shape needs its own check.
    if (!document.isObject())
        throw DecodingError(QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    OAuthCredentials credentials;
    credentials.accessToken = requiredText(object, QStringLiteral("accessToken"));
    credentials.tokenType = requiredText(object, QStringLiteral("tokenType"));
    const QJsonValue expiresAt = object.value(QStringLiteral("expiresAt"));
    if (expiresAt.isUndefined() || expiresAt.isNull())
        throw DecodingError(QStringLiteral("\"expiresAt\" is missing"));
    if (!expiresAt.isDouble() || !std::isfinite(expiresAt.toDouble()))
        throw DecodingError(QStringLiteral("\"expiresAt\" is not a number"));
    credentials.expiresAt = fromReferenceSeconds(expiresAt.toDouble());
    credentials.refreshToken = optionalText(object, QStringLiteral("refreshToken"));
    credentials.idToken = optionalText(object, QStringLiteral("idToken"));
    credentials.subject = optionalText(object, QStringLiteral("subject"));
    return credentials;
}

} // namespace orvane
