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

    static AuthError tokenExchangeFailed(QString text) { return AuthError(Case::tokenExchangeFailed, std::move(text)); }
    static AuthError refreshFailed(QString text) { return AuthError(Case::refreshFailed, std::move(text)); }

    Case kind() const { return m_case; }
    // The text carried by tokenExchangeFailed and refreshFailed.
    const QString& payload() const { return m_payload; }
    QString description() const override;

private:
    Case m_case;
    QString m_payload;
};

} // namespace orvane
