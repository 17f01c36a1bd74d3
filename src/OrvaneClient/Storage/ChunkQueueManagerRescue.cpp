/*
 * Gets chunks out of damaged queue files and accounts for what stays lost. A log with a damaged
 * frame is rebuilt in a temporary copy, and the chunks found there enter the live queue only if
 * they match the digests in its record. A file that is damaged as a whole is set aside and its
 * readable rows are copied into a fresh queue, at open or, through the damage handler, while in
 * use. After either route reportMissing compares the queue with its record, so it has to run once
 * the copying is done.
 */
#include "OrvaneClient/Storage/ChunkQueueManagerFiles.h"

#include "OrvaneClient/Storage/ChunkQueueSalvage.h"
#include "OrvaneClient/Storage/QueuedChunk.h"
#include "OrvaneClient/Storage/SQLCipherConnectionError.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QThread>

#include <sqlite3.h>

namespace orvane {

std::unique_ptr<ChunkQueueManager::RepairedCopy> ChunkQueueManager::repairedCopy(const QString& path)
{
    // Without the record's digests no chunk read from the copy could be
    // trusted; a log without a damaged frame needs no copy.
    if (!QFile::exists(ChunkQueueDatabase::ledgerPath(path)))
        return nullptr;
    QFile logFile(path + QStringLiteral("-wal"));
    if (!logFile.open(QIODevice::ReadOnly))
        return nullptr;
    // The whole log is read into memory and rebuilt there; the live file is opened for reading
    // only and keeps its damaged frame.
    const std::optional<ChunkQueueWalRepair::Rebuilt> rebuilt = ChunkQueueWalRepair::rebuild(logFile.readAll());
    logFile.close();
    if (!rebuilt)
        return nullptr;

    auto copy = std::make_unique<RepairedCopy>(path + QStringLiteral(".repair-XXXXXX"));
    copy->file = copy->folder.filePath(QStringLiteral("queue.db"));
    copy->report = rebuilt->report;
    // The log must be named after the copied database, or SQLite would open queue.db without it
    // and miss the later commits.
    QSaveFile rebuiltLog(copy->file + QStringLiteral("-wal"));
    // Each step runs only if the one before it succeeded, and a short write counts as a failure.
    // No half-made copy is returned: on failure the pointer goes out of scope, and the temporary
    // folder with it.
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
    // Called for each chunk the copy yields; true lets it into the queue. A chunk already held is
    // turned down without being counted, so refused covers just those whose record is absent,
    // empty or different.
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
        // The digest covers the audio as well as its duration and type, under the chunk's
        // recording and number. A chunk misread from a rebuilt log therefore fails to match even
        // if its row looks well formed.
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
        // Failures from here are logged and not passed on: the live queue is already open and
        // usable, and open() goes on to report what it lacks.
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
    // The handler is tied to this opening: close() moves the number and makes the handler stale.
    // salvageDamaged does not move it, so the check still holds for the same queue object after it
    // has been reopened on a fresh file.
    const std::uint64_t generation = m_generation;
    // Everything is captured by value because the handler outlives this call and the references
    // passed to it. It returns true only when a fresh queue has taken the damaged one's place.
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
        // The connection closes before the file moves, so nothing is written through it into the
        // file once it lies in quarantine. The queue object itself is kept and reopened below, so
        // callers that hold m_active's pointer go on with the same object.
        queue.close();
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
        // The damaged file has left this path, so the reopen starts a new one there. If that
        // fails, the rows stay in the quarantined file and no signal is sent.
        queue.reopen(path, key);
    } catch (const SQLCipherConnectionError& fresh) {
        log(QStringLiteral("✗ chunk queue: no fresh queue after setting the damaged one aside: %1").arg(fresh.description()));
        return false;
    }
    // The salvage is an argument, so it finishes before reportMissing begins. The other way round,
    // every chunk about to be copied would count as missing.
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
    // Without a record the comparison can say nothing, so the caller's estimate stands, which may
    // itself be none.
    if (!loss.known)
        return estimate;
    if (loss.chunks > 0) {
        log(QStringLiteral("⚠ durability degraded: org=%1 — %2 pending chunk(s) of %3 recording(s) could not be read back: %4")
                .arg(orgID, QString::number(loss.chunks), QString::number(loss.recordings), loss.ranges));
    }
    // A known count replaces the estimate even when it is 0: with an estimate of 5 and nothing
    // missing from the record, the result is 0.
    return loss.chunks;
}

std::optional<std::int64_t> ChunkQueueManager::salvage(const QString& quarantinedFile, const QByteArray& key,
                                                       ChunkQueueDatabase& into)
{
    const QString name = QFileInfo(quarantinedFile).fileName();
    std::optional<ChunkQueueSalvage::Report> report;
    try {
        // No accept filter here, unlike the copy of a rebuilt log: rows are not checked against
        // the record's digests at this point.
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
    // The 0 serves the log text alone. An unknown count is returned as none, so the caller does
    // not take it for no loss.
    const std::int64_t lost = report->chunksLost.value_or(0);
    const QString lostText =
        report->chunksLost ? QStringLiteral("lost %1 chunk(s)").arg(lost) : QStringLiteral("lost an unknown number of chunk(s)");
    // The arguments go in with a single call, so a percent sign and digit inside the file name is
    // not taken for a further placeholder.
    QString line =
        QStringLiteral("%1salvaged %2 into the fresh queue — saved %3 chunk(s) of %4 recording(s), %5")
            .arg(lost > 0 || !report->chunksLost ? QStringLiteral("⚠ durability degraded: ") : QStringLiteral("chunk queue: "),
                 name, QString::number(report->chunksSaved), QString::number(report->recordingsSaved), lostText);
    if (report->recordingsRebuilt > 0)
        line += QStringLiteral("; %1 recording row(s) rebuilt from their chunks").arg(report->recordingsRebuilt);
    log(line);
    return report->chunksLost;
}

} // namespace orvane
