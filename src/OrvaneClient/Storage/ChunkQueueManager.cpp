/*
 * Takes the manager from one open queue to the next. An open closes the current queue, prepares
 * the environment's folder, sweeps the quarantine and waits for the key. It then opens the file,
 * reading past a damaged log frame where it can, or sets an unreadable file aside and salvages its
 * rows into a fresh one. Each close moves m_generation, so an open that resumes after its key wait
 * can tell that it was overtaken. A failed folder, key or open step is thrown as OpenError with
 * its cause inside.
 */
#include "OrvaneClient/Storage/ChunkQueueManager.h"

#include "OrvaneClient/Storage/CacheKeyProviding.h"
#include "OrvaneClient/Storage/ChunkQueueManagerFiles.h"
#include "OrvaneClient/Storage/StorageFolders.h"
#include "OrvaneClient/Storage/StorageNames.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/Clock.h"
#include "OrvanePlatform/OrvaneError.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace orvane {

using namespace ChunkQueueFileNames;

namespace {
std::exception_ptr superseded()
{
    return std::make_exception_ptr(CancelledError());
}
} // namespace

const QStringList ChunkQueueManager::sideFileSuffixes{QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};

ChunkQueueManager::OpenError::OpenError(Kind kind, std::exception_ptr underlying)
    : m_kind(kind),
      m_underlying(std::move(underlying))
{
}

QString ChunkQueueManager::OpenError::underlyingDescription() const
{
    return describeError(m_underlying);
}

QString ChunkQueueManager::OpenError::description() const
{
    QString name;
    switch (m_kind) {
    case Kind::directorySetupFailed:
        name = QStringLiteral("directorySetupFailed");
        break;
    case Kind::keyUnavailable:
        name = QStringLiteral("keyUnavailable");
        break;
    case Kind::openFailed:
        name = QStringLiteral("openFailed");
        break;
    }
    return name + QLatin1Char('(') + underlyingDescription() + QLatin1Char(')');
}

ChunkQueueManager::ChunkQueueManager(QString root, std::shared_ptr<CacheKeyProviding> keyStore, const Clock& now, Log log)
    : m_root(std::move(root)),
      m_keyStore(std::move(keyStore)),
      m_now(now),
      m_log(std::move(log))
{
}

ChunkQueueManager::~ChunkQueueManager()
{
    close();
}

QString ChunkQueueManager::defaultRoot()
{
    // With no data folder there is no root; opening then fails its folder
    // setup rather than writing audio somewhere temporary.
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return support.isEmpty() ? QString() : QDir(support).filePath(QStringLiteral("queue"));
}

void ChunkQueueManager::log(const QString& line) const
{
    if (m_log)
        m_log(line);
}

QString ChunkQueueManager::queueFileURL(const QString& environment, const QString& orgID) const
{
    return QDir(m_root).filePath(environment + QLatin1Char('/') + StorageNames::fileStem(orgID) + databaseSuffix);
}

QString ChunkQueueManager::quarantineFolder(const QString& environment) const
{
    return QDir(m_root).filePath(environment + QStringLiteral("/quarantine"));
}

void ChunkQueueManager::close()
{
    // Counted even with no queue open: an open still waiting for its key has not set m_active yet,
    // and this is what tells it that it was overtaken.
    ++m_generation;
    if (!m_active)
        return;
    // Cleared before the close, so damage met while closing cannot start a salvage for a queue
    // that is on its way out.
    m_active->setDamageHandler({});
    try {
        m_active->close();
    } catch (...) {
        // The connection is closed either way.
    }
    m_active.reset();
}

QCoro::Task<ChunkQueueManager::OpenOutcome> ChunkQueueManager::open(QString environment, QString orgID)
{
    close();
    // Read after close() has moved it. If the counter stood at 4, this open carries 5; a second
    // open during the key wait makes it 6, and the comparison after the wait fails.
    const std::uint64_t generation = m_generation;

    try {
        StorageNames::checkEnvironment(environment);
        if (m_root.isEmpty())
            throw StorageFolders::SetupError(QStringLiteral("no folder for application data"));
        StorageFolders::prepareExcludedFolder(QDir(m_root).filePath(environment));
    } catch (...) {
        throw OpenError(OpenError::Kind::directorySetupFailed, std::current_exception());
    }
    sweepQuarantine(environment);

    const QPointer<ChunkQueueManager> self(this);
    // A copy of the pointer in the coroutine's own frame keeps the store alive through the wait
    // even if the manager is destroyed meanwhile.
    const std::shared_ptr<CacheKeyProviding> keyStore = m_keyStore;
    QByteArray key;
    try {
        key = co_await keyStore->key(environment, orgID);
    } catch (...) {
        throw OpenError(OpenError::Kind::keyUnavailable, std::current_exception());
    }
    // The manager may be gone, so self is tested before any member is read. An overtaken open ends
    // here, before it touches the queue file or m_active, which belong to the later call.
    if (!self || self->m_generation != generation)
        throw OpenError(OpenError::Kind::openFailed, superseded());

    const QString path = queueFileURL(environment, orgID);
    std::exception_ptr firstError;
    try {
        // Taken before the engine reads the log: it drops everything past a
        // damaged frame and writes over it with the next commit.
        const std::unique_ptr<RepairedCopy> repaired = repairedCopy(path);
        // The order from here matters: chunks recovered from the copy must be in the queue before
        // reportMissing counts, or they would be reported as lost.
        m_active = std::make_shared<ChunkQueueDatabase>(path, key);
        if (repaired)
            recoverPastDamagedFrame(*repaired, path, orgID, key, *m_active);
        // A log cut short by a damaged frame opens without complaint, and
        // without the chunks committed after that frame.
        const std::optional<std::int64_t> lost = reportMissing(*m_active, orgID, 0);
        watchForDamage(*m_active, environment, orgID, key);
        co_return OpenOutcome{m_active, std::nullopt, lost};
    } catch (...) {
        firstError = std::current_exception();
    }

    const QFileInfo file(path);
    // A missing or empty file holds nothing to rescue, and an error of the surroundings says
    // nothing against the file. Either way the open fails and the path is left as it is.
    if (!file.exists() || file.size() < 1 || !setsFileAside(firstError))
        throw OpenError(OpenError::Kind::openFailed, firstError);
    const QString destination = quarantine(path, environment, orgID, firstError);
    try {
        m_active = std::make_shared<ChunkQueueDatabase>(path, key);
    } catch (...) {
        throw OpenError(OpenError::Kind::openFailed, std::current_exception());
    }
    // A file cut short or damaged past its first page opens no more, but
    // most of its rows can still be read.
    const std::optional<std::int64_t> estimate = salvage(destination, key, *m_active);
    const std::optional<std::int64_t> lost = reportMissing(*m_active, orgID, estimate);
    watchForDamage(*m_active, environment, orgID, key);
    co_return OpenOutcome{m_active, destination, lost};
}

QCoro::Task<void> ChunkQueueManager::removeAll(QString environment)
{
    close();
    if (!StorageNames::isEnvironment(environment) || m_root.isEmpty())
        co_return;
    co_await StorageFolders::removeEnvironment(QDir(m_root).filePath(environment), environment, databaseSuffix, m_keyStore);
}

} // namespace orvane
