#include "OrvaneClient/Storage/ChunkQueueManager.h"

#include "OrvaneClient/Storage/CacheKeyProviding.h"
#include "OrvaneClient/Storage/ChunkQueueSalvage.h"
#include "OrvaneClient/Storage/ChunkQueueWalRepair.h"
#include "OrvaneClient/Storage/QueuedChunk.h"
#include "OrvaneClient/Storage/SQLCipherConnectionError.h"
#include "OrvaneClient/Storage/StorageFolders.h"
#include "OrvaneClient/Storage/StorageNames.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/Clock.h"
#include "OrvanePlatform/OrvaneError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>

namespace orvane {

namespace {
const QString quarantineMark = QStringLiteral("__q");
const QString databaseSuffix = QStringLiteral(".db");

std::exception_ptr superseded()
{
    return std::make_exception_ptr(CancelledError());
}
} // namespace

struct ChunkQueueManager::RepairedCopy {
    QTemporaryDir folder;
    QString file;
    ChunkQueueWalRepair::Report report;

    explicit RepairedCopy(const QString& folderTemplate) : folder(folderTemplate) {}
};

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
    ++m_generation;
    if (!m_active)
        return;
    m_active->setDamageHandler({});
    try {
        m_active->connection().close();
    } catch (...) {
        // The connection is closed either way.
    }
    m_active.reset();
}

