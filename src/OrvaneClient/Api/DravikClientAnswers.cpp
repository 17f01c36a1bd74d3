/*
 * Turns a network reply into raw bytes, and raw bytes into JSON, as two separate steps. readAnswer
 * sorts by HTTP status and throws when there is none or it lies outside 200 to 299. parseAnswer
 * then insists on a non-empty UTF-8 body, so an empty 2xx answer fails just for callers that take
 * the second step.
 */
#include "OrvaneClient/Api/DravikClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QStringDecoder>

namespace orvane {

// Sorting an answer: the body of a 2xx, an APIError for everything else.

namespace {

QString textOf(const QByteArray& bytes, bool* valid)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy proxy and the assignment to QString runs the conversion, so
    // hasError() must be read after this line.
    QString text = decoder.decode(bytes);
    *valid = !decoder.hasError();
    return text;
}

} // namespace

QJsonValue DravikClient::parseAnswer(const QByteArray& body)
{
    if (body.isEmpty())
        throw APIError::decoding(QStringLiteral("the answer has no body"));
    bool valid = false;
    textOf(body, &valid);
    if (!valid)
        throw APIError::decoding(QStringLiteral("the answer is not valid UTF-8"));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw APIError::decoding(QStringLiteral("the answer is not JSON (%1 at offset %2)")
                                     .arg(parseError.errorString(), QString::number(parseError.offset)));
    if (document.isArray())
        return document.array();
    if (document.isObject())
        return document.object();
    throw APIError::decoding(QStringLiteral("the answer is neither a JSON object nor an array"));
}

QByteArray DravikClient::readAnswer(QNetworkReply& reply, bool timedOut, const QString& head)
{
    const QVariant statusAttribute = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid()) {
        // timedOut takes priority, so a timed-out request is reported as TimeoutError whatever
        // code the reply carries.
        if (timedOut || reply.error() != QNetworkReply::NoError) {
            const APIError error =
                timedOut ? APIError::transport(APIError::NetworkFailure::timedOut, QStringLiteral("The request timed out."),
                                               QNetworkReply::TimeoutError)
                         : APIError::transport(APIError::NetworkFailure::other, reply.errorString(), reply.error());
            log(QStringLiteral("← ") + head + QStringLiteral(" network: ") + error.underlyingDescription());
            throw error;
        }
        throw APIError::http(-1, QStringLiteral("non-HTTP response"));
    }

    const int status = statusAttribute.toInt();
    const QByteArray body = reply.readAll();
    log(QStringLiteral("← ") + head + QStringLiteral(" status=") + QString::number(status));
    if (status >= 200 && status <= 299)
        return body;

    // The callback does not replace the error: a 426 still ends in the throw below.
    if (status == 426 && m_onUpgradeRequired)
        m_onUpgradeRequired();
    bool valid = false;
    QString text = textOf(body, &valid);
    // A body that is not UTF-8 leaves the error with empty text instead of replacement characters;
    // the log still gives its real size in bytes.
    if (!valid)
        text.clear();
    log(QStringLiteral("✗ ") + head + QStringLiteral(" status=") + QString::number(status) + QStringLiteral(" bodyBytes=") +
        QString::number(body.size()));
    throw APIError::http(status, std::move(text));
}

} // namespace orvane
