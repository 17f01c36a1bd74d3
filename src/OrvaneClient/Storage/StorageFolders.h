#pragma once

#include "OrvanePlatform/OrvaneError.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

namespace orvane {

class CacheKeyProviding;

// File-system steps the two database managers share.
struct StorageFolders {
    class SetupError : public OrvaneError {
    public:
        explicit SetupError(QString message) : m_message(std::move(message)) {}
        QString description() const override { return m_message; }

    private:
        QString m_message;
    };

    // Makes the folder with its parents and marks it excluded from backups.
    // Linux has no per-file backup flag; the cache directory tag
    // (CACHEDIR.TAG, https://bford.info/cachedir/) is what tar, borg,
    // restic and Déjà Dup honour. Throws SetupError.
    static void prepareExcludedFolder(const QString& path);
    static bool isExcludedFromBackups(const QString& path);

    // The names of the entries directly in a folder; an unreadable folder
    // lists empty.
    static QStringList fileNames(const QString& folder);

    // Removes the companions of a database file that exist; failures ignored.
    static void removeCompanions(const QString& databasePath, const QStringList& suffixes);

    // Deletes the key of every org with a database (a file named
    // <org file stem><databaseSuffix>) in an environment's folder, then the
    // folder with all in it.
    static QCoro::Task<void> removeEnvironment(QString folder, QString environment, QString databaseSuffix,
                                               std::shared_ptr<CacheKeyProviding> keyStore);

    static const QString backupExclusionTag;
};

} // namespace orvane
