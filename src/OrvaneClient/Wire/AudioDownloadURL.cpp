/*
 * Converts an audio address and its expiry figure from and to JSON, throwing WireDecodingError
 * when the address does not parse.
 */
#include "OrvaneClient/Wire/AudioDownloadURL.h"

#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

AudioDownloadURL AudioDownloadURL::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    AudioDownloadURL result;
    const QString text = o.requiredString(QStringLiteral("url"));
    // Strict mode makes QUrl reject malformed text that its default tolerant mode would try to
    // repair.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        throw WireDecodingError(WireDecodingError::Kind::dataCorrupted, o.pathOf(QStringLiteral("url")),
                                QStringLiteral("Invalid URL string."));
    result.url = url;
    result.expiresIn = o.int64(QStringLiteral("expires_in"), 0);
    return result;
}

QJsonObject AudioDownloadURL::toJson() const
{
    QJsonObject o;
    // Full percent-encoding keeps the written text acceptable to the strict parse in fromJson.
    o.insert(QStringLiteral("url"), url.toString(QUrl::FullyEncoded));
    o.insert(QStringLiteral("expires_in"), expiresIn);
    return o;
}

} // namespace orvane
