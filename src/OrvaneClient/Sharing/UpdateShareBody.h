#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace orvane {

// The body that changes one share.
struct UpdateShareBody {
    // Three ways: a new expiry text, an explicit null (the share stops
    // expiring), or no "expires_at" at all (the server keeps the expiry).
    class ExpiryIntent {
    public:
        static ExpiryIntent set(std::optional<QString> expiry) { return ExpiryIntent(true, std::move(expiry)); }
        static ExpiryIntent leaveUnchanged() { return ExpiryIntent(false, std::nullopt); }

        bool isSet() const { return m_isSet; }
        const std::optional<QString>& expiry() const { return m_expiry; }

        friend bool operator==(const ExpiryIntent&, const ExpiryIntent&) = default;

    private:
        ExpiryIntent(bool isSet, std::optional<QString> expiry) : m_isSet(isSet), m_expiry(std::move(expiry)) {}
        bool m_isSet;
        std::optional<QString> m_expiry;
    };

    ExpiryIntent expiry = ExpiryIntent::leaveUnchanged();
    std::optional<QString> permission;

    QJsonObject toJson() const;

    friend bool operator==(const UpdateShareBody&, const UpdateShareBody&) = default;
};

} // namespace orvane
