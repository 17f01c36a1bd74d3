#include "OrvaneClient/Storage/OrgCacheManager.h"

#include "OrvaneClient/Storage/CacheKeyProviding.h"
#include "OrvaneClient/Storage/StorageFolders.h"
#include "OrvaneClient/Storage/StorageNames.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>

namespace orvane {

namespace {
const QString databaseSuffix = QStringLiteral(".db");
}

OrgCacheManager::OrgCacheManager(QString root, std::shared_ptr<CacheKeyProviding> keyStore)
    : m_root(std::move(root)),
      m_keyStore(std::move(keyStore))
{
}

OrgCacheManager::~OrgCacheManager()
{
    close();
}

QString OrgCacheManager::defaultRoot()
{
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return support.isEmpty() ? QString() : QDir(support).filePath(QStringLiteral("cache"));
}

QString OrgCacheManager::cacheFileURL(const QString& environment, const QString& orgID) const
{
    return QDir(m_root).filePath(environment + QLatin1Char('/') + StorageNames::fileStem(orgID) + databaseSuffix);
}

void OrgCacheManager::close()
{
    ++m_generation;
    if (!m_active)
        return;
    try {
        m_active->close();
    } catch (...) {
        // Closed either way.
    }
    m_active.reset();
}

QCoro::Task<std::shared_ptr<OrgCacheDatabase>> OrgCacheManager::open(QString environment, QString orgID)
{
    close();
    const std::uint64_t generation = m_generation;
    if (!StorageNames::isEnvironment(environment) || m_root.isEmpty())
        co_return std::shared_ptr<OrgCacheDatabase>();
    try {
        StorageFolders::prepareExcludedFolder(QDir(m_root).filePath(environment));
    } catch (...) {
        co_return std::shared_ptr<OrgCacheDatabase>();
    }

    const QPointer<OrgCacheManager> self(this);
    const std::shared_ptr<CacheKeyProviding> keyStore = m_keyStore;
    // False once this manager is gone or a newer open, close or wipe began.
    const auto current = [&] { return self && self->m_generation == generation; };
    const QString path = cacheFileURL(environment, orgID);

    // A file that will not open costs its content once: the second attempt
    // starts from a fresh file under a fresh key.
    for (int attempt = 1;; ++attempt) {
        QByteArray key;
        try {
            key = co_await keyStore->key(environment, orgID);
        } catch (...) {
            // A passing keyring problem must not cost the cache its file.
            co_return std::shared_ptr<OrgCacheDatabase>();
        }
        if (!current())
            co_return std::shared_ptr<OrgCacheDatabase>();
        try {
            m_active = std::make_shared<OrgCacheDatabase>(path, key);
            // A copy: QCoro 0.8 moves from an lvalue named in co_return.
            co_return std::shared_ptr<OrgCacheDatabase>(m_active);
        } catch (...) {
        }
        if (attempt == 2)
            co_return std::shared_ptr<OrgCacheDatabase>();

        // A rollback journal goes with the file: left behind, it would be
        // played into the fresh file as a hot journal.
        QFile::remove(path);
        StorageFolders::removeCompanions(path, {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")});
        try {
            co_await keyStore->deleteKey(environment, orgID);
        } catch (...) {
        }
    }
}

QCoro::Task<void> OrgCacheManager::removeAll(QString environment)
{
    close();
    if (!StorageNames::isEnvironment(environment) || m_root.isEmpty())
        co_return;
    co_await StorageFolders::removeEnvironment(QDir(m_root).filePath(environment), environment, databaseSuffix, m_keyStore);
}

} // namespace orvane
