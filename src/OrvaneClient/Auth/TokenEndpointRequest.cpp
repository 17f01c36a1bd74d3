#include "OrvaneClient/Auth/TokenEndpointRequest.h"

#include "OrvaneClient/Auth/AuthError.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>
#include <optional>

namespace orvane {

namespace {
std::optional<QString> textMember(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};
} // namespace

QCoro::Task<TokenResponse> TokenEndpointRequest::post(QPointer<QNetworkAccessManager> urlSession, QUrl url, QByteArray body,
                                                      bool isRefresh)
{
    const AuthError::Case failureCase = isRefresh ? AuthError::Case::refreshFailed : AuthError::Case::tokenExchangeFailed;
    const auto refusal = [failureCase](const QString& text) { return AuthError(failureCase, text); };
    // Only a refusal may cost the user the sign-in; everything else is kept
    // apart so that a lost network never reads as rejected credentials.
    const auto unavailable = [failureCase](const QString& text) { return AuthError::providerUnavailable(failureCase, text); };
    if (!urlSession)
        throw unavailable(QStringLiteral("no network session"));

    QNetworkRequest request(url);
    request.setTransferTimeout(60'000);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(urlSession->post(request, body));
    co_await reply.get();

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid())
        throw unavailable(reply->errorString());
    const int status = statusAttribute.toInt();
    const QByteArray bytes = reply->readAll();
    const std::optional<TokenResponse> decoded = TokenResponse::fromJson(bytes);
    const bool success = status >= 200 && status <= 299;
    if (success && decoded && !decoded->accessToken.isEmpty())
        co_return *decoded;
    // The body of a token answer may hold tokens: it never goes into an error
    // text. An answer that does not decode is described by its shape.
    if (success && !decoded)
        throw unavailable(QStringLiteral("unreadable token response: ") + TokenResponse::shapeOf(bytes));

    std::optional<QString> description = decoded ? decoded->errorDescription : std::nullopt;
    std::optional<QString> error = decoded ? decoded->error : std::nullopt;
    if (!decoded) {
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        if (document.isObject()) {
            description = textMember(document.object(), "error_description");
            error = textMember(document.object(), "error");
        }
    }
    // A refusal is an OAuth error answer (a 4xx status with an "error"
    // member) or a plain 401 or 403; a gateway page or a server failure
    // (5xx) is the provider being unavailable, whatever its body says.
    const bool refused = status == 401 || status == 403 || (status >= 400 && status <= 499 && error);
    const auto failure = [&](const QString& text) { return refused ? refusal(text) : unavailable(text); };
    if (description)
        throw failure(*description);
    if (error)
        throw failure(*error);
    throw failure(QStringLiteral("HTTP %1").arg(status));
}

} // namespace orvane
