#pragma once

#include "OrvaneClient/Config/VersionPolicy.h"
#include "OrvanePlatform/OrvaneError.h"

#include "OrvaneClient/Network/RequestTimeout.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;

namespace orvane {

// Fetches the published version policy with one plain, unauthorised GET.
class VersionPolicyClient {
public:
    // An answer outside 200 to 299.
    class FetchError : public OrvaneError {
    public:
        explicit FetchError(int status) : m_status(status) {}
        int badStatus() const { return m_status; }
        QString description() const override;

    private:
        int m_status;
    };

    // A transport failure or an undecodable body.
    class TransportError : public OrvaneError {
    public:
        explicit TransportError(QString text) : m_text(std::move(text)) {}
        QString description() const override { return m_text; }

    private:
        QString m_text;
    };

    // A fetch that waits `timeout` without a byte coming or going fails as
    // a TransportError.
    VersionPolicyClient(QUrl baseURL, QNetworkAccessManager& session, std::chrono::milliseconds timeout = backendRequestTimeout);

    QCoro::Task<VersionPolicy> fetchPolicy() const;

private:
    QUrl m_baseURL;
    QNetworkAccessManager* m_session;
    std::chrono::milliseconds m_timeout;
};

} // namespace orvane