QCoro::Task<ChunkQueueManager::OpenOutcome> ChunkQueueManager::open(QString environment, QString orgID)
{
    close();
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
    const std::shared_ptr<CacheKeyProviding> keyStore = m_keyStore;
    QByteArray key;
    try {
        key = co_await keyStore->key(environment, orgID);
    } catch (...) {
        throw OpenError(OpenError::Kind::keyUnavailable, std::current_exception());
    }
    if (!self || self->m_generation != generation)
        throw OpenError(OpenError::Kind::openFailed, superseded());

    const QString path = queueFileURL(environment, orgID);
    std::exception_ptr firstError;
    try {
        // Taken before the engine reads the log: it drops everything past a
        // damaged frame and writes over it with the next commit.
        const std::unique_ptr<RepairedCopy> repaired = repairedCopy(path);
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

std::unique_ptr<ChunkQueueManager::RepairedCopy> ChunkQueueManager::repairedCopy(const QString& path)
{
    // Without the record's digests no chunk read from the copy could be
    // trusted; a log without a damaged frame needs no copy.
    if (!QFile::exists(ChunkQueueDatabase::ledgerPath(path)))
        return nullptr;
    QFile logFile(path + QStringLiteral("-wal"));
    if (!logFile.open(QIODevice::ReadOnly))
        return nullptr;
    const std::optional<ChunkQueueWalRepair::Rebuilt> rebuilt = ChunkQueueWalRepair::rebuild(logFile.readAll());
    logFile.close();
    if (!rebuilt)
        return nullptr;

    auto copy = std::make_unique<RepairedCopy>(path + QStringLiteral(".repair-XXXXXX"));
    copy->file = copy->folder.filePath(QStringLiteral("queue.db"));
    copy->report = rebuilt->report;
    QSaveFile rebuiltLog(copy->file + QStringLiteral("-wal"));
    if (!copy->folder.isValid() || !QFile::copy(path, copy->file) || !rebuiltLog.open(QIODevice::WriteOnly) ||
        rebuiltLog.write(rebuilt->log) != rebuilt->log.size() || !rebuiltLog.commit()) {
        log(QStringLiteral("⚠ chunk queue: the log of %1 has a damaged frame, but no copy could be made to read the commits "
                           "after it")
                .arg(QFileInfo(path).fileName()));
        return nullptr;
    }
    return copy;
}

void ChunkQueueManager::recoverPastDamagedFrame(const RepairedCopy& copy, const QString& path, const QString& orgID,
                                                const QByteArray& key, ChunkQueueDatabase& queue)
{
    // Read before the comparison with the queue starts the record again.
    const ChunkQueueLedger expected(ChunkQueueDatabase::ledgerPath(path));
    SQLCipherConnection& live = queue.connection();
    std::int64_t refused = 0;
    const auto accept = [&](const QueuedChunk& chunk) {
        // A chunk the queue holds already, at whatever segment, stays as it is.
        const bool held =
            !live.query(QStringLiteral("SELECT 1 FROM queued_chunks WHERE recording_id = ? AND chunk_number = ? LIMIT 1"),
                        {SQLCipherConnection::Binding::text(chunk.recordingID),
                         SQLCipherConnection::Binding::int64(chunk.chunkNumber)},
                        [](sqlite3_stmt*) { return 0; })
                 .isEmpty();
        if (held)
            return false;
        const std::optional<QByteArray> digest = expected.digest(chunk.recordingID, chunk.chunkNumber);
        if (!digest || digest->isEmpty() ||
            *digest !=
                ChunkQueueLedger::digest(chunk.recordingID, chunk.chunkNumber, chunk.durationMs, chunk.mimeType, chunk.audio)) {
            ++refused;
            return false;
        }
        return true;
    };
    std::optional<ChunkQueueSalvage::Report> report;
    try {
        report = ChunkQueueSalvage::copy(copy.file, key, queue, accept);
    } catch (const SQLCipherConnectionError& error) {
        log(QStringLiteral("⚠ chunk queue: could not copy the commits after a damaged log frame into the queue of org=%1: %2")
                .arg(orgID, error.description()));
        return;
    }
    if (!report) {
        log(QStringLiteral("⚠ chunk queue: the log of org=%1 was rebuilt past a damaged frame, but the copy does not open")
                .arg(orgID));
        return;
    }
    log(QStringLiteral("chunk queue: org=%1 — the log had a damaged frame; %2 frame(s) of its transaction left out, %3 "
                       "frame(s) of %4 later commit(s) read from a copy: %5 chunk(s) recovered, %6 refused for not "
                       "matching their record")
            .arg(orgID, QString::number(copy.report.framesLeftOut), QString::number(copy.report.framesAfter),
                 QString::number(copy.report.transactionsAfter), QString::number(report->chunksSaved), QString::number(refused)));
}

void ChunkQueueManager::watchForDamage(ChunkQueueDatabase& queue, const QString& environment, const QString& orgID,
                                       const QByteArray& key)
{
    QThread* const home = thread();
    const QPointer<ChunkQueueManager> self(this);
    const std::uint64_t generation = m_generation;
    queue.setDamageHandler(
        [home, self, generation, environment, orgID, key](ChunkQueueDatabase& damaged, const SQLCipherConnectionError& error) {
            // Files move only on the manager's own thread, and only while this
            // queue is still the open one.
            if (QThread::currentThread() != home || !self || self->m_generation != generation || self->m_active.get() != &damaged)
                return false;
            return self->salvageDamaged(damaged, environment, orgID, key, error);
        });
}

bool ChunkQueueManager::salvageDamaged(ChunkQueueDatabase& queue, const QString& environment, const QString& orgID,
                                       const QByteArray& key, const SQLCipherConnectionError& error)
{
    const QString path = queueFileURL(environment, orgID);
    try {
        queue.connection().close();
    } catch (const SQLCipherConnectionError&) {
        // Closed either way.
    }
    QString destination;
    try {
        destination = setAside(path, environment, orgID, std::make_exception_ptr(error), QStringLiteral("damaged"));
    } catch (const OpenError&) {
        // It could not be moved: go on with the damaged file rather than none.
        try {
            queue.reopen(path, key);
        } catch (const SQLCipherConnectionError&) {
        }
        return false;
    }
    try {
        queue.reopen(path, key);
    } catch (const SQLCipherConnectionError& fresh) {
        log(QStringLiteral("✗ chunk queue: no fresh queue after setting the damaged one aside: %1").arg(fresh.description()));
        return false;
    }
    const std::optional<std::int64_t> lost = reportMissing(queue, orgID, salvage(destination, key, queue));
    Q_EMIT damagedInUse(ChunkQueueDegradation::damagedInUse(QFileInfo(destination).fileName(), lost));
    return true;
}

std::optional<std::int64_t> ChunkQueueManager::reportMissing(ChunkQueueDatabase& queue, const QString& orgID,
                                                             std::optional<std::int64_t> estimate)
{
    ChunkQueueDatabase::PendingLoss loss;
    try {
        loss = queue.reconcilePending();
    } catch (const SQLCipherConnectionError& error) {
        log(QStringLiteral("⚠ chunk queue: could not compare the queue with its record of pending chunks: ") +
            error.description());
        return estimate;
    }
    if (!loss.known)
        return estimate;
    if (loss.chunks > 0) {
        log(QStringLiteral("⚠ durability degraded: org=%1 — %2 pending chunk(s) of %3 recording(s) could not be read back: %4")
                .arg(orgID, QString::number(loss.chunks), QString::number(loss.recordings), loss.ranges));
    }
    return loss.chunks;
}

std::optional<std::int64_t> ChunkQueueManager::salvage(const QString& quarantinedFile, const QByteArray& key,
                                                       ChunkQueueDatabase& into)
{
    const QString name = QFileInfo(quarantinedFile).fileName();
    std::optional<ChunkQueueSalvage::Report> report;
    try {
        report = ChunkQueueSalvage::copy(quarantinedFile, key, into);
    } catch (const SQLCipherConnectionError& error) {
        log(QStringLiteral("⚠ durability degraded: could not salvage %1 into the fresh queue: %2")
                .arg(name, error.description()));
        return std::nullopt;
    }
    if (!report) {
        log(QStringLiteral("⚠ durability degraded: %1 does not open at all — nothing could be salvaged from it").arg(name));
        return std::nullopt;
    }
    const std::int64_t lost = report->chunksLost.value_or(0);
    const QString lostText =
        report->chunksLost ? QStringLiteral("lost %1 chunk(s)").arg(lost) : QStringLiteral("lost an unknown number of chunk(s)");
    QString line =
        QStringLiteral("%1salvaged %2 into the fresh queue — saved %3 chunk(s) of %4 recording(s), %5")
            .arg(lost > 0 || !report->chunksLost ? QStringLiteral("⚠ durability degraded: ") : QStringLiteral("chunk queue: "),
                 name, QString::number(report->chunksSaved), QString::number(report->recordingsSaved), lostText);
    if (report->recordingsRebuilt > 0)
        line += QStringLiteral("; %1 recording row(s) rebuilt from their chunks").arg(report->recordingsRebuilt);
    log(line);
    return report->chunksLost;
}

bool ChunkQueueManager::setsFileAside(std::exception_ptr openError)
{
    try {
        std::rethrow_exception(openError);
    } catch (const SQLCipherConnectionError& error) {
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
    const QString name = StorageNames::fileStem(orgID) + quarantineMark + QString::number(seconds) + QStringLiteral("__") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + databaseSuffix;
    const QString folder = quarantineFolder(environment);
    const QString destination = QDir(folder).filePath(name);
    if (!QDir().mkpath(folder) || !QFile::rename(file, destination))
        throw OpenError(OpenError::Kind::openFailed, openError);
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
        if (!at)
            continue;
        // Wide arithmetic: a name may carry any number of seconds.
        constexpr __int128 nanosPerSecond = 1'000'000'000;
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
    const qlonglong value = digits.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return std::int64_t(value);
}

QCoro::Task<void> ChunkQueueManager::removeAll(QString environment)
{
    close();
    if (!StorageNames::isEnvironment(environment) || m_root.isEmpty())
        co_return;
    co_await StorageFolders::removeEnvironment(QDir(m_root).filePath(environment), environment, databaseSuffix, m_keyStore);
}

} // namespace orvane
