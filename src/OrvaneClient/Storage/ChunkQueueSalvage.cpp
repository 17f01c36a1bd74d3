/*
 * Moves rows from a damaged queue file into a working one, recordings first and then chunks. For
 * each table, TableReader first gathers the rowids it can find and then fetches the rows one at a
 * time; copyTable inserts them in batches. Read errors on the damaged side are caught close to the
 * query that met them, so they cost rows and not the whole run, while errors on the working side
 * pass through to the caller. Only when both tables are copied are missing recording rows made
 * again from the chunks that refer to them.
 */
#include "OrvaneClient/Storage/ChunkQueueSalvage.h"

#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/QueuedChunk.h"
#include "OrvaneClient/Storage/SQLCipherConnection.h"

#include <QSet>
#include <QStringList>

#include <sqlite3.h>

#include <limits>
#include <memory>

namespace orvane {

namespace {

using Binding = SQLCipherConnection::Binding;
using Bindings = SQLCipherConnection::Bindings;

// The ends of SQLite's signed 64-bit rowid range: the walk starts at the floor, and the search for
// readable ground stops at the ceiling.
constexpr std::int64_t rowidFloor = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t rowidCeiling = std::numeric_limits<std::int64_t>::max();
// Rows copied per transaction of the working queue: a crash in the middle
// of a long salvage keeps what was committed.
constexpr int rowsPerCommit = 32;

struct Table {
    QString name;
    // One order serves the SELECT, the INSERT and, for chunks, the positions chunkOf reads, so a
    // change here must be made there too.
    QStringList columns;
    // The automatic index of the primary key, the one index whose name the
    // schema cannot lose.
    QString primaryKeyIndex;
};

// Copies a value in the storage class the row holds, not the one its column declares, so the
// insert binds the same kind of value that was read.
Binding columnValue(sqlite3_stmt* s, int column)
{
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER:
        return Binding::int64(sqlite3_column_int64(s, column));
    case SQLITE_FLOAT:
        return Binding::real(sqlite3_column_double(s, column));
    case SQLITE_TEXT: {
        // The text is fetched before its length, because fetching it may convert the value and the
        // byte count must be that of the converted form.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
        return Binding::text(QString::fromUtf8(text, sqlite3_column_bytes(s, column)));
    }
    case SQLITE_BLOB: {
        // SQLite returns a null pointer for a zero-length blob; it becomes an empty blob here, not
        // an SQL NULL.
        const void* data = sqlite3_column_blob(s, column);
        const int size = sqlite3_column_bytes(s, column);
        return Binding::blob(data && size > 0 ? QByteArray(static_cast<const char*>(data), size) : QByteArray());
    }
    default:
        return Binding::null();
    }
}

std::int64_t rowidColumn(sqlite3_stmt* s)
{
    return sqlite3_column_int64(s, 0);
}

// Reads one table of the damaged file row by row.
class TableReader {
public:
    TableReader(SQLCipherConnection& damaged, Table table) : m_damaged(damaged), m_table(std::move(table)) {}

    // Every rowid that can be found: by walking the table in rowid order,
    // skipping past unreadable pages, and by reading each index (an index
    // lives on pages of its own, so it often survives damage to the table).
    // Sets `known` to the table's true row count when some complete read
    // told it.
    QList<std::int64_t> rowids(std::optional<std::int64_t>& known)
    {
        QSet<std::int64_t> found;
        QList<std::int64_t> ordered;
        // The walk and each index report mostly the same rowids; the set keeps a row from being
        // copied and counted twice, and the list keeps the order of discovery.
        const auto add = [&](std::int64_t rowid) {
            if (!found.contains(rowid)) {
                found.insert(rowid);
                ordered.append(rowid);
            }
        };
        const bool walkedWhole = walk(add);
        // Only a walk without a gap tells the row count; after a gap the number found is just a
        // lower bound, so `known` stays unset unless an index supplies it.
        if (walkedWhole)
            known = qsizetype(ordered.size());
        for (const QString& index : indexes()) {
            std::int64_t seen = 0;
            try {
                // Index entries carry the rowid, so this reads the index's pages and leaves the
                // table's alone. INDEXED BY makes the statement fail when the index is gone or
                // cannot serve the query, instead of falling back to another path whose count
                // would be mistaken for this index's.
                m_damaged.query(QStringLiteral("SELECT rowid FROM ") + m_table.name + QStringLiteral(" INDEXED BY ") + index, {},
                                [&](sqlite3_stmt* s) {
                                    add(rowidColumn(s));
                                    ++seen;
                                    return 0;
                                });
                // Reached only when the index was read to its end. The larger count wins, as one
                // structure may have lost entries that another still has: 40 from the walk and 42
                // from an index give 42.
                known = std::max(known.value_or(0), seen);
            } catch (const SQLCipherConnectionError&) {
                // The rowids read before the damage count all the same.
            }
        }
        return ordered;
    }

