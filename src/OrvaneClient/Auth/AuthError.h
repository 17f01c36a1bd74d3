#pragma once

#include "OrvanePlatform/OrvaneError.h"

#include <QString>

namespace orvane {

// The sign-in errors, with the Norwegian text the user sees.
class AuthError : public OrvaneError {
public:
    enum class Case {
        tokenExchangeFailed,
        refreshFailed,
        misconfiguredEnvironment,
        userCancelled,
        invalidCallback,
        stateMismatch,
        missingAuthorizationCode,
        missingRefreshToken,
    };

    explicit AuthError(Case kind, QString payload = {}) : m_case(kind), m_payload(std::move(payload)) {}

    // The identity provider turned the request down.
    static AuthError tokenExchangeFailed(QString text) { return AuthError(Case::tokenExchangeFailed, std::move(text)); }
    static AuthError refreshFailed(QString text) { return AuthError(Case::refreshFailed, std::move(text)); }
    // A token request (tokenExchangeFailed or refreshFailed) that the
    // identity provider did not turn down: it could not be reached, or it
    // answered with neither an OAuth error nor HTTP 401 or 403. Says nothing
    // about the credentials, which stay valid for a later try.
    static AuthError providerUnavailable(Case kind, QString text)
    {
        AuthError error(kind, std::move(text));
        error.m_providerUnavailable = true;
        return error;
    }

    Case kind() const { return m_case; }
    // The text carried by tokenExchangeFailed and refreshFailed.
    const QString& payload() const { return m_payload; }
    bool isProviderUnavailable() const { return m_providerUnavailable; }
    QString description() const override;

private:
    Case m_case;
    QString m_payload;
    bool m_providerUnavailable = false;
};

} // namespace orvane
