/*
 * Creates folders that backup tools skip, lists and tidies the files around a database, and wipes
 * an environment's folder together with its keys. Marking a folder and checking the mark share one
 * signature, which must be the first bytes of the tag file. Removing an environment reads the
 * organisation ids back out of the file names, so the keys have to go before the folder does.
 */
#include "OrvaneClient/Storage/StorageFolders.h"

#include "OrvaneClient/Storage/CacheKeyProviding.h"
#include "OrvaneClient/Storage/StorageNames.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace orvane {

namespace {
const QByteArray tagSignature = QByteArrayLiteral("Signature: 8a477f597d28d172789f06886806bc55");
}

const QString StorageFolders::backupExclusionTag = QStringLiteral("CACHEDIR.TAG");

void StorageFolders::prepareExcludedFolder(const QString& path)
{
    if (path.isEmpty() || !QDir().mkpath(path))
        throw SetupError(QStringLiteral("could not create folder ") + path);
    // A valid tag is left alone, so repeated calls write nothing; one that starts with other bytes
    // is replaced.
    if (isExcludedFromBackups(path))
        return;
    QSaveFile tag(QDir(path).filePath(backupExclusionTag));
    if (!tag.open(QIODevice::WriteOnly))
        throw SetupError(QStringLiteral("could not mark folder ") + path + QStringLiteral(": ") + tag.errorString());
    // The result of write needs no check: QSaveFile remembers a failed write and makes commit
    // return false.
    tag.write(tagSignature + "\n# This file is a cache directory tag created by Orvane.\n");
    if (!tag.commit())
        throw SetupError(QStringLiteral("could not mark folder ") + path + QStringLiteral(": ") + tag.errorString());
}

bool StorageFolders::isExcludedFromBackups(const QString& path)
{
    QFile tag(QDir(path).filePath(backupExclusionTag));
    if (!tag.open(QIODevice::ReadOnly))
        return false;
    return tag.read(tagSignature.size()) == tagSignature;
}

QStringList StorageFolders::fileNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

void StorageFolders::removeCompanions(const QString& databasePath, const QStringList& suffixes)
{
    for (const QString& suffix : suffixes) {
        if (QFile::exists(databasePath + suffix))
            QFile::remove(databasePath + suffix);
    }
}

QCoro::Task<void> StorageFolders::removeEnvironment(QString folder, QString environment, QString databaseSuffix,
                                                    std::shared_ptr<CacheKeyProviding> keyStore)
{
    for (const QString& name : fileNames(folder)) {
        if (!name.endsWith(databaseSuffix))
            continue;
        // With the suffix ".db", "org_42.db" gives "org_42". A quarantine name has "__" in it,
        // which no encoded id has, so it yields none and is skipped.
        const auto orgID = StorageNames::orgID(name.chopped(databaseSuffix.size()));
        if (!orgID)
            continue;
        try {
            co_await keyStore->deleteKey(environment, *orgID);
        } catch (...) {
            // A key left behind keys nothing once its file is gone.
        }
    }
    QDir(folder).removeRecursively();
}

} // namespace orvane