    // None both for a row that is not there and for one that cannot be read: an index may name a
    // rowid whose table page is damaged, and the caller skips either case alike.
    std::optional<Bindings> row(std::int64_t rowid)
    {
        try {
            const auto rows = m_damaged.query(QStringLiteral("SELECT ") + m_table.columns.join(QStringLiteral(", ")) +
                                                  QStringLiteral(" FROM ") + m_table.name + QStringLiteral(" WHERE rowid = ?"),
                                              {Binding::int64(rowid)}, [&](sqlite3_stmt* s) {
                                                  Bindings values;
                                                  for (int i = 0; i < m_table.columns.size(); ++i)
                                                      values.append(columnValue(s, i));
                                                  return values;
                                              });
            if (rows.isEmpty())
                return std::nullopt;
            return rows.first();
        } catch (const SQLCipherConnectionError&) {
            return std::nullopt;
        }
    }

private:
    // The first rowid above `after`; none at the end; throws when the pages
    // on the way are unreadable.
    std::optional<std::int64_t> next(std::int64_t after)
    {
        // NOT INDEXED keeps the search on the table's own tree, so that a failure here means
        // damage to the table. The bound is exclusive, which lets the walk pass the last rowid it
        // saw.
        const auto rows = m_damaged.query(QStringLiteral("SELECT rowid FROM ") + m_table.name +
                                              QStringLiteral(" NOT INDEXED WHERE rowid > ? ORDER BY rowid LIMIT 1"),
                                          {Binding::int64(after)}, rowidColumn);
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first();
    }

    // Probes a bound by running the walk's own query from it. Finding no row above the bound still
    // counts as readable, since the end of the table was reached without an error.
    bool readable(std::int64_t after)
    {
        try {
            next(after);
            return true;
        } catch (const SQLCipherConnectionError&) {
            return false;
        }
    }

    // The smallest bound above `after` from which the walk reads again:
    // steps doubling from `after` until a bound reads, then halving back to
    // where the damage ends. None when nothing beyond can be read.
    std::optional<std::int64_t> resumeAfter(std::int64_t after)
    {
        // Throughout, `failing` is a bound whose query threw; the caller's own query has already
        // shown that for `after`. Say bounds from 110 up can be read and `after` is 100: the
        // probes 101, 103 and 107 fail and 115 reads. Halving then tries 111 (reads), 109 (fails)
        // and 110 (reads), and 110 is returned.
        std::int64_t failing = after;
        std::int64_t step = 1;
        std::int64_t reading = 0;
        for (;;) {
            // Compared by subtraction because `failing + step` could overflow; a step too long is
            // cut to the ceiling.
            reading = failing > rowidCeiling - step ? rowidCeiling : failing + step;
            if (readable(reading))
                break;
            // The ceiling was the last bound to try.
            if (reading == rowidCeiling)
                return std::nullopt;
            failing = reading;
            // Doubling also stops at the ceiling instead of overflowing.
            step = step > rowidCeiling / 2 ? rowidCeiling : step * 2;
        }
        while (reading - failing > 1) {
            // The gap is at most the last step taken, so the subtraction cannot overflow even when
            // `failing` is near the floor. The loop ends with the two bounds adjacent.
            const std::int64_t middle = failing + (reading - failing) / 2;
            if (readable(middle))
                reading = middle;
            else
                failing = middle;
        }
        return reading;
    }

