#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

namespace orvane {

// Generic-password items on the Secret Service, one per (service, account).
// Every call is asynchronous: the Secret Service answers over D-Bus and a
// blocking wait on the main thread would stall the views. The plaintext
// fallback of the underlying library stays off, so a missing keyring is an
// error, never a file of secrets.
class Keychain {
public:
    enum class Status : qint32 {
        success = 0,
        itemNotFound = 1,
        couldNotDelete = 2,
        accessDeniedByUser = 3,
        accessDenied = 4,
        noBackend = 5,
        notImplemented = 6,
        other = 7,
    };

    struct ReadResult {
        Status status = Status::success;
        QByteArray data;
    };

    explicit Keychain(QString service);

    const QString& service() const { return m_service; }

    QCoro::Task<ReadResult> read(QString account) const;
    // Creates the item or replaces its data.
    QCoro::Task<Status> write(QString account, QByteArray data) const;
    // success also when there was nothing to delete: the Secret Service does
    // not tell the two apart.
    QCoro::Task<Status> remove(QString account) const;

    // The status as a signed number for error texts.
    static qint32 code(Status status) { return static_cast<qint32>(status); }

private:
    QString m_service;
};

} // namespace orvane
