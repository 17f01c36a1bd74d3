#pragma once

#include "OrvaneClient/Storage/OrgCacheDatabase.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

namespace orvane {

class CacheKeyProviding;

// Decides where each organisation's cache file lives, opens it with the
// organisation's cache key, replaces it once when it cannot be read, and
// wipes an environment's caches at sign-out. The cache is disposable: every
// failure ends in "no cache", never in an error. Used from the main thread.
class OrgCacheManager : public QObject {
public:
    OrgCacheManager(QString root, std::shared_ptr<CacheKeyProviding> keyStore);
    ~OrgCacheManager() override;

    static QString defaultRoot();

    const QString& root() const { return m_root; }
    const std::shared_ptr<OrgCacheDatabase>& active() const { return m_active; }

    // The open database, or null when the cache cannot be used.
    QCoro::Task<std::shared_ptr<OrgCacheDatabase>> open(QString environment, QString orgID);
    void close();
    QCoro::Task<void> removeAll(QString environment);

    QString cacheFileURL(const QString& environment, const QString& orgID) const;

private:
    QString m_root;
    std::shared_ptr<CacheKeyProviding> m_keyStore;
    std::shared_ptr<OrgCacheDatabase> m_active;
    std::uint64_t m_generation = 0;
};

} // namespace orvane