    // True when the whole table was walked without damage.
    template <typename Add>
    bool walk(Add add)
    {
        bool whole = true;
        std::int64_t after = rowidFloor;
        for (;;) {
            std::optional<std::int64_t> rowid;
            try {
                rowid = next(after);
            } catch (const SQLCipherConnectionError&) {
                // One gap is enough to make the count unreliable, even if the rest of the walk
                // goes through.
                whole = false;
                const auto resume = resumeAfter(after);
                if (!resume)
                    return false;
                // The search has just read from this bound, so the walk goes on beyond the damage
                // instead of meeting the same error again.
                after = *resume;
                continue;
            }
            if (!rowid)
                return whole;
            add(*rowid);
            // No rowid can follow the ceiling, so the walk is complete.
            if (*rowid == rowidCeiling)
                return whole;
            after = *rowid;
        }
    }

    QStringList indexes()
    {
        // The primary key's index is listed without asking the schema table, so it is tried even
        // when the query below fails at once.
        QStringList names{m_table.primaryKeyIndex};
        try {
            for (const QString& name :
                 m_damaged.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?"),
                                 {Binding::text(m_table.name)}, [](sqlite3_stmt* s) {
                                     const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                                     return text ? QString::fromUtf8(text) : QString();
                                 })) {
                // The schema lists the primary key's index as well; the check keeps it from being
                // read twice.
                if (!name.isEmpty() && !names.contains(name))
                    names.append(name);
            }
        } catch (const SQLCipherConnectionError&) {
        }
        return names;
    }

    SQLCipherConnection& m_damaged;
    Table m_table;
};

QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

template <typename T>
T valueOr(const Binding& binding, T fallback)
{
    // A value of another type, SQL NULL included, gives the fallback, so a row with odd contents
    // still makes a chunk that the accept callback can judge.
    const T* value = std::get_if<T>(&binding.value);
    return value ? *value : fallback;
}

// A row of queued_chunks in the column order of its table.
QueuedChunk chunkOf(const Bindings& row)
{
    // Positions 0 to 5 are the recording, segment, chunk number, duration, MIME type and audio;
    // created_at and stranded are copied with the row but not shown to the callback.
    return {valueOr<QString>(row.value(0), {}),     valueOr<std::int64_t>(row.value(1), 0),
            valueOr<std::int64_t>(row.value(2), 0), valueOr<std::int64_t>(row.value(3), 0),
            valueOr<QString>(row.value(4), {}),     valueOr<QByteArray>(row.value(5), {})};
}

using AcceptRow = std::function<bool(const Bindings& row)>;

// Copies the readable rows of one table that `accept` (when given) lets
// through; returns how many were saved and, when known, how many the table
// held.
std::pair<std::int64_t, std::optional<std::int64_t>> copyTable(SQLCipherConnection& damaged, SQLCipherConnection& into,
                                                               const Table& table, const AcceptRow& accept = {})
{
    TableReader reader(damaged, table);
    std::optional<std::int64_t> known;
    // The rowids are gathered in full before the first insert, so `known` is settled whatever
    // happens to the single rows later.
    const QList<std::int64_t> rowids = reader.rowids(known);
    const QString insert = QStringLiteral("INSERT OR REPLACE INTO ") + table.name + QStringLiteral(" (") +
                           table.columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                           placeholders(table.columns.size()) + QLatin1Char(')');
    std::int64_t saved = 0;
    // With 70 rowids the transactions cover positions 0–31, 32–63 and 64–69. Rows that cannot be
    // read or are refused still take up a place, so a batch may insert fewer than 32.
    for (qsizetype from = 0; from < rowids.size(); from += rowsPerCommit) {
        into.transaction([&] {
            for (qsizetype i = from; i < std::min(rowids.size(), from + rowsPerCommit); ++i) {
                if (const auto values = reader.row(rowids[i]); values && (!accept || accept(*values))) {
                    // An error here is the working queue's and is not caught, which ends the
                    // salvage; batches committed before it remain.
                    into.execute(insert, *values);
                    ++saved;
                }
            }
        });
    }
    return {saved, known};
}

} // namespace

