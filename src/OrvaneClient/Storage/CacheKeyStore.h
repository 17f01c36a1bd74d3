#pragma once

#include "OrvaneClient/Keychain/Keychain.h"
#include "OrvaneClient/Storage/CacheKeyProviding.h"
#include "OrvanePlatform/OrvaneError.h"

#include <QString>

#include <cstdint>

namespace orvane {

// Keyring items holding database keys, one per purpose (the account prefix,
// "cache_key." or "queue_key."), environment and organisation.
class CacheKeyStore final : public CacheKeyProviding {
public:
    class KeyError : public OrvaneError {
    public:
        explicit KeyError(std::int32_t status) : m_status(status) {}
        // The keyring status of the failing call.
        std::int32_t keychain() const { return m_status; }
        QString description() const override;

    private:
        std::int32_t m_status;
    };

    CacheKeyStore(QString service, QString accountPrefix);

    const QString& service() const { return m_keychain.service(); }
    const QString& accountPrefix() const { return m_accountPrefix; }
    QString account(const QString& environment, const QString& orgID) const;

    // Throws KeyError, or SecureRandom::Error when no random bytes came.
    QCoro::Task<QByteArray> key(QString environment, QString orgID) override;
    QCoro::Task<void> deleteKey(QString environment, QString orgID) override;

private:
    Keychain m_keychain;
    QString m_accountPrefix;
};

} // namespace orvane
