#include "OrvaneClient/Storage/CacheKeyStore.h"

#include "OrvaneClient/Storage/CacheKey.h"

namespace orvane {

QString CacheKeyStore::KeyError::description() const
{
    return QStringLiteral("keychain(") + QString::number(m_status) + QLatin1Char(')');
}

CacheKeyStore::CacheKeyStore(QString service, QString accountPrefix)
    : m_keychain(std::move(service)),
      m_accountPrefix(std::move(accountPrefix))
{
}

QString CacheKeyStore::account(const QString& environment, const QString& orgID) const
{
    return m_accountPrefix + environment + QLatin1Char('.') + orgID;
}

QCoro::Task<QByteArray> CacheKeyStore::key(QString environment, QString orgID)
{
    // Copies, not members: the store may be released while the keyring answers.
    const Keychain keychain = m_keychain;
    const QString name = account(environment, orgID);

    const Keychain::ReadResult found = co_await keychain.read(name);
    if (found.status == Keychain::Status::success && found.data.size() == CacheKey::length)
        co_return found.data;
    if (found.status != Keychain::Status::success && found.status != Keychain::Status::itemNotFound)
        throw KeyError(Keychain::code(found.status));

    // Missing, or an item that cannot be a key of ours (it could never have
    // keyed a file): replace it with a fresh key.
    co_await keychain.remove(name);
    QByteArray fresh = CacheKey::generate();
    const Keychain::Status written = co_await keychain.write(name, fresh);
    if (written != Keychain::Status::success)
        throw KeyError(Keychain::code(written));
    co_return fresh;
}

QCoro::Task<void> CacheKeyStore::deleteKey(QString environment, QString orgID)
{
    const Keychain keychain = m_keychain;
    const Keychain::Status status = co_await keychain.remove(account(environment, orgID));
    if (status != Keychain::Status::success && status != Keychain::Status::itemNotFound)
        throw KeyError(Keychain::code(status));
}

} // namespace orvane
