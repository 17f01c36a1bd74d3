#pragma once

#include "OrvaneClient/Auth/OAuthCredentials.h"
#include "OrvaneClient/Config/OrvaneEnvironment.h"
#include "OrvaneClient/Keychain/Keychain.h"
#include "OrvanePlatform/OrvaneError.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace orvane {

class UserDefaults;

// The credentials of one environment as one keychain item, plus a signed-out
// marker in the user defaults that keeps a sign-out in force even when the
// keychain refuses to delete the item. Holds no state of its own.
class TokenStore {
public:
    class TokenError : public OrvaneError {
    public:
        enum class Case { keychain, encoding, decoding, empty };

        static TokenError keychain(qint32 status) { return TokenError(Case::keychain, status, {}); }
        static TokenError decoding(QString underlying) { return TokenError(Case::decoding, 0, std::move(underlying)); }
        static TokenError encoding(QString underlying) { return TokenError(Case::encoding, 0, std::move(underlying)); }
        static TokenError empty() { return TokenError(Case::empty, 0, {}); }

        Case kind() const { return m_case; }
        qint32 status() const { return m_status; }
        QString description() const override;

    private:
        TokenError(Case kind, qint32 status, QString underlying)
            : m_case(kind),
              m_status(status),
              m_underlying(std::move(underlying))
        {
        }
        Case m_case;
        qint32 m_status;
        QString m_underlying;
    };

    TokenStore(QString service, QString account, UserDefaults& defaults);
    // Service: the bundle identifier; account: "oauth_credentials.<environment>".
    TokenStore(OrvaneEnvironment environment, UserDefaults& defaults);

    const QString& service() const { return m_service; }
    const QString& account() const { return m_account; }
    // "<bundle id>.signed_out.<account>", formed anew on every use.
    QString signedOutMarkerKey() const;
    bool isSignedOutMarkerSet() const;

    // Throws TokenError; empty when nobody is signed in here.
    QCoro::Task<OAuthCredentials> load() const;
    // Writes the item and lifts the signed-out marker.
    QCoro::Task<void> save(OAuthCredentials credentials) const;
    // Sets the marker first, then deletes the item; a missing item is fine.
    QCoro::Task<void> remove() const;

    static QString accountFor(OrvaneEnvironment environment);

private:
    QString m_service;
    QString m_account;
    UserDefaults* m_defaults;
};

} // namespace orvane
