#pragma once

#include "OrvaneClient/Auth/TokenResponse.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;

namespace orvane {

// One form POST to the identity provider's token endpoint. An answer with an
// access token is the result; anything else throws AuthError, a refusal of
// the credentials kept apart from the provider being unavailable.
struct TokenEndpointRequest {
    static QCoro::Task<TokenResponse> post(QPointer<QNetworkAccessManager> urlSession, QUrl url, QByteArray body, bool isRefresh);
};

} // namespace orvane
