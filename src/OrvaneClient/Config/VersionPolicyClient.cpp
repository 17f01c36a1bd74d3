/*
 * Requests the policy below the base URL and returns it decoded, or throws. The checks run from
 * the outside in: whether HTTP answered, whether the status is a success, and whether the body
 * decodes.
 */
#include "OrvaneClient/Config/VersionPolicyClient.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace orvane {

QString VersionPolicyClient::FetchError::description() const
{
    return QStringLiteral("Version policy request failed with HTTP %1").arg(m_status);
}

VersionPolicyClient::VersionPolicyClient(QUrl baseURL, QNetworkAccessManager& session, std::chrono::milliseconds timeout)
    : m_baseURL(std::move(baseURL)),
      m_session(&session),
      m_timeout(timeout)
{
}

QCoro::Task<VersionPolicy> VersionPolicyClient::fetchPolicy() const
{
    QUrl url = m_baseURL;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("api/client-version-policy"));

    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_timeout.count()));
    // Released through deleteLater because the coroutine may resume from the reply's own finished
    // signal, where deleting it directly would be unsafe.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(m_session->get(request),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    // Also resumes for a failed reply, so errors are read from the reply afterwards.
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Has to come first: a missing status would convert to 0 and be thrown as a FetchError.
    if (!status.isValid())
        throw TransportError(reply->errorString());
    const int code = status.toInt();
    if (code < 200 || code > 299)
        throw FetchError(code);
    const auto policy = VersionPolicy::fromJson(reply->readAll());
    if (!policy)
        throw TransportError(QStringLiteral("The version policy could not be decoded"));
    co_return *policy;
}

} // namespace orvane
