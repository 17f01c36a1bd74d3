/*
 * Loads, saves and deletes one keychain item of credentials, with a marker in the user defaults
 * that overrides the item. load asks the marker before the keychain, remove sets it before
 * deleting, and save clears it after writing. That order decides what a later load sees when a
 * keychain call fails. Keychain and decoding failures come out as TokenError.
 */
#include "OrvaneClient/Auth/TokenStore.h"

#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvanePlatform/UserDefaults.h"

namespace orvane {

QString TokenStore::TokenError::description() const
{
    switch (m_case) {
    case Case::keychain:
        return QStringLiteral("Keychain operation failed (%1)").arg(m_status);
    case Case::encoding:
        return QStringLiteral("Could not encode credentials: ") + m_underlying;
    case Case::decoding:
        return QStringLiteral("Could not decode credentials: ") + m_underlying;
    case Case::empty:
        break;
    }
    return QStringLiteral("No access token stored");
}

// Only a pointer to defaults is kept, so the object must outlive the store.
TokenStore::TokenStore(QString service, QString account, UserDefaults& defaults)
    : m_service(std::move(service)),
      m_account(std::move(account)),
      m_defaults(&defaults)
{
}

TokenStore::TokenStore(OrvaneEnvironment environment, UserDefaults& defaults)
    : TokenStore(OrvaneBrand::bundleIdentifier(), accountFor(environment), defaults)
{
}

QString TokenStore::accountFor(OrvaneEnvironment environment)
{
    return QStringLiteral("oauth_credentials.") + rawValue(environment);
}

QString TokenStore::signedOutMarkerKey() const
{
    // The account is part of the key, so signing out of one environment leaves the others signed
    // in.
    return OrvaneBrand::bundleIdentifier() + QStringLiteral(".signed_out.") + m_account;
}

bool TokenStore::isSignedOutMarkerSet() const
{
    return m_defaults->boolValue(signedOutMarkerKey()).value_or(false);
}

QCoro::Task<OAuthCredentials> TokenStore::load() const
{
    // The item may still exist after a failed deletion; without this check it would sign the user
    // in again.
    if (isSignedOutMarkerSet())
        throw TokenError::empty();
    const Keychain keychain(m_service);
    const Keychain::ReadResult result = co_await keychain.read(m_account);
    if (result.status == Keychain::Status::itemNotFound)
        throw TokenError::empty();
    if (result.status != Keychain::Status::success)
        throw TokenError::keychain(Keychain::code(result.status));
    try {
        co_return OAuthCredentials::fromJson(result.data);
    } catch (const OAuthCredentials::DecodingError& error) {
        throw TokenError::decoding(error.text());
    }
}

// The store must live until the task ends, since m_defaults is used after the await.
QCoro::Task<void> TokenStore::save(OAuthCredentials credentials) const
{
    const QByteArray json = credentials.toJson();
    const Keychain keychain(m_service);
    const Keychain::Status status = co_await keychain.write(m_account, json);
    if (status != Keychain::Status::success)
        throw TokenError::keychain(Keychain::code(status));
    // Runs only after a successful write: a failed save leaves an earlier sign-out in force.
    m_defaults->remove(signedOutMarkerKey());
}

QCoro::Task<void> TokenStore::remove() const
{
    // Set before the await, so load already reports empty while the deletion runs, and also if it
    // fails.
    m_defaults->setValue(signedOutMarkerKey(), true);
    const Keychain keychain(m_service);
    const Keychain::Status status = co_await keychain.remove(m_account);
    if (status != Keychain::Status::success && status != Keychain::Status::itemNotFound)
        throw TokenError::keychain(Keychain::code(status));
}

} // namespace orvane
