#include "OrvaneClient/Storage/SQLCipherConnection.h"

#include <sqlite3.h>

#include <utility>

namespace orvane {

namespace {

SQLCipherConnectionError engineError(sqlite3* db, int code)
{
    return {code, QString::fromUtf8(sqlite3_errmsg(db))};
}

// Once a statement exists, it is finalized on every path, or, when the
// connection keeps it, reset and cleared for its next run; the result of
// either is not ours to report, the failing call's is.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    bool kept = false;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement()
    {
        if (!kept) {
            sqlite3_finalize(stmt);
            return;
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

void prepare(sqlite3* db, const QString& sql, Statement& statement, QHash<QString, sqlite3_stmt*>* keep = nullptr,
             qsizetype keepAtMost = 0)
{
    // One that is running (a row mapper's own query of the same text) is
    // left to its run; this one is compiled for once.
    const auto found = keep ? keep->constFind(sql) : QHash<QString, sqlite3_stmt*>::const_iterator();
    if (keep && found != keep->cend()) {
        if (sqlite3_stmt_busy(*found) == 0) {
            statement.stmt = *found;
            statement.kept = true;
            return;
        }
    }
    const bool keeping = keep && found == keep->cend() && keep->size() < keepAtMost;
    const QByteArray text = sql.toUtf8();
    const int result =
        sqlite3_prepare_v3(db, text.constData(), -1, keeping ? SQLITE_PREPARE_PERSISTENT : 0, &statement.stmt, nullptr);
    if (result != SQLITE_OK || !statement.stmt)
        throw engineError(db, result);
    if (keeping) {
        keep->insert(sql, statement.stmt);
        statement.kept = true;
    }
}

void bind(sqlite3* db, sqlite3_stmt* stmt, const SQLCipherConnection::Bindings& bindings)
{
    int index = 1;
    for (const auto& binding : bindings) {
        const int result = std::visit(
            [&](const auto& v) -> int {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::monostate>) {
                    return sqlite3_bind_null(stmt, index);
                } else if constexpr (std::is_same_v<V, QString>) {
                    // Length -1: the text ends at its first zero byte.
                    const QByteArray utf8 = v.toUtf8();
                    return sqlite3_bind_text(stmt, index, utf8.constData(), -1, SQLITE_TRANSIENT);
                } else if constexpr (std::is_same_v<V, QByteArray>) {
                    // A zero-length blob, not NULL, for empty bytes.
                    if (v.isEmpty())
                        return sqlite3_bind_zeroblob(stmt, index, 0);
                    return sqlite3_bind_blob(stmt, index, v.constData(), int(v.size()), SQLITE_TRANSIENT);
                } else if constexpr (std::is_same_v<V, std::int64_t>) {
                    return sqlite3_bind_int64(stmt, index, v);
                } else {
                    return sqlite3_bind_double(stmt, index, v);
                }
            },
            binding.value);
        if (result != SQLITE_OK)
            throw engineError(db, result);
        ++index;
    }
}

void runStatement(sqlite3* db, const QString& sql, const SQLCipherConnection::Bindings& bindings,
                  QHash<QString, sqlite3_stmt*>* keep = nullptr, qsizetype keepAtMost = 0)
{
    Statement statement;
    prepare(db, sql, statement, keep, keepAtMost);
    bind(db, statement.stmt, bindings);
    const int result = sqlite3_step(statement.stmt);
    if (result != SQLITE_DONE)
        throw engineError(db, result);
}

// Hands every row to onRow, then resets the statement for its next run.
void stepRows(sqlite3* db, sqlite3_stmt* statement, const std::function<void(sqlite3_stmt*)>& onRow)
{
    for (;;) {
        const int result = sqlite3_step(statement);
        if (result == SQLITE_DONE)
            break;
        if (result != SQLITE_ROW)
            throw engineError(db, result);
        onRow(statement);
    }
    sqlite3_reset(statement);
}

// Steps a one-row statement during construction; anything but a row fails.
void stepForRow(sqlite3* db, const char* sql, std::int32_t* firstColumn)
{
    Statement statement;
    const int prepared = sqlite3_prepare_v2(db, sql, -1, &statement.stmt, nullptr);
    if (prepared != SQLITE_OK || !statement.stmt)
        throw engineError(db, prepared);
    const int result = sqlite3_step(statement.stmt);
    if (result != SQLITE_ROW)
        throw engineError(db, result);
    if (firstColumn)
        *firstColumn = sqlite3_column_int(statement.stmt, 0);
}

} // namespace

SQLCipherConnection::SQLCipherConnection(const QString& path, const QByteArray& key, const Migration& migrate, OpenMode mode)
{
    sqlite3* db = nullptr;
    const int flags = mode != OpenMode::readWriteCreate ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int opened = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (opened != SQLITE_OK) {
        if (!db)
            throw SQLCipherConnectionError(opened, QStringLiteral("sqlite3_open_v2 failed"));
        const SQLCipherConnectionError error = engineError(db, opened);
        sqlite3_close_v2(db);
        throw error;
    }
    if (!db)
        throw SQLCipherConnectionError(opened, QStringLiteral("sqlite3_open_v2 failed"));
    m_handle = db;

    try {
        // The blob-literal form makes SQLCipher take the bytes as the raw
        // 256-bit key instead of deriving one from a passphrase.
        QByteArray keyText = "x'" + key.toHex() + "'";
        const int keyed = sqlite3_key(db, keyText.constData(), int(keyText.size()));
        keyText.fill('\0');
        if (keyed != SQLITE_OK)
            throw engineError(db, keyed);
        if (mode == OpenMode::salvage) {
            // The engine refuses a file shorter than its header says unless
            // the schema is writable; then it reads the pages that are there.
            const int relaxed = sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
            if (relaxed != SQLITE_OK)
                throw engineError(db, relaxed);
        }
        // A wrong key or a file of another kind shows up here, as NOTADB.
        stepForRow(db, "SELECT count(*) FROM sqlite_master", nullptr);
        std::int32_t version = 0;
        stepForRow(db, "PRAGMA user_version", &version);
        migrate(*this, version);
    } catch (...) {
        m_handle = nullptr;
        closeHandle(db);
        throw;
    }
}

int SQLCipherConnection::closeHandle(sqlite3* db)
{
    sqlite3_finalize(std::exchange(m_pageCheck, nullptr));
    for (sqlite3_stmt* const statement : std::exchange(m_statements, {}))
        sqlite3_finalize(statement);
    return sqlite3_close_v2(db);
}

void SQLCipherConnection::readOnePageMore(sqlite3* db)
{
    if (!m_pageCheck) {
        const int prepared =
            sqlite3_prepare_v3(db, "SELECT count(*) FROM sqlite_master", -1, SQLITE_PREPARE_PERSISTENT, &m_pageCheck, nullptr);
        if (prepared != SQLITE_OK || !m_pageCheck)
            throw engineError(db, prepared);
    }
    const int result = sqlite3_step(m_pageCheck);
    sqlite3_reset(m_pageCheck);
    if (result != SQLITE_ROW)
        throw engineError(db, result);
}

SQLCipherConnection::~SQLCipherConnection()
{
    const std::lock_guard lock(m_queue);
    if (m_handle) {
        sqlite3* const db = m_handle;
        m_handle = nullptr;
        closeHandle(db);
    }
}

void SQLCipherConnection::inQueue(const std::function<void(sqlite3*)>& work)
{
    const std::lock_guard lock(m_queue);
    if (!m_handle)
        throw SQLCipherConnectionError::closed();
    work(m_handle);
}

void SQLCipherConnection::execute(const QString& sql, const Bindings& bindings)
{
    inQueue([&](sqlite3* db) { runStatement(db, sql, bindings, &m_statements, statementCacheSize); });
}

void SQLCipherConnection::queryRows(const QString& sql, const Bindings& bindings, const std::function<void(sqlite3_stmt*)>& onRow)
{
    inQueue([&](sqlite3* db) {
        Statement statement;
        prepare(db, sql, statement, &m_statements, statementCacheSize);
        bind(db, statement.stmt, bindings);
        // A page that fails its authentication reaches the statement as
        // zeros: the engine only marks the file as failed, for the pages read
        // after it. So a read holds its transaction open past its last row
        // and reads one page more, which then reports the failure instead of
        // the zeros passing for data.
        const bool ownTransaction = sqlite3_get_autocommit(db) != 0 && sqlite3_stmt_readonly(statement.stmt) != 0;
        if (ownTransaction)
            runStatement(db, QStringLiteral("BEGIN"), {}, &m_statements, statementCacheSize);
        try {
            stepRows(db, statement.stmt, onRow);
            readOnePageMore(db);
            if (ownTransaction)
                runStatement(db, QStringLiteral("COMMIT"), {}, &m_statements, statementCacheSize);
        } catch (...) {
            if (ownTransaction) {
                try {
                    runStatement(db, QStringLiteral("ROLLBACK"), {});
                } catch (...) {
                    // The read's own error is the one that matters.
                }
            }
            throw;
        }
    });
}

void SQLCipherConnection::queryEachRows(const QString& sql, const QList<Bindings>& sets,
                                        const std::function<void(qsizetype set, sqlite3_stmt*)>& onRow)
{
    // Meant for a batch inside the caller's transaction, where the page check
    // after the last run covers the pages every run read.
    inQueue([&](sqlite3* db) {
        Statement statement;
        prepare(db, sql, statement, &m_statements, statementCacheSize);
        for (qsizetype set = 0; set < sets.size(); ++set) {
            sqlite3_clear_bindings(statement.stmt);
            bind(db, statement.stmt, sets[set]);
            stepRows(db, statement.stmt, [&](sqlite3_stmt* s) { onRow(set, s); });
        }
        readOnePageMore(db);
    });
}

void SQLCipherConnection::transaction(const std::function<void()>& body)
{
    inQueue([&](sqlite3* db) {
        runStatement(db, QStringLiteral("BEGIN"), {}, &m_statements, statementCacheSize);
        try {
            body();
            runStatement(db, QStringLiteral("COMMIT"), {}, &m_statements, statementCacheSize);
        } catch (...) {
            try {
                runStatement(db, QStringLiteral("ROLLBACK"), {});
            } catch (...) {
                // The body's or the commit's error is the one that matters.
            }
            throw;
        }
    });
}

void SQLCipherConnection::setUserVersion(std::int32_t version)
{
    execute(QStringLiteral("PRAGMA user_version = ") + QString::number(version));
}

void SQLCipherConnection::close()
{
    const std::lock_guard lock(m_queue);
    if (!m_handle)
        return;
    sqlite3* const db = m_handle;
    m_handle = nullptr;
    const int result = closeHandle(db);
    if (result != SQLITE_OK)
        throw SQLCipherConnectionError(result, QStringLiteral("failed to close database"));
}

} // namespace orvane
