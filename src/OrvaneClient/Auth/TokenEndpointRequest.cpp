/*
 * Sends one form-encoded POST and turns every outcome into either a TokenResponse or an AuthError.
 * isRefresh picks the error case once, so each throw below carries the same kind and differs only
 * in its text. The outcome is sorted in order: no HTTP status, a body that does not decode, a 2xx
 * answer with a token, then the error fields of a decoded answer.
 */
#include "OrvaneClient/Auth/TokenEndpointRequest.h"

#include "OrvaneClient/Auth/AuthError.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>
#include <optional>

namespace orvane {

namespace {
struct ReplyDeleter {
    // The coroutine resumes from the reply's own signal, where deleting the reply directly would
    // destroy an object still in use; the event loop deletes it afterwards.
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};
} // namespace

QCoro::Task<TokenResponse> TokenEndpointRequest::post(QPointer<QNetworkAccessManager> urlSession, QUrl url, QByteArray body,
                                                      bool isRefresh)
{
    const AuthError::Case failureCase = isRefresh ? AuthError::Case::refreshFailed : AuthError::Case::tokenExchangeFailed;
    const auto failure = [failureCase](const QString& text) { return AuthError(failureCase, text); };
    if (!urlSession)
        throw failure(QStringLiteral("no network session"));

    QNetworkRequest request(url);
    request.setTransferTimeout(60'000);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(urlSession->post(request, body));
    co_await reply.get();

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer arrived, as with a refused connection or a timeout.
    if (!statusAttribute.isValid()) {
        if (reply->error() == QNetworkReply::NoError)
            throw failure(QStringLiteral("non-HTTP response"));
        throw failure(reply->errorString());
    }
    const int status = statusAttribute.toInt();
    const QByteArray bytes = reply->readAll();
    const std::optional<TokenResponse> decoded = TokenResponse::fromJson(bytes);
    const bool success = status >= 200 && status <= 299;
    if (!decoded) {
        // A 2xx body may hold tokens: it never goes into an error text, so
        // an answer that does not decode is described by its shape.
        if (success)
            throw failure(QStringLiteral("unreadable token response: ") + TokenResponse::shapeOf(bytes));
        // Stateless makes a multi-byte character cut off at the end count as an error too.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        if (utf8.hasError()) {
            QJsonParseError parseError{};
            QJsonDocument::fromJson(bytes, &parseError);
            throw failure(parseError.errorString());
        }
        throw failure(text);
    }
    if (success && !decoded->accessToken.isEmpty())
        co_return *decoded;
    // Reached with an empty access token or a status outside 200 to 299.
    if (decoded->errorDescription)
        throw failure(*decoded->errorDescription);
    if (decoded->error)
        throw failure(*decoded->error);
    throw failure(QStringLiteral("HTTP %1").arg(status));
}

} // namespace orvane
