#pragma once

#include "OrvaneClient/Storage/SQLCipherConnectionError.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace orvane {

// One open, keyed and verified SQLCipher file. Every call is serialised by a
// lock that belongs to the connection and runs on the calling thread; a call
// made while the same thread holds it (a transaction body, a row mapper, a
// migration) runs inline, so nested calls never wait for themselves. Callers
// on other threads block until the work before theirs has run. Running on
// the caller's thread spares every call two thread switches, which under
// load cost more than the statement. Throws SQLCipherConnectionError for
// every failure.
class SQLCipherConnection {
public:
    // One value bound to one statement parameter.
    struct Binding {
        std::variant<std::monostate, QString, QByteArray, std::int64_t, double> value;

        static Binding text(QString v) { return {std::move(v)}; }
        static Binding blob(QByteArray v) { return {std::move(v)}; }
        static Binding int64(std::int64_t v) { return {v}; }
        static Binding real(double v) { return {v}; }
        static Binding null() { return {}; }
    };
    using Bindings = QList<Binding>;

    using Migration = std::function<void(SQLCipherConnection&, std::int32_t userVersion)>;

    enum class OpenMode {
        // Creates the file when it is missing.
        readWriteCreate,
        // Only an existing file, read past its damage: a file cut short is
        // read up to where it ends instead of being refused as malformed.
        // For copying what is left out of a damaged file, never for writing.
        salvage,
        // Only an existing file, read and written as it is: a helper's second
        // connection, which must not create a file that was moved away.
        existing,
    };

    // Opens (creating when missing), keys with the raw 32 bytes, proves the
    // key, reads user_version and hands it to migrate. Leaves no open handle
    // behind when any of that fails.
    SQLCipherConnection(const QString& path, const QByteArray& key, const Migration& migrate,
                        OpenMode mode = OpenMode::readWriteCreate);
    ~SQLCipherConnection();
    SQLCipherConnection(const SQLCipherConnection&) = delete;
    SQLCipherConnection& operator=(const SQLCipherConnection&) = delete;

    void execute(const QString& sql, const Bindings& bindings = {});

    template <typename Map>
    auto query(const QString& sql, const Bindings& bindings, Map map) -> QList<std::invoke_result_t<Map&, sqlite3_stmt*>>
    {
        QList<std::invoke_result_t<Map&, sqlite3_stmt*>> rows;
        queryRows(sql, bindings, [&](sqlite3_stmt* statement) { rows.append(map(statement)); });
        return rows;
    }

    // One statement run once for each set of bindings, prepared once: the
    // rows of each run, in the order of the sets.
    template <typename Map>
    auto queryEach(const QString& sql, const QList<Bindings>& sets, Map map)
        -> QList<QList<std::invoke_result_t<Map&, sqlite3_stmt*>>>
    {
        QList<QList<std::invoke_result_t<Map&, sqlite3_stmt*>>> rows(sets.size());
        queryEachRows(sql, sets, [&](qsizetype set, sqlite3_stmt* statement) { rows[set].append(map(statement)); });
        return rows;
    }

    void transaction(const std::function<void()>& body);
    void setUserVersion(std::int32_t version);

    template <typename F>
    auto withHandle(F fn) -> std::invoke_result_t<F&, sqlite3*>
    {
        using R = std::invoke_result_t<F&, sqlite3*>;
        if constexpr (std::is_void_v<R>) {
            inQueue([&](sqlite3* db) { fn(db); });
        } else {
            std::optional<R> result;
            inQueue([&](sqlite3* db) { result.emplace(fn(db)); });
            return std::move(*result);
        }
    }

    // Closing twice does nothing; a failed close still leaves it closed.
    void close();

private:
    // Up to this many; a text seen after them is compiled for its one run.
    static constexpr qsizetype statementCacheSize = 64;

    void queryRows(const QString& sql, const Bindings& bindings, const std::function<void(sqlite3_stmt*)>& onRow);
    void queryEachRows(const QString& sql, const QList<Bindings>& sets,
                       const std::function<void(qsizetype set, sqlite3_stmt*)>& onRow);
    void inQueue(const std::function<void(sqlite3*)>& work);
    void readOnePageMore(sqlite3* db);
    int closeHandle(sqlite3* db);

    std::recursive_mutex m_queue;
    sqlite3* m_handle = nullptr;
    // Statements compiled once for the handle, by their text: a queue runs
    // the same few statements for every chunk, and compiling each anew cost
    // as much as running it.
    QHash<QString, sqlite3_stmt*> m_statements;
    // The read that follows every query, prepared once for the handle.
    sqlite3_stmt* m_pageCheck = nullptr;
};

} // namespace orvane
