#pragma once

#include "OrvaneClient/Auth/TokenResponse.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace orvane {

// What the system keeps about a signed-in user. Its JSON is the keychain
// item, a stored format: camelCase keys and "expiresAt" as seconds since
// 2001-01-01 00:00:00 UTC.
struct OAuthCredentials {
    QString accessToken;
    std::optional<QString> refreshToken;
    std::optional<QString> idToken;
    QString tokenType;
    QDateTime expiresAt;
    std::optional<QString> subject;

    friend bool operator==(const OAuthCredentials&, const OAuthCredentials&) = default;

    // A first sign-in: expiry counted from now, 3600 s without "expires_in".
    static OAuthCredentials fromTokenResponse(const TokenResponse& response, const QDateTime& now);
    // After a refresh: what the answer leaves out is kept from the stored credentials.
    static OAuthCredentials refreshed(const OAuthCredentials& stored, const TokenResponse& response, const QDateTime& now);

    QByteArray toJson() const;
    // Throws DecodingError, whose text names what is wrong but never a value.
    static OAuthCredentials fromJson(const QByteArray& json);

    class DecodingError : public std::exception {
    public:
        explicit DecodingError(QString text) : m_text(std::move(text)) {}
        const QString& text() const { return m_text; }
        const char* what() const noexcept override { return "credentials do not decode"; }

    private:
        QString m_text;
    };

    static double referenceSeconds(const QDateTime& time);
    static QDateTime fromReferenceSeconds(double seconds);
};

} // namespace orvane
