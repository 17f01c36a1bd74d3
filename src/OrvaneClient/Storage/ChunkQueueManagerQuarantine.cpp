/*
 * Decides which open errors condemn a queue file, moves such a file into the environment's
 * quarantine folder and limits what gathers there. The file name carries the whole record: the
 * organisation's stem, the mark, the time in seconds and a unique part, which the sweep and the
 * cap read back without opening any file. The sweep runs by age over all organisations of an
 * environment, while the cap runs after each move and looks at one organisation.
 */
#include "OrvaneClient/Storage/ChunkQueueManagerFiles.h"

#include "OrvaneClient/Storage/SQLCipherConnectionError.h"
#include "OrvaneClient/Storage/StorageFolders.h"
#include "OrvaneClient/Storage/StorageNames.h"
#include "OrvanePlatform/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>

namespace orvane {

using namespace ChunkQueueFileNames;

bool ChunkQueueManager::setsFileAside(std::exception_ptr openError)
{
    try {
        std::rethrow_exception(openError);
    } catch (const SQLCipherConnectionError& error) {
        // The low byte is the primary SQLite code, so an extended code falls into its family: 266,
        // a read error, gives 10, SQLITE_IOERR, and the file stays. Codes not listed, such as
        // SQLITE_CORRUPT or SQLITE_NOTADB, speak against the file itself.
        switch (error.code() & 0xff) {
        case SQLITE_PERM:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_READONLY:
        case SQLITE_INTERRUPT:
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_CANTOPEN:
        case SQLITE_PROTOCOL:
        case SQLITE_MISUSE:
            return false;
        default:
            return true;
        }
    } catch (...) {
        // An error that did not come from the connection proves nothing about the file, so it
        // stays in place.
        return false;
    }
}

QString ChunkQueueManager::quarantine(const QString& file, const QString& environment, const QString& orgID,
                                      std::exception_ptr openError)
{
    return setAside(file, environment, orgID, std::move(openError), QStringLiteral("open failed"));
}

QString ChunkQueueManager::setAside(const QString& file, const QString& environment, const QString& orgID,
                                    std::exception_ptr openError, const QString& cause)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_now.now()).count();
    // For a stem of acme this gives acme__q1700000000__<UUID>.db. The UUID keeps two files set
    // aside within the same second apart.
    const QString name = StorageNames::fileStem(orgID) + quarantineMark + QString::number(seconds) + QStringLiteral("__") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + databaseSuffix;
    const QString folder = quarantineFolder(environment);
    const QString destination = QDir(folder).filePath(name);
    // The database moves first: if that fails, its side files have not been touched and still lie
    // beside it under matching names.
    if (!QDir().mkpath(folder) || !QFile::rename(file, destination))
        throw OpenError(OpenError::Kind::openFailed, openError);
    // SQLite finds a log by the database's name plus a suffix, so the side files take the new name
    // too; otherwise the salvage would miss commits that are only in the log, and the fresh queue
    // would find a foreign log at its path.
    for (const QString& suffix : sideFileSuffixes) {
        if (QFile::exists(file + suffix))
            QFile::rename(file + suffix, destination + suffix);
    }
    log(QStringLiteral("⚠ chunk queue quarantined: org=") + orgID + QStringLiteral(" file=") + name + QStringLiteral(" (") +
        cause + QStringLiteral(": ") + describeError(openError) +
        QStringLiteral(") — fresh queue starting; what can be read of it is copied over now"));
    capQuarantine(environment, orgID);
    return destination;
}

void ChunkQueueManager::sweepQuarantine(const QString& environment)
{
    const QString folder = quarantineFolder(environment);
    const auto now = m_now.now();
    for (const QString& name : StorageFolders::fileNames(folder)) {
        if (QFileInfo(name).suffix() != QLatin1String("db"))
            continue;
        const auto at = quarantineDate(name);
        // A name without a readable time has no age, so the sweep leaves it; the cap sorts it last
        // and can still remove it.
        if (!at)
            continue;
        // Wide arithmetic: a name may carry any number of seconds.
        constexpr __int128 nanosPerSecond = 1'000'000'000;
        // With the bound at 633,600 seconds, a file stamped 1,000,000 is kept at exactly 1,633,600
        // and discarded one nanosecond later. A stamp in the future gives a negative age and is
        // kept.
        const __int128 age = __int128(now.count()) - __int128(*at) * nanosPerSecond;
        if (age > __int128(salvageBound.count()) * nanosPerSecond)
            discardQuarantined(QDir(folder).filePath(name), QStringLiteral("past the salvage bound"));
    }
}

void ChunkQueueManager::capQuarantine(const QString& environment, const QString& orgID)
{
    const QString folder = quarantineFolder(environment);
    const QString prefix = StorageNames::fileStem(orgID) + quarantineMark;
    QStringList mine;
    for (const QString& name : StorageFolders::fileNames(folder)) {
        if (name.startsWith(prefix) && QFileInfo(name).suffix() == QLatin1String("db"))
            mine.append(name);
    }
    std::stable_sort(mine.begin(), mine.end(), &ChunkQueueManager::isNewerQuarantine);
    if (mine.size() >= 2) {
        log(QStringLiteral("⚠ org=") + orgID + QStringLiteral(" has ") + QString::number(mine.size()) +
            QStringLiteral(" quarantined queue files — the failure is repeating"));
    }
    // The list is newest first, so with a cap of 3 and five files, indexes 3 and 4, the two
    // oldest, go.
    for (qsizetype i = quarantineCap; i < mine.size(); ++i) {
        discardQuarantined(QDir(folder).filePath(mine[i]),
                           QStringLiteral("over the ") + QString::number(quarantineCap) + QStringLiteral("-per-org cap"));
    }
}

bool ChunkQueueManager::isNewerQuarantine(const QString& a, const QString& b)
{
    // A name without a time counts as the distant past.
    const auto ta = quarantineDate(a);
    const auto tb = quarantineDate(b);
    // Two names without a time must compare false both ways, since the sort needs a strict
    // ordering.
    if (!ta)
        return false;
    if (!tb)
        return true;
    return *ta > *tb;
}

void ChunkQueueManager::discardQuarantined(const QString& path, const QString& reason)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    // The side files go only once the database is gone; a file that cannot be removed keeps its
    // log.
    if (!file.remove()) {
        log(QStringLiteral("quarantine sweep could not remove ") + name + QStringLiteral(": ") + file.errorString());
        return;
    }
    StorageFolders::removeCompanions(path, sideFileSuffixes);
    log(QStringLiteral("quarantine discard: ") + name + QStringLiteral(" — ") + reason);
}

std::optional<std::int64_t> ChunkQueueManager::quarantineDate(const QString& fileName)
{
    const qsizetype mark = fileName.indexOf(quarantineMark);
    if (mark < 0)
        return std::nullopt;
    // In acme__q1700000000__X.db the mark is at 4, the digits start at 7 and the next double
    // underscore is at 17, which leaves 1700000000.
    const qsizetype from = mark + quarantineMark.size();
    const qsizetype end = fileName.indexOf(QStringLiteral("__"), from);
    if (end < 0)
        return std::nullopt;
    const QStringView digits = QStringView(fileName).mid(from, end - from);
    // Base 10 with an optional sign, nothing else: no spaces, no other bases.
    const QStringView body = digits.startsWith(u'+') || digits.startsWith(u'-') ? digits.mid(1) : digits;
    if (body.isEmpty() || !std::all_of(body.begin(), body.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    // The digits may still be too many for 64 bits; ok is then false and the name counts as having
    // no time.
    const qlonglong value = digits.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return std::int64_t(value);
}

} // namespace orvane