std::optional<ChunkQueueSalvage::Report> ChunkQueueSalvage::copy(const QString& damagedFile, const QByteArray& key,
                                                                 ChunkQueueDatabase& into, const AcceptChunk& accept)
{
    std::int32_t version = 0;
    std::unique_ptr<SQLCipherConnection> damaged;
    try {
        // The callback passes out the file's schema version, which decides below whether and how
        // the tables are read.
        damaged = std::make_unique<SQLCipherConnection>(
            damagedFile, key, [&](SQLCipherConnection&, std::int32_t userVersion) { version = userVersion; },
            SQLCipherConnection::OpenMode::salvage);
    } catch (const SQLCipherConnectionError&) {
        return std::nullopt;
    }
    // A newer build's layout is its own to read.
    if (version < 1 || version > ChunkQueueDatabase::schemaVersion)
        return std::nullopt;

    QStringList recordingColumns{QStringLiteral("recording_id"),      QStringLiteral("status"),     QStringLiteral("user_notes"),
                                 QStringLiteral("recoverable_until"), QStringLiteral("created_at"), QStringLiteral("updated_at")};
    // Version 1 files lack this column. Naming it for them would make every row's SELECT fail, and
    // since row() turns that into none, no recording would be copied.
    if (version >= 2)
        recordingColumns.append(QStringLiteral("resume_pending"));
    const Table recordings{QStringLiteral("queued_recordings"), recordingColumns,
                           QStringLiteral("sqlite_autoindex_queued_recordings_1")};
    const Table chunks{QStringLiteral("queued_chunks"),
                       {QStringLiteral("recording_id"), QStringLiteral("segment_number"), QStringLiteral("chunk_number"),
                        QStringLiteral("duration_ms"), QStringLiteral("mime_type"), QStringLiteral("audio"),
                        QStringLiteral("created_at"), QStringLiteral("stranded")},
                       QStringLiteral("sqlite_autoindex_queued_chunks_1")};

    SQLCipherConnection& fresh = into.connection();
    Report report;
    report.recordingsSaved = copyTable(*damaged, fresh, recordings).first;
    AcceptRow acceptRow;
    // Without a callback acceptRow stays empty, and copyTable takes every readable row without
    // building a QueuedChunk. Capturing by reference is fine because acceptRow does not outlive
    // this call.
    if (accept)
        acceptRow = [&accept](const Bindings& row) { return accept(chunkOf(row)); };
    const auto [chunksSaved, chunksHeld] = copyTable(*damaged, fresh, chunks, acceptRow);
    report.chunksSaved = chunksSaved;
    // Refused chunks count as lost too: 10 held and 7 saved give 3, whatever the reason. The floor
    // of 0 covers a count taken from an index that had fewer entries than the rows saved.
    if (chunksHeld)
        report.chunksLost = std::max<std::int64_t>(0, *chunksHeld - chunksSaved);

    // Counting comes before inserting, since afterwards no orphan is left to count; one
    // transaction keeps both on the same state. Chunks created at 100 and 250 give a recording
    // created at 100 and updated at 250, and the columns not named take their defaults.
    fresh.transaction([&] {
        const auto orphans = fresh.query(QStringLiteral("SELECT COUNT(DISTINCT recording_id) FROM queued_chunks\n"
                                                        "WHERE recording_id NOT IN (SELECT recording_id FROM queued_recordings)"),
                                         {}, [](sqlite3_stmt* s) { return std::int64_t(sqlite3_column_int64(s, 0)); });
        report.recordingsRebuilt = orphans.value(0);
        if (report.recordingsRebuilt > 0) {
            fresh.execute(QStringLiteral("INSERT INTO queued_recordings (recording_id, status, created_at, updated_at)\n"
                                         "SELECT recording_id, 'active', MIN(created_at), MAX(created_at) FROM queued_chunks\n"
                                         "WHERE recording_id NOT IN (SELECT recording_id FROM queued_recordings)\n"
                                         "GROUP BY recording_id"));
        }
    });
    // All rows are copied by now, so an error on closing the damaged file must not cost the caller
    // the report.
    try {
        damaged->close();
    } catch (const SQLCipherConnectionError&) {
    }
    return report;
}

} // namespace orvane
