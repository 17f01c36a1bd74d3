/*
 * Builds the errors the client throws and turns them into readable text. Each factory sets the
 * kind through the constructor and then fills just the fields which that kind uses, so code
 * handling an error should check its kind before it reads a status, body or network code.
 * description() switches on the same kind to choose the prefix and the detail.
 */
#include "OrvaneClient/Api/DravikClient.h"

namespace orvane {

DravikClient::APIError DravikClient::APIError::http(qint64 status, QString body)
{
    APIError error(Kind::http);
    error.m_status = status;
    error.m_body = std::move(body);
    return error;
}

DravikClient::APIError DravikClient::APIError::encoding(QString underlyingDescription)
{
    APIError error(Kind::encoding);
    error.m_underlying = std::move(underlyingDescription);
    return error;
}

DravikClient::APIError DravikClient::APIError::decoding(QString underlyingDescription)
{
    APIError error(Kind::decoding);
    error.m_underlying = std::move(underlyingDescription);
    return error;
}

DravikClient::APIError DravikClient::APIError::transport(NetworkFailure failure, QString underlyingDescription,
                                                         QNetworkReply::NetworkError code)
{
    APIError error(Kind::transport);
    error.m_networkFailure = failure;
    error.m_underlying = std::move(underlyingDescription);
    error.m_networkCode = code;
    return error;
}

DravikClient::APIError DravikClient::APIError::notAuthenticated()
{
    return APIError(Kind::notAuthenticated);
}

QString DravikClient::APIError::description() const
{
    // The http text includes the whole answer body: status 404 with body "gone" reads "HTTP 404:
    // gone".
    switch (m_kind) {
    case Kind::http:
        return QStringLiteral("HTTP ") + QString::number(m_status) + QStringLiteral(": ") + m_body;
    case Kind::encoding:
        return QStringLiteral("Request encoding failed: ") + m_underlying;
    case Kind::decoding:
        return QStringLiteral("Response decoding failed: ") + m_underlying;
    case Kind::transport:
        return QStringLiteral("Network error: ") + m_underlying;
    case Kind::notAuthenticated:
        return QStringLiteral("Not signed in");
    }
    // Reached when m_kind matches none of the cases; the caller then gets a null string.
    return {};
}

} // namespace orvane
