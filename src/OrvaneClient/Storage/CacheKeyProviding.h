#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

namespace orvane {

// Where the database managers get the 32-byte key of an environment (its raw
// value) and organisation. Asynchronous because the keyring answers over
// D-Bus.
class CacheKeyProviding {
public:
    virtual ~CacheKeyProviding() = default;

    // The key, made and stored when there is none.
    virtual QCoro::Task<QByteArray> key(QString environment, QString orgID) = 0;
    // Succeeds also when there is no key.
    virtual QCoro::Task<void> deleteKey(QString environment, QString orgID) = 0;
};

} // namespace orvane
