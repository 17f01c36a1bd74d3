/*
 * Updates, reads and deletes the rows of queued recordings, checks the queue against its ledger,
 * and shrinks the file once no chunk is left. The writers call settleOwed() first and then run
 * their SQL inside guarded(), which may run it a second time after damage was salvaged, so a body
 * must bear being repeated. The ledger hears of a deletion before the database does, and is synced
 * before the queue's log is.
 */
#include "OrvaneClient/Storage/ChunkQueueDatabaseRows.h"

#include "OrvaneClient/Storage/StoredTime.h"

#include <QFileInfo>

namespace orvane {

using Binding = SQLCipherConnection::Binding;
using namespace ChunkQueueRows;

// The notes are replaced along with the status: nullopt stores NULL and so erases notes written
// earlier. A caller changing the status alone has to pass the notes again.
void ChunkQueueDatabase::setStatus(const QString& recordingID, QueuedRecordingStatus status,
                                   const std::optional<QString>& userNotes, const QDateTime& now)
{
    settleOwed();
    guarded([&] {
        m_connection->execute(QStringLiteral("UPDATE queued_recordings SET status = ?, user_notes = ?, updated_at = ?\n"
                                             "WHERE recording_id = ?"),
                              {Binding::text(QueuedRecordingStatusText::rawValue(status)),
                               userNotes ? Binding::text(*userNotes) : Binding::null(), Binding::real(StoredTime::seconds(now)),
                               Binding::text(recordingID)});
    });
}

void ChunkQueueDatabase::setResumePending(const QString& recordingID, bool pending)
{
    settleOwed();
    guarded([&] {
        m_connection->execute(QStringLiteral("UPDATE queued_recordings SET resume_pending = ? WHERE recording_id = ?"),
                              {Binding::int64(pending ? 1 : 0), Binding::text(recordingID)});
    });
}

void ChunkQueueDatabase::setRecoverableUntil(const QString& recordingID, const QDateTime& until)
{
    settleOwed();
    guarded([&] {
        m_connection->execute(QStringLiteral("UPDATE queued_recordings SET recoverable_until = ? WHERE recording_id = ?"),
                              {Binding::real(StoredTime::seconds(until)), Binding::text(recordingID)});
    });
}

QList<QueuedRecordingRow> ChunkQueueDatabase::recordings()
{
    return guarded([&] {
        return m_connection->query(
            QStringLiteral("SELECT recording_id, status, user_notes, recoverable_until, created_at, resume_pending\n"
                           "FROM queued_recordings ORDER BY created_at"),
            {}, [](sqlite3_stmt* s) {
                const auto status = QueuedRecordingStatusText::fromRawValue(columnText(s, 1));
                // SQLITE_ERROR is in the damage class, so with a handler set an unknown status
                // goes through guarded()'s damage handling before the caller sees the error.
                if (!status)
                    throw SQLCipherConnectionError(SQLITE_ERROR, QStringLiteral("unknown queued_recordings.status value"));
                QueuedRecordingRow row;
                row.recordingID = columnText(s, 0);
                row.status = *status;
                if (sqlite3_column_type(s, 2) != SQLITE_NULL)
                    row.userNotes = columnText(s, 2);
                if (sqlite3_column_type(s, 3) != SQLITE_NULL)
                    row.recoverableUntil = StoredTime::fromSeconds(sqlite3_column_double(s, 3));
                row.createdAt = StoredTime::fromSeconds(sqlite3_column_double(s, 4));
                row.resumePending = sqlite3_column_int64(s, 5) != 0;
                return row;
            });
    });
}

void ChunkQueueDatabase::deleteRecording(const QString& recordingID)
{
    settleOwed();
    // Told first, so that a stop between the two steps leaves chunks the record does not expect,
    // which reconcilePending() takes in again. The other way round, deleted chunks would be
    // counted as lost.
    m_ledger->removingRecording(recordingID);
    guarded([&] {
        SQLCipherConnection& c = *m_connection;
        c.transaction([&] {
            c.execute(QStringLiteral("DELETE FROM queued_chunks WHERE recording_id = ?"), {Binding::text(recordingID)});
            c.execute(QStringLiteral("DELETE FROM queued_recordings WHERE recording_id = ?"), {Binding::text(recordingID)});
        });
    });
    // Not reached when the transaction throws: what is owed then stays noted.
    m_owed.forget(recordingID);
}

ChunkQueueDatabase::PendingLoss ChunkQueueDatabase::reconcilePending()
{
    // Both are read before reset(), which sets known and replaces the pending table.
    const bool known = m_ledger->known();
    const ChunkQueueLedger::Chunks expected = m_ledger->pending();
    ChunkQueueLedger::Chunks present;
    guarded([&] {
        // A repeated run must not add to what the failed one had gathered.
        present.clear();
        m_connection->query(QStringLiteral("SELECT recording_id, chunk_number FROM queued_chunks"), {}, [&](sqlite3_stmt* s) {
            present[columnText(s, 0)].insert(sqlite3_column_int64(s, 1));
            return 0;
        });
    });
    m_ledger->reset(present);
    if (!known)
        return {};
    const ChunkQueueLedger::Chunks lost = ChunkQueueLedger::missing(expected, present);
    // With chunks 1, 2 and 3 of rec-1 expected and 1 and 3 present, this gives one chunk lost, in
    // one recording, described as "rec-1 chunk 2".
    return {true, ChunkQueueLedger::count(lost), std::int64_t(lost.size()), ChunkQueueLedger::describe(lost)};
}

bool ChunkQueueDatabase::shrinkWhenEmpty()
{
    settleOwed();
    return guarded([&] { return shrinkEmpty(); });
}

bool ChunkQueueDatabase::shrinkEmpty()
{
    SQLCipherConnection& c = *m_connection;
    if (singleInteger(c, QStringLiteral("SELECT EXISTS (SELECT 1 FROM queued_chunks)"), {}) != 0)
        return false;
    // A live recording empties the queue at every ack; its few free pages
    // are taken again by the next chunk, and its log stays at the bounded
    // size it is reused at, since a log cut to nothing grows again with every
    // commit, and each growth costs the file system's own journal.
    const bool rebuild = singleInteger(c, QStringLiteral("PRAGMA freelist_count"), {}) > shrinkFreePages;
    const QFileInfo log(m_path + QStringLiteral("-wal"));
    const qint64 logBytes = log.exists() ? log.size() : 0;
    if (!rebuild && logBytes <= shrinkLogBytes)
        return false;
    // With no chunk left the rebuild copies a few pages of recording rows,
    // however large the backlog was.
    const std::unique_lock keeperHeldOff = m_keeper->holdOff();
    // The rebuild and the checkpoint bring the queue's log to the disk, so the record's lines have
    // to be there first.
    m_ledger->sync();
    if (rebuild)
        c.execute(QStringLiteral("VACUUM"));
    c.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, [](sqlite3_stmt*) { return 0; });
    return true;
}

} // namespace orvane
