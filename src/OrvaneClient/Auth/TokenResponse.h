#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace orvane {

// The token endpoint's JSON answer. Only read, never written.
struct TokenResponse {
    QString accessToken;
    std::optional<QString> refreshToken;
    std::optional<QString> idToken;
    std::optional<QString> tokenType;
    std::optional<qint64> expiresIn;
    std::optional<QString> scope;
    std::optional<QString> error;
    std::optional<QString> errorDescription;

    friend bool operator==(const TokenResponse&, const TokenResponse&) = default;

    // "access_token" must be a string, also in an error answer; the other
    // keys may be missing or null, and a present value of another type fails.
    static std::optional<TokenResponse> fromJson(const QByteArray& json);
    // What the bytes look like, without their content: safe for error texts
    // and logs, since a token answer carries secrets.
    static QString shapeOf(const QByteArray& json);
};

} // namespace orvane
