/*
 * Reads, writes and deletes secrets through QtKeychain, using a fresh job object for each call.
 * Each operation has makeJob build the job for the service and account, awaits it in run, then
 * turns its error into a Status with statusOf. The job stays in the coroutine's frame until its
 * result has been read.
 */
#include "OrvaneClient/Keychain/Keychain.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace orvane {

namespace {
Keychain::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return Keychain::Status::success;
    case QKeychain::EntryNotFound:
        return Keychain::Status::itemNotFound;
    case QKeychain::CouldNotDeleteEntry:
        return Keychain::Status::couldNotDelete;
    case QKeychain::AccessDeniedByUser:
        return Keychain::Status::accessDeniedByUser;
    case QKeychain::AccessDenied:
        return Keychain::Status::accessDenied;
    case QKeychain::NoBackendAvailable:
        return Keychain::Status::noBackend;
    case QKeychain::NotImplemented:
        return Keychain::Status::notImplemented;
    case QKeychain::OtherError:
        // Leaves the switch for the shared return, which also catches a value outside the listed
        // ones.
        break;
    }
    return Keychain::Status::other;
}

template <typename Job>
std::unique_ptr<Job> makeJob(const QString& service, const QString& account)
{
    auto job = std::make_unique<Job>(service);
    // QtKeychain jobs delete themselves after finishing by default; here the unique_ptr owns the
    // job, and its error and data are read after that point.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

QCoro::Task<void> run(QKeychain::Job& job)
{
    // start() only queues the work, so finished cannot be emitted before the await is listening.
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}
} // namespace

Keychain::Keychain(QString service) : m_service(std::move(service)) {}

QCoro::Task<Keychain::ReadResult> Keychain::read(QString account) const
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, account);
    co_await run(*job);
    ReadResult result{statusOf(job->error()), {}};
    if (result.status == Status::success)
        result.data = job->binaryData();
    co_return result;
}

QCoro::Task<Keychain::Status> Keychain::write(QString account, QByteArray data) const
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, account);
    job->setBinaryData(data);
    co_await run(*job);
    co_return statusOf(job->error());
}

QCoro::Task<Keychain::Status> Keychain::remove(QString account) const
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, account);
    co_await run(*job);
    co_return statusOf(job->error());
}

} // namespace orvane
